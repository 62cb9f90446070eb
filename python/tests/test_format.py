"""hoxen.format: the layout by its options, the type of what it gives back,
the options it refuses, and over generated sources what it keeps."""
import unittest

import hoxen

from .support import generated_sources


class Layout(unittest.TestCase):
    CASES = [
        ("start: set %r3, 42\n  ADD %r1 %r2 ; sum  \nHALT", {},
         "start:  set %r3, 42\n        ADD %r1, %r2            ; sum\n        HALT\n"),
        ("loop: ADD %r1 ; a\nNOP\n", {"indent": 2, "comment_column": 0}, "loop: ADD %r1 ; a\n  NOP\n"),
        ("add.KERNEL %r1\nfoo.kernel\n", {"mnemonic_case": "upper", "suffix_case": "lower"},
         "        ADD.kernel %r1\n        foo.kernel\n"),
        ("a: NOP\r\n", {}, "a:      NOP\r\n"),
        # Columns as a terminal shows them: each ideograph takes two.
        ("\u6f22\u5b57: NOP ; c\n", {}, "\u6f22\u5b57:   NOP" + " " * 21 + "; c\n"),
        ("", {}, ""),
    ]

    def test_each_case(self):
        for source, options, expected in self.CASES:
            with self.subTest(source=source, options=options):
                self.assertEqual(hoxen.format(source, **options), expected)

    def test_gives_back_the_type_it_was_given(self):
        self.assertEqual(hoxen.format(b"  NOP\n"), b"        NOP\n")
        formatted = hoxen.format(bytearray(b"  NOP\n"))
        self.assertIsInstance(formatted, bytearray)
        self.assertEqual(formatted, bytearray(b"        NOP\n"))
        # Bytes that are no UTF-8 come back as they went in.
        self.assertEqual(hoxen.format("  NOP ; \udcff\n"), "        NOP                     ; \udcff\n")

    def test_refuses_what_it_cannot_lay_out(self):
        for options, error in [({"indent": 201}, ValueError), ({"comment_column": -1}, ValueError),
                               ({"mnemonic_case": "title"}, ValueError), ({"indent": 2.5}, TypeError),
                               ({"tabs": True}, TypeError)]:
            with self.subTest(options=options):
                with self.assertRaises(error):
                    hoxen.format("NOP\n", **options)
        with self.assertRaises(TypeError):
            hoxen.format(42)


class GeneratedSources(unittest.TestCase):
    def test_the_program_and_its_messages_stay(self):
        for source in generated_sources(200):
            with self.subTest(source=source):
                formatted = hoxen.format(source, mnemonic_case="upper")
                self.assertEqual(hoxen.assemble(formatted).object, hoxen.assemble(source).object)
                self.assertEqual([(d.line, d.code, d.message) for d in hoxen.check(formatted)],
                                 [(d.line, d.code, d.message) for d in hoxen.check(source)])
                self.assertEqual(hoxen.format(formatted, mnemonic_case="upper"), formatted)


if __name__ == "__main__":
    unittest.main()
