"""The language services: hover, definition, references, rename, completion
and code actions, each the library's answer in byte offsets of the UTF-8
source, and apply_edits giving back the type it was given."""
import unittest

import hoxen

DEMO = "; demo\nstart: set %r3, 42\nloop:  ADD %r5, %r300\n        JMP @loop\n"


def at(source, needle, step=0):
    """The byte offset of needle in source's UTF-8 bytes, plus step."""
    data = source.encode("utf-8")
    return data.index(needle.encode("utf-8")) + step


class Navigation(unittest.TestCase):
    def test_hover(self):
        cases = [  # (offset, texts the hover holds)
            (at(DEMO, "set"), ["**set**", "0000: [0x30410303] XOR %r3, %r3", "0001: [0x5442032A] LDI %r3, 42"]),
            (at(DEMO, "%r300"), ["register 44 (`%r300` is cut to its low 8 bits)"]),
            (at(DEMO, "@loop", 3), ["label `loop`: word 3"]),
        ]
        for offset, texts in cases:
            with self.subTest(offset=offset):
                text = hoxen.hover(DEMO, offset)
                for expected in texts:
                    self.assertIn(expected, text)
        self.assertIsNone(hoxen.hover(DEMO, 2))  # a comment
        self.assertIsNone(hoxen.hover(DEMO, at(DEMO, "  ADD")))  # blanks
        with self.assertRaises(ValueError):
            hoxen.hover(DEMO, -1)

    def test_definition_and_references_in_byte_offsets(self):
        source = "été: NOP\nJMP @été\nJMP @été\n"
        name = len("été".encode("utf-8"))
        first = at(source, "@été", 1)
        second = at(source, "JMP @été\n", 5) + len("JMP @été\n".encode("utf-8"))
        self.assertEqual(hoxen.definition(source, second), hoxen.Span(0, name))
        self.assertEqual(hoxen.references(source, 0),
                         [hoxen.Span(0, name), hoxen.Span(first, first + name), hoxen.Span(second, second + name)])
        self.assertEqual(hoxen.references(source, 0, include_declaration=False),
                         [hoxen.Span(first, first + name), hoxen.Span(second, second + name)])
        self.assertIsNone(hoxen.definition(source, at(source, "NOP")))
        self.assertEqual(hoxen.references(source, at(source, "NOP")), [])


class Editing(unittest.TestCase):
    def test_rename_and_apply_edits(self):
        source = "loop: NOP\nJMP @loop\n"
        self.assertEqual(hoxen.apply_edits(source, hoxen.rename(source, 0, "ünï")), "ünï: NOP\nJMP @ünï\n")
        data = source.encode("ascii")
        self.assertEqual(hoxen.apply_edits(data, hoxen.rename(data, 0, "x")), b"x: NOP\nJMP @x\n")
        self.assertIsInstance(hoxen.apply_edits(bytearray(data), []), bytearray)

    def test_rename_says_what_is_wrong_with_the_name(self):
        source = "loop: NOP\nend: JMP @loop\n"
        cases = [  # (offset, new name, what the reason says)
            (0, "a\0b", "NUL byte"),
            (0, "two words", "white space"),
            (0, "n" * 64, "at most 63 bytes"),
            (0, "end", "already defined on line 2"),
            (6, "x", "no label"),
        ]
        for offset, name, reason in cases:
            with self.subTest(name=name):
                with self.assertRaises(ValueError) as raised:
                    hoxen.rename(source, offset, name)
                self.assertIn(reason, str(raised.exception))

    def test_apply_edits_refuses_edits_outside_or_overlapping(self):
        for edits in ([hoxen.Edit(2, 9, "")], [hoxen.Edit(0, 2, ""), hoxen.Edit(1, 3, "")]):
            with self.subTest(edits=edits):
                with self.assertRaises(ValueError):
                    hoxen.apply_edits("ADD\n", edits)

    def test_complete(self):
        items = hoxen.complete("loop: NOP\n  se", 14)
        labels = [item.label for item in items]
        self.assertIn("set", labels)
        self.assertIn("sub", labels)
        set_item = items[labels.index("set")]
        self.assertEqual(set_item.kind, hoxen.CompletionKind.KEYWORD)
        self.assertEqual(set_item.edit, hoxen.Edit(12, 14, "set"))
        self.assertEqual([item.label for item in hoxen.complete("loop: NOP\nJMP @", 15)], ["loop"])
        self.assertEqual(hoxen.complete("; se", 4), [])

    def test_actions(self):
        source = "ADD %r1, 0x10, %r3\n"
        found = {action.title: action for action in hoxen.actions(source, 9, 13)}
        self.assertEqual(set(found), {"Replace '0x10' with '16'", "Disable not-a-number on this line"})
        self.assertFalse(found["Replace '0x10' with '16'"].safe)
        self.assertEqual(hoxen.apply_edits(source, found["Replace '0x10' with '16'"].edits), "ADD %r1, 16, %r3\n")
        dropped = hoxen.actions(source, len(source) - 1, len(source) - 1)
        remove = [action for action in dropped if action.code == "extra-operands"][0]
        self.assertEqual((remove.title, remove.safe, remove.preferred), ("Keep the two operands read: Remove ', %r3'", False, False))
        self.assertEqual(hoxen.apply_edits(source, remove.edits), "ADD %r1, 0x10\n")
        usr = hoxen.actions("NOP.usr\n", 4, 4)[0]
        self.assertEqual((usr.title, usr.safe, usr.preferred), ("Replace '.usr' with '.user'", True, True))
        silenced = hoxen.apply_edits(source, found["Disable not-a-number on this line"].edits)
        self.assertNotIn("not-a-number", [d.code for d in hoxen.check(silenced)])


if __name__ == "__main__":
    unittest.main()
