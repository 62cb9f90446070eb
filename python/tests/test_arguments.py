"""Every public call's arguments: a fault is a TypeError (the wrong type; a
bool is no number) or a ValueError (a wrong value), and its message says
"NAME is WHAT IS ALLOWED, not WHAT WAS GIVEN"."""
import unittest

import hoxen
from hoxen import Edit

SOURCE = "loop: ADD %r1, 0x10\n"


class Faults(unittest.TestCase):
    CASES = [  # (what, call, exception, message)
        # Offsets and ranges of the language services, each read by the same rule.
        ("a negative offset", lambda: hoxen.hover(SOURCE, -1), ValueError, "offset is 0 or more, not -1"),
        ("a bool offset of hover", lambda: hoxen.hover(SOURCE, True), TypeError, "offset is an int, not bool"),
        ("a bool offset of definition", lambda: hoxen.definition(SOURCE, False), TypeError, "offset is an int, not bool"),
        ("a bool offset of references", lambda: hoxen.references(SOURCE, True), TypeError, "offset is an int, not bool"),
        ("a bool offset of rename", lambda: hoxen.rename(SOURCE, True, "x"), TypeError, "offset is an int, not bool"),
        ("a float offset of complete", lambda: hoxen.complete(SOURCE, 1.5), TypeError, "offset is an int, not float"),
        ("a bool end of actions", lambda: hoxen.actions(SOURCE, 0, True), TypeError, "end_offset is an int, not bool"),
        ("an end before its start", lambda: hoxen.actions(SOURCE, 10, 2), ValueError,
         "end_offset is offset (10) or more, not 2"),
        # Edits: in the source, between its characters, apart.
        ("an offset inside a character", lambda: hoxen.apply_edits("\u00e9", [Edit(1, 1, "x")]), ValueError,
         "edits[0].offset is 0 or 2, the ends of the character '\u00e9', not 1"),
        ("an end inside a character of bytes", lambda: hoxen.apply_edits(b"a\xe6\xbc\xa2", [Edit(0, 2, "")]),
         ValueError, "edits[0].end_offset is 1 or 4, the ends of the character '\u6f22', not 2"),
        ("an offset inside an emoji", lambda: hoxen.apply_edits("\U0001F600;", [Edit(3, 5, "")]), ValueError,
         "edits[0].offset is 0 or 4, the ends of the character '\U0001F600', not 3"),
        ("an edit that ends before it starts", lambda: hoxen.apply_edits("ADD\n", [Edit(0, 1, ""), Edit(3, 2, "")]),
         ValueError, "edits[1].end_offset is edits[1].offset (3) or more, not 2"),
        ("an edit past the source's end", lambda: hoxen.apply_edits("ADD\n", [Edit(2, 9, "")]), ValueError,
         "edits[0].end_offset is 2 to 4 (the source's end), not 9"),
        ("overlapping edits, named as given", lambda: hoxen.apply_edits("ADD\n", [Edit(1, 3, ""), Edit(0, 2, "")]),
         ValueError, "edits[0].offset is 2 or more (the end of edits[1]), not 1"),
        ("a negative edit offset", lambda: hoxen.apply_edits("ADD\n", [Edit(-1, 0, "")]), ValueError,
         "edits[0].offset is 0 or more, not -1"),
        ("a bool edit offset", lambda: hoxen.apply_edits("ADD\n", [Edit(True, 2, "")]), TypeError,
         "edits[0].offset is an int, not bool"),
        ("an edit that is no Edit", lambda: hoxen.apply_edits("ADD\n", [(0, 1, "")]), TypeError,
         "edits[0] is an Edit, not tuple"),
        ("an edit's text that is no text", lambda: hoxen.apply_edits("ADD\n", [Edit(0, 1, 7)]), TypeError,
         "edits[0].text is str or bytes, not int"),
        # Words and the index of list_word.
        ("a negative index", lambda: hoxen.list_word(0, index=-1), ValueError, "index is 0 to 0xFFFFFFFF, not -1"),
        ("a word past 32 bits", lambda: hoxen.list_word(1 << 32), ValueError, "word is 0 to 0xFFFFFFFF, not 4294967296"),
        ("a negative next word", lambda: hoxen.list_word(0x54420000, -1), ValueError,
         "next_word is 0 to 0xFFFFFFFF, not -1"),
        ("a word as text", lambda: hoxen.list_word("0x20010507"), TypeError, "word is an int, not str"),
        ("a bool index", lambda: hoxen.list_word(0, index=True), TypeError, "index is an int, not bool"),
        # The formatter's options: the library judges the columns.
        ("a bool indent", lambda: hoxen.format("NOP\n", indent=True), TypeError, "indent is an int, not bool"),
        ("a float comment column", lambda: hoxen.format("NOP\n", comment_column=2.5), TypeError,
         "comment_column is an int, not float"),
        ("an indent the library refuses", lambda: hoxen.format("NOP\n", indent=201), ValueError,
         "indent and comment_column are 0 to 200 each, not 201 and 32"),
        ("a negative comment column", lambda: hoxen.format("NOP\n", comment_column=-1), ValueError,
         "indent and comment_column are 0 to 200 each, not 8 and -1"),
        ("an indent no unsigned int holds", lambda: hoxen.format("NOP\n", indent=(1 << 32) + 4), ValueError,
         "indent and comment_column are 0 to 200 each, not 4294967300 and 32"),
        ("an unknown case", lambda: hoxen.format("NOP\n", suffix_case="title"), ValueError,
         "suffix_case is 'keep', 'upper' or 'lower', not 'title'"),
        ("a case that is no text", lambda: hoxen.format("NOP\n", mnemonic_case=1), TypeError,
         "mnemonic_case is a str, not int"),
        # Numbers of the library's tables, whose range the library tells.
        ("a category past the last", lambda: hoxen.category_name(8), ValueError, "category is 0 to 7, not 8"),
        ("a mode no unsigned int holds", lambda: hoxen.mode_name((1 << 32) + 1), ValueError,
         "mode is 0 to 3, not 4294967297"),
        ("a negative mode", lambda: hoxen.mode_name(-1), ValueError, "mode is 0 to 3, not -1"),
        ("a bool category", lambda: hoxen.category_name(True), TypeError, "category is an int, not bool"),
        # Texts, bytes and names.
        ("a source that is no text", lambda: hoxen.assemble(42), TypeError, "source is str or bytes, not int"),
        ("a source UTF-8 cannot encode", lambda: hoxen.check("NOP ;\ud800\n"), ValueError,
         "source[5] is a character or a byte that 'surrogateescape' decoded (U+DC80 to U+DCFF), not '\\ud800'"),
        ("a new name that is no text", lambda: hoxen.rename(SOURCE, 0, 3), TypeError,
         "new_name is str or bytes, not int"),
        ("a label name that is no text", lambda: hoxen.label_name_valid(None), TypeError,
         "name is str or bytes, not NoneType"),
        ("object file data that is text", lambda: hoxen.disassemble("HOXENOBJ"), TypeError, "data is bytes, not str"),
        ("a path that is no name", lambda: hoxen.analyze("NOP\n", 42), TypeError,
         "path is str, bytes or os.PathLike, not int"),
        ("a path with a null byte", lambda: hoxen.assemble("NOP\n", "a\0b.hasm"), ValueError,
         "path is a name without a null byte, not 'a\\x00b.hasm'"),
    ]

    def test_each_fault_and_its_message(self):
        for what, call, exception, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(exception) as raised:
                    call()
                self.assertIs(type(raised.exception), exception)
                self.assertEqual(str(raised.exception), message)


class WhatIsAllowed(unittest.TestCase):
    def test_edits_between_characters_and_bytes_that_form_none(self):
        cases = [  # (source, edits, result)
            ("\u00e9", [Edit(0, 0, "x"), Edit(2, 2, "y")], "x\u00e9y"),
            ("\u00e9t\u00e9", [Edit(0, 2, "e"), Edit(3, 5, "e")], "ete"),
            (b"\xe6\xbc", [Edit(1, 1, b"x")], b"\xe6x\xbc"),  # a character cut short is two bytes, each its own
            ("\udcc3;", [Edit(1, 1, "x")], "\udcc3x;"),
            ("ADD\n", [Edit(1, 1, "a"), Edit(1, 1, "b"), Edit(1, 2, "")], "AabD\n"),  # inserts at one place keep their order
        ]
        for source, edits, result in cases:
            with self.subTest(source=source, edits=edits):
                self.assertEqual(hoxen.apply_edits(source, edits), result)

    def test_an_offset_past_the_source_means_its_end(self):
        source = "loop: NOP\nJMP @loop"
        for call in (hoxen.hover, hoxen.definition, hoxen.references, hoxen.complete):
            with self.subTest(call=call.__name__):
                # Far past what a size_t holds: never cut down to a small offset.
                self.assertEqual(call(source, (1 << 64) + 12), call(source, len(source)))
        self.assertEqual(hoxen.actions("NOP.usr", 1 << 70, 1 << 71), hoxen.actions("NOP.usr", 7, 7))

    def test_the_largest_of_each_number(self):
        self.assertEqual(hoxen.format("a: NOP ; c\n", indent=200, comment_column=200),
                         "a:" + " " * 198 + "NOP ; c\n")
        self.assertEqual(hoxen.list_word(0x20010507, 0xFFFFFFFF, index=0xFFFFFFFF),
                         "4294967295: [0x20010507] ADD %r5, %r7")
        self.assertEqual(hoxen.category_name(7), "EXT2")


if __name__ == "__main__":
    unittest.main()
