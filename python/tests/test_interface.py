"""The package's interface: assemble, check, disassemble, list_word and the
version, with the values the toolchain's manual pages and examples give."""
import doctest
import os
import pathlib
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

import hoxen

from .support import object_file, words_of

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = PYTHON_DIR.parent / "examples"

DEMO_WORDS = [0x30410303, 0x5442032A, 0x0000002A, 0x20010507, 0x20090507, 0x40020300, 0x54020000]


class Documentation(unittest.TestCase):
    def test_examples_in_the_docstrings_hold(self):
        failures, tried = doctest.testmod(hoxen, extraglobs={"hoxen": hoxen}, optionflags=doctest.ELLIPSIS)
        self.assertGreater(tried, 0)
        self.assertEqual(failures, 0)

    def test_every_public_name_has_a_docstring(self):
        for name in hoxen.__all__:
            value = getattr(hoxen, name)
            if callable(value):
                self.assertTrue(value.__doc__ and value.__doc__.strip(), name)


class Version(unittest.TestCase):
    def test_version_is_the_toolchains(self):
        self.assertEqual(hoxen.__version__, os.environ["HOXEN_PROJECT_VERSION"])
        # The package's own version, the wheel's metadata, is checked in test_wheel.


class Assemble(unittest.TestCase):
    def test_demo_program(self):
        result = hoxen.assemble((EXAMPLES / "demo.hasm").read_bytes(), "demo.hasm")
        self.assertTrue(result.ok)
        self.assertEqual(result.words, DEMO_WORDS)
        self.assertEqual(result.ext_count, 0)
        self.assertEqual(len(result.object), 48)
        self.assertEqual(result.object, object_file(DEMO_WORDS))
        self.assertEqual(result.diagnostics, [])

    def test_object_files_of_the_format_description(self):
        cases = [
            ("", bytes.fromhex("48 4F 58 45 4E 4F 42 4A 01 00 00 00 00 00 00 00 00 00 00 00")),
            ("set %r3, 1000\n", bytes.fromhex("48 4F 58 45 4E 4F 42 4A 01 00 00 00 03 00 00 00 00 00 00 00"
                                              "03 03 41 30 E8 03 42 54 E8 03 00 00")),
        ]
        for source, image in cases:
            with self.subTest(source=source):
                result = hoxen.assemble(source)
                self.assertTrue(result.ok)
                self.assertEqual(result.object, image)
                self.assertEqual(result.words, words_of(image))

    def test_words_of_single_statements(self):
        cases = [
            ("JMP @end\nNOP\nend: HALT", [0x40020200, 0x54020000, 0x50020000]),
            ("set %r2, -1", [0x30410202, 0x544202FF, 0xFFFFFFFF]),
            ("set %r2, 3000000000", [0x30410202, 0x54420200, 0xB2D05E00]),
            ("set.kernel %r3, 42", [0x30410303, 0x5442032A, 0x0000002A]),
            ("ADD %r1 %r2 %r3 %r4", [0x20010102]),
            ("ADD %r1, 0x10", [0x20010100]),
            ("NOP.kernel\nnop.SYSTEM\nNOP.reserved", [0x540A0000, 0x54120000, 0x54020000]),
            ("HVM_NEW.system %r7, %r9", [0x80140709]),
            ("FILE_OPEN %r1, %r2", [0xC8050102]),
            ("ADD 300, -1", [0x2001_2CFF]),
            ("NOP\r\nHALT\r\n", [0x54020000, 0x50020000]),
        ]
        for source, words in cases:
            with self.subTest(source=source):
                self.assertEqual(hoxen.assemble(source).words, words)

    def test_str_and_bytes_sources_agree(self):
        text = "start: set %r3, 42\nloop: ADD %r5, %r7\nJMP @lööp ; ä comment\n"
        self.assertEqual(hoxen.assemble(text), hoxen.assemble(text.encode("utf-8")))
        self.assertEqual(hoxen.assemble(text), hoxen.assemble(bytearray(text.encode("utf-8"))))
        self.assertEqual(hoxen.assemble(text), hoxen.assemble(memoryview(text.encode("utf-8"))))

    def test_positions_count_bytes_of_the_utf8_encoding(self):
        [error] = hoxen.assemble("NOP\nJMP @café\n").diagnostics
        self.assertEqual(error.message, "undefined label 'café'")
        # "@café" is six bytes: the é takes two.
        self.assertEqual((error.line, error.column, error.end_column), (2, 5, 11))
        self.assertEqual((error.offset, error.end_offset), (8, 14))

    def test_bytes_that_are_no_utf8_survive_in_messages(self):
        [error] = hoxen.assemble(b"JMP @\xff\xfe\n", "bad.hasm").diagnostics
        self.assertEqual(str(error).encode("utf-8", "surrogateescape"),
                         b"bad.hasm:1:5: error: undefined label '\xff\xfe' [undefined-label]")

    def test_path_names_the_source_in_messages(self):
        for path, shown in [("input.hasm", "input.hasm"), (pathlib.Path("dir/p.hasm"), "dir/p.hasm"),
                            (b"raw.hasm", "raw.hasm"), ("", "")]:
            with self.subTest(path=path):
                [error] = hoxen.assemble("FOO\n", path).diagnostics
                self.assertEqual(error.path, shown)
        self.assertEqual(hoxen.assemble("FOO\n").diagnostics[0].path, "input.hasm")

    def test_wrong_arguments(self):
        with self.assertRaises(TypeError):
            hoxen.assemble(42)
        with self.assertRaises(TypeError):
            hoxen.assemble(["NOP"])
        with self.assertRaisesRegex(ValueError, "null byte"):
            hoxen.assemble("NOP\n", "a\0b.hasm")


class Errors(unittest.TestCase):
    """The assembler's errors as records: codes, messages and the token at fault."""

    def test_records_of_each_error(self):
        errors = "FOO %r1\nJMP @nowhere\nset %r1\n"
        result = hoxen.assemble(errors, "errors.hasm")
        self.assertFalse(result.ok)
        self.assertEqual((result.words, result.object), ([], b""))
        got = [(d.line, d.column, d.end_column, d.offset, d.end_offset, d.severity, d.code, d.message)
               for d in result.diagnostics]
        self.assertEqual(got, [
            (1, 1, 4, 0, 3, "error", "unknown-mnemonic", "unknown mnemonic 'FOO'"),
            (2, 5, 13, 12, 20, "error", "undefined-label", "undefined label 'nowhere'"),
            (3, 1, 8, 21, 28, "error", "set-operands", "set needs a register and a value"),
        ])

    def test_str_of_a_diagnostic(self):
        [error] = hoxen.assemble("; typo\n  FOO %r1\n", "typo.hasm").diagnostics
        self.assertEqual(str(error), "typo.hasm:2:3: error: unknown mnemonic 'FOO' [unknown-mnemonic]")
        made = hoxen.Diagnostic(path="p.hasm", line=7, column=9, end_column=13, offset=40, end_offset=44,
                                severity="warning", code="not-a-number", message="operand '0x10' is read as 0")
        self.assertEqual(str(made), "p.hasm:7:9: warning: operand '0x10' is read as 0 [not-a-number]")

    def test_two_undefined_labels_of_one_line_in_order(self):
        result = hoxen.assemble("JMP @x @y\n")
        self.assertEqual([(d.message, d.column, d.end_column) for d in result.diagnostics],
                         [("undefined label 'x'", 5, 7), ("undefined label 'y'", 8, 10)])

    def test_a_long_line_is_read_in_chunks(self):
        # 511 bytes make a line; the rest of a 600-byte comment line is one
        # of its own, and every later line is numbered one further.
        source = ";" + "a" * 599 + "\nFOO\n"
        result = hoxen.assemble(source)
        self.assertEqual([(d.line, d.offset, d.message) for d in result.diagnostics], [
            (2, 511, "unknown mnemonic '" + "a" * 63 + "'"),
            (3, 601, "unknown mnemonic 'FOO'"),
        ])

    def test_a_program_one_word_too_large(self):
        self.assertTrue(hoxen.assemble("NOP\n" * 65536).ok)
        result = hoxen.assemble("NOP\n" * 65537)
        self.assertFalse(result.ok)
        self.assertEqual([(d.line, d.code, d.message) for d in result.diagnostics],
                         [(65537, "program-too-large", "program exceeds 65536 words")])


class Check(unittest.TestCase):
    def test_a_clean_program_is_silent(self):
        for example in sorted(EXAMPLES.glob("*.hasm")):
            with self.subTest(example=example.name):
                self.assertEqual(hoxen.check(example.read_bytes(), example.name), [])

    def test_a_warning_at_its_token(self):
        [warning] = hoxen.check("ADD %r1, 0x10\n", "hex.hasm")
        self.assertEqual((warning.severity, warning.code, warning.message),
                         ("warning", "not-a-number", "operand '0x10' is read as 0"))
        self.assertEqual((warning.line, warning.column, warning.end_column, warning.offset, warning.end_offset),
                         (1, 10, 14, 9, 13))
        self.assertEqual(str(warning), "hex.hasm:1:10: warning: operand '0x10' is read as 0 [not-a-number]")

    def test_an_undefined_label_is_followed_by_a_note(self):
        error, note = hoxen.check("Loop: NOP\nJMP @loop\n")
        self.assertEqual((error.severity, error.code, error.line), ("error", "undefined-label", 2))
        self.assertEqual(note.severity, "note")
        self.assertIn("did you mean 'Loop'?", note.message)

    def test_a_duplicate_label_relates_to_the_first(self):
        [warning] = hoxen.check("a: NOP\nb: NOP\na: HALT\n")
        self.assertEqual((warning.code, warning.line, warning.column), ("duplicate-label", 3, 1))
        self.assertEqual(warning.related,
                         hoxen.Related(line=1, offset=0, end_offset=1, column=1, message="first defined here"))

    def test_suppression_silences_warnings_not_errors(self):
        self.assertEqual(hoxen.check("ADD %r1, 0x10 ; hoxen-check: disable=not-a-number\n"), [])
        self.assertEqual(hoxen.check("; hoxen-check: disable=not-a-number\nADD %r1, 0x10\n"), [])
        self.assertEqual([d.code for d in hoxen.check("FOO ; hoxen-check: disable=unknown-mnemonic\n")],
                         ["unknown-mnemonic", "bad-suppression"])

    def test_fixes_and_related_places_lie_inside_the_source(self):
        source = "\ufeffNOP\nADD.kernal %r1\nx: NOP\nx: NOP\nADD %r1, %r2, %r3\nlabel : NOP\n".encode("utf-8")
        diagnostics = hoxen.check(source)
        self.assertTrue(any(d.fix for d in diagnostics))
        for d in diagnostics:
            with self.subTest(diagnostic=str(d)):
                self.assertLessEqual(0, d.offset)
                self.assertLessEqual(d.offset, d.end_offset)
                self.assertLessEqual(d.end_offset, len(source))
                for place in (d.fix, d.related):
                    if place:
                        self.assertLessEqual(place.offset, place.end_offset)
                        self.assertLessEqual(place.end_offset, len(source))

    def test_the_errors_of_check_are_those_of_assemble(self):
        for source in ["FOO %r1\nJMP @nowhere\nset %r1\n", "JMP @x @y\n", "Loop: NOP\nJMP @loop\n",
                       "NOP\n" * 65537, ";" + "a" * 599 + "\nFOO\n"]:
            with self.subTest(source=source[:20]):
                errors = [d for d in hoxen.check(source) if d.severity == "error"]
                self.assertEqual(errors, hoxen.assemble(source).diagnostics)


class Analyze(unittest.TestCase):
    SOURCE = "start: set %r3, 42 ; c\nADD.kernel %r1 @start 0x10 %r9\n"

    def test_tokens_as_the_assembler_reads_them(self):
        analysis = hoxen.analyze(self.SOURCE)
        got = [(self.SOURCE[t.offset:t.end_offset], t.line, t.kind, t.statement, t.label)
               for t in analysis.tokens]
        kind = hoxen.TokenKind
        self.assertEqual(got, [
            ("start", 1, kind.LABEL_DEFINITION, None, 0),
            ("set", 1, kind.MNEMONIC, 0, None),
            ("%r3", 1, kind.REGISTER, 0, None),
            ("42", 1, kind.NUMBER, 0, None),
            ("; c", 1, kind.COMMENT, None, None),
            ("ADD", 2, kind.MNEMONIC, 1, None),
            (".kernel", 2, kind.MODE, 1, None),
            ("%r1", 2, kind.REGISTER, 1, None),
            ("@start", 2, kind.LABEL_REFERENCE, 1, 0),
            ("0x10", 2, kind.IGNORED, 1, None),
            ("%r9", 2, kind.IGNORED, 1, None),
        ])
        values = {self.SOURCE[t.offset:t.end_offset]: t.value for t in analysis.tokens}
        self.assertEqual((values["%r3"], values["42"], values["%r1"]), (3, 42, 1))
        self.assertEqual(hoxen.analyze("ADD 300, -1\n").tokens[1:],
                         [hoxen.Token(4, 7, 1, hoxen.TokenKind.NUMBER, 0, None, 300),
                          hoxen.Token(9, 11, 1, hoxen.TokenKind.NUMBER, 0, None, -1)])

    def test_statements_and_labels(self):
        analysis = hoxen.analyze(self.SOURCE)
        self.assertEqual(analysis.statements, [
            hoxen.Statement(7, 18, 1, hoxen.StatementKind.SET, 0, [0x30410303, 0x5442032A, 0x0000002A],
                            None, 0, 0, 0, 0),
            hoxen.Statement(23, 53, 2, hoxen.StatementKind.MNEMONIC, 3, [0x20090100], "ADD", 8, 0, 1, 1),
        ])
        self.assertEqual(analysis.labels, [hoxen.Label("start", 0, 5, 1, 0, 0, True)])
        self.assertEqual(analysis.words, [0x30410303, 0x5442032A, 0x0000002A, 0x20090100])
        self.assertEqual(analysis.diagnostics, hoxen.check(self.SOURCE))

    def test_unknown_statements_and_duplicate_and_ignored_labels(self):
        analysis = hoxen.analyze("FOO %r1\n" + labels(257))
        self.assertEqual(analysis.statements[0].kind, hoxen.StatementKind.UNKNOWN)
        self.assertEqual(analysis.statements[0].words, [])
        self.assertEqual([(label.name, label.recorded) for label in analysis.labels[255:]],
                         [("l255", True), ("l256", False)])
        self.assertFalse(analysis.ok)
        duplicates = hoxen.analyze("a: NOP\nb: NOP\na: HALT\n").labels
        self.assertEqual([(label.name, label.word_index, label.first) for label in duplicates],
                         [("a", 0, 0), ("b", 1, 1), ("a", 2, 0)])


def labels(count):
    return "".join(f"l{i}: NOP\n" for i in range(count))


class Tables(unittest.TestCase):
    def test_the_opcode_table(self):
        rows = hoxen.mnemonics()
        self.assertEqual(len(rows), 128)
        self.assertEqual(rows[0], hoxen.Mnemonic("STORE_EPH", 0, 0, 0, True))
        self.assertIn(hoxen.Mnemonic("ADD", 8, 0, 1, True), rows)
        self.assertEqual(rows[-1], hoxen.Mnemonic("META_ISA_VER", 61, 0, 5, True))
        self.assertEqual([row.name for row in rows if not row.listable],
                         ["FILE_OPEN", "FILE_READ", "FILE_WRITE", "FILE_CLOSE"])
        self.assertEqual([(row.family, row.variant) for row in rows],
                         sorted({(row.family, row.variant) for row in rows}))
        self.assertTrue({"LDI", "YIELD_IF", "LOOP_TRAIT"}.isdisjoint(row.name for row in rows))

    def test_category_and_mode_names(self):
        self.assertEqual([hoxen.category_name(n) for n in range(8)],
                         ["MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"])
        self.assertEqual([hoxen.mode_name(n) for n in range(4)], ["user", "kernel", "system", "reserved"])
        for call, number in [(hoxen.category_name, 8), (hoxen.mode_name, 4), (hoxen.mode_name, -1),
                             (hoxen.mode_name, 1 << 32)]:
            with self.subTest(call=call.__name__, number=number):
                with self.assertRaises(ValueError):
                    call(number)

    def test_a_status_outside_the_enumeration_has_a_fixed_text(self):
        strerror = hoxen._native.library.hoxen_strerror
        self.assertEqual(strerror(4), b"Bad magic")
        for status in [7, 8, 1000, -1, (1 << 31) - 1, -(1 << 31)]:
            with self.subTest(status=status):
                self.assertEqual(strerror(status), b"Unknown status")

    def test_label_names(self):
        cases = [("loop", True), ("@a", True), ("é", True), ("a" * 63, True), ("a" * 64, False), ("", False),
                 ("a b", False), ("a\tb", False), ("a,b", False), ("a:b", False), ("a;b", False), ("a\0b", False)]
        for name, valid in cases:
            with self.subTest(name=name):
                self.assertEqual(hoxen.label_name_valid(name), valid)
                self.assertEqual(hoxen.label_name_valid(name.encode()), valid)


# The example listing of the disassembler's manual: eleven words of version 1.
MANUAL_WORDS = [0x20010507, 0x30410303, 0x5442032A, 0x0000002A, 0x20090507, 0xC8050102, 0x544A04FF,
                0xFFFFFFFF, 0x14E00000, 0xF86F00FF, 0x54420910]
MANUAL_LISTING = """\
; HoxenOS Disassembly of demo.hobj
; Version: 1, 11 instructions, 0 ext slots

0000: [0x20010507] ADD %r5, %r7
0001: [0x30410303] XOR %r3, %r3
0002: [0x5442032A] LDI %r3, 42  ; [0x0000002A]
0004: [0x20090507] ADD.kernel %r5, %r7
0005: [0xC8050102] ??? F50.0.user.APP %r1, %r2
0006: [0x544A04FF] LDI.kernel %r4, -1  ; [0xFFFFFFFF]
0008: [0x14E00000] ??? F05.7.user.MEM %r0, %r0
0009: [0xF86F00FF] ??? F62.3.kernel.EXT2 %r0, %r255
0010: [0x54420910] LDI %r9, \n"""


class Disassemble(unittest.TestCase):
    def test_the_manuals_example(self):
        self.assertEqual(hoxen.disassemble(object_file(MANUAL_WORDS), "demo.hobj"), MANUAL_LISTING)

    def test_the_examples_list_as_committed(self):
        for example in sorted(EXAMPLES.glob("*.hasm")):
            with self.subTest(example=example.name):
                image = hoxen.assemble(example.read_bytes(), example.name).object
                listing = example.with_suffix(".lst").read_text()
                self.assertEqual(hoxen.disassemble(image, example.with_suffix(".hobj").name), listing)

    def test_header_fields_and_what_follows_the_code(self):
        cases = [
            (object_file([]), "; Version: 1, 0 instructions, 0 ext slots\n\n"),
            (object_file([0x54020000], version=7, ext_count=3, tail=b"x" * 5),
             "; Version: 7, 1 instructions, 3 ext slots\n\n0000: [0x54020000] NOP %r0, %r0\n"),
            (object_file([0x54420000, 0x54420000, 0x00000000]),
             "; Version: 1, 3 instructions, 0 ext slots\n\n"
             "0000: [0x54420000] LDI %r0, 1413611520  ; [0x54420000]\n0002: [0x00000000] STORE_EPH %r0, %r0\n"),
        ]
        for image, body in cases:
            with self.subTest(body=body):
                self.assertEqual(hoxen.disassemble(image, "x.hobj"), "; HoxenOS Disassembly of x.hobj\n" + body)

    def test_indices_past_9999_grow(self):
        listing = hoxen.disassemble(object_file([0x54020000] * 10001))
        self.assertTrue(listing.endswith("\n9999: [0x54020000] NOP %r0, %r0\n10000: [0x54020000] NOP %r0, %r0\n"))

    def test_bytes_that_are_no_object_file(self):
        cases = [
            (b"", "Failed to read header"),
            (object_file([])[:19], "Failed to read header"),
            (b"hoxenobj" + object_file([])[8:], "Bad magic"),
            (b"HOXENOBX" + object_file([])[8:], "Bad magic"),
            (object_file([0x54020000], count=2), "Failed to read code"),
            (object_file([0x54020000])[:-1], "Failed to read code"),
            (object_file([], count=0xFFFFFFFF), "Failed to read code"),
        ]
        for data, message in cases:
            with self.subTest(message=message, size=len(data)):
                with self.assertRaises(hoxen.ObjectError) as caught:
                    hoxen.disassemble(data)
                self.assertEqual(str(caught.exception), message)
                self.assertIsInstance(caught.exception, ValueError)

    def test_path_and_data_types(self):
        image = object_file([])
        self.assertTrue(hoxen.disassemble(image).startswith("; HoxenOS Disassembly of input.hobj\n"))
        self.assertEqual(hoxen.disassemble(bytearray(image), "a.hobj"), hoxen.disassemble(image, "a.hobj"))
        self.assertTrue(hoxen.disassemble(image, b"caf\xc3\xa9.hobj").startswith("; HoxenOS Disassembly of café.hobj"))
        with self.assertRaises(TypeError):
            hoxen.disassemble(image.decode("latin-1"))


def listing_threads():
    return [thread for thread in threading.enumerate() if thread.name == "hoxen.disassemble_lines"]


# 100,000 lines of 32 bytes: a listing of four blocks, more than the lines wait for.
LONG_IMAGE = object_file([0x20010507] * 100000)


class DisassembleLines(unittest.TestCase):
    def test_the_lines_of_disassemble(self):
        images = [object_file(MANUAL_WORDS), object_file([]), object_file([0x54020000], version=7, ext_count=3),
                  object_file([0x54420000, 0x54420000, 0x00000000]), object_file([0x54020000] * 10001), LONG_IMAGE]
        images += [hoxen.assemble(example.read_bytes(), example.name).object for example in sorted(EXAMPLES.glob("*.hasm"))]
        for image in images:
            with self.subTest(words=len(image) // 4 - 5):
                lines = hoxen.disassemble_lines(image, "x.hobj")
                self.assertEqual(list(lines), hoxen.disassemble(image, "x.hobj").splitlines())

    def test_lines_end_at_line_feeds_alone(self):
        image = object_file(MANUAL_WORDS)
        # The last: a heading of three blocks, split inside its characters.
        for path in ["a\rb.hobj", "a\x85b\u2028c.hobj", b"\xff\x0c.hobj", "\u00e9\u20ac" * 500000]:
            with self.subTest(path=path):
                listing = hoxen.disassemble(image, path)
                self.assertEqual(list(hoxen.disassemble_lines(image, path)), listing.split("\n")[:-1])

    def test_leaving_early_stops_the_listing(self):
        def leave_by_exception():
            for number, _ in enumerate(hoxen.disassemble_lines(LONG_IMAGE)):
                if number == 3:
                    raise KeyError("left")

        def leave_by_close():
            lines = hoxen.disassemble_lines(LONG_IMAGE)
            taken = [next(lines) for _ in range(4)]
            lines.close()
            return taken

        def leave_by_break():
            taken = []
            for line in hoxen.disassemble_lines(LONG_IMAGE):
                taken.append(line)
                if len(taken) == 4:
                    break
            return taken

        first_lines = hoxen.disassemble(LONG_IMAGE).splitlines()[:4]
        self.assertEqual(leave_by_break(), first_lines)
        self.assertEqual(listing_threads(), [])
        self.assertEqual(leave_by_close(), first_lines)
        self.assertEqual(listing_threads(), [])
        with self.assertRaises(KeyError):
            leave_by_exception()
        self.assertEqual(listing_threads(), [])
        hoxen.disassemble_lines(LONG_IMAGE)  # never iterated, dropped at once
        self.assertEqual(listing_threads(), [])

    def test_errors_are_disassembles_and_come_at_the_call(self):
        cases = [b"", b"HOXENOBX" + object_file([])[8:], object_file([0x54020000], count=2)]
        for data in cases:
            with self.subTest(size=len(data)):
                with self.assertRaises(hoxen.ObjectError) as expected:
                    hoxen.disassemble(data)
                with self.assertRaises(hoxen.ObjectError) as caught:
                    hoxen.disassemble_lines(data)
                self.assertEqual(str(caught.exception), str(expected.exception))
        with self.assertRaises(TypeError):
            hoxen.disassemble_lines(object_file([]).decode("latin-1"))
        with self.assertRaises(ValueError):
            hoxen.disassemble_lines(object_file([]), "a\0b")
        self.assertEqual(listing_threads(), [])


class ListWord(unittest.TestCase):
    def test_lines_of_single_words(self):
        cases = [
            (0x20010507, None, "[0x20010507] ADD %r5, %r7"),
            (0x20090507, None, "[0x20090507] ADD.kernel %r5, %r7"),
            (0x00000000, None, "[0x00000000] STORE_EPH %r0, %r0"),
            (0x54020000, None, "[0x54020000] NOP %r0, %r0"),
            (0x54220000, None, "[0x54220000] NOP_TRACE %r0, %r0"),
            (0xC8050102, None, "[0xC8050102] ??? F50.0.user.APP %r1, %r2"),
            (0x14E00000, None, "[0x14E00000] ??? F05.7.user.MEM %r0, %r0"),
            (0xF86F00FF, None, "[0xF86F00FF] ??? F62.3.kernel.EXT2 %r0, %r255"),
            (0xFFFFFFFF, None, "[0xFFFFFFFF] ??? F63.31.reserved.EXT2 %r255, %r255"),
            (0x20010507, 0x2A, "[0x20010507] ADD %r5, %r7"),  # only a marker word takes a value
        ]
        for word, next_word, line in cases:
            with self.subTest(word=hex(word)):
                self.assertEqual(hoxen.list_word(word, next_word), "0000: " + line)

    def test_the_two_word_form(self):
        cases = [
            (0x5442032A, 0x0000002A, "[0x5442032A] LDI %r3, 42  ; [0x0000002A]"),
            (0x544A04FF, 0xFFFFFFFF, "[0x544A04FF] LDI.kernel %r4, -1  ; [0xFFFFFFFF]"),
            (0x54400000, 0x80000000, "[0x54400000] LDI %r0, -2147483648  ; [0x80000000]"),
            (0x54420000, 0x54420000, "[0x54420000] LDI %r0, 1413611520  ; [0x54420000]"),
            (0x54420910, None, "[0x54420910] LDI %r9, "),
        ]
        for word, value, line in cases:
            with self.subTest(word=hex(word), value=value):
                self.assertEqual(hoxen.list_word(word, value, index=7), "0007: " + line)

    def test_each_listing_line_is_list_word_of_its_words(self):
        lines = MANUAL_LISTING.splitlines()[3:]
        index = 0
        for line in lines:
            prefix, text = line.split(": ", 1)
            self.assertEqual(int(prefix), index)
            following = MANUAL_WORDS[index + 1] if index + 1 < len(MANUAL_WORDS) else None
            self.assertEqual(hoxen.list_word(MANUAL_WORDS[index], following, index), line)
            index += 2 if "LDI" in text and following is not None else 1

    def test_words_outside_32_bits(self):
        for word, next_word in [(-1, None), (1 << 32, None), (0x54420000, -1), (0x54420000, 1 << 32)]:
            with self.subTest(word=word, next_word=next_word):
                with self.assertRaises(ValueError):
                    hoxen.list_word(word, next_word)
        with self.assertRaises(TypeError):
            hoxen.list_word("0x20010507")
        with self.assertRaises(TypeError):
            hoxen.list_word(1.0)


class Threads(unittest.TestCase):
    def test_threads_at_once_get_the_single_threaded_results(self):
        # The calls run without the interpreter's lock, so eight threads are in
        # the library at once, each with its own input.
        sources = [f"l: set %r{n}, {n * 1000}\n" + "ADD %r1, 0x10\nJMP @l\nFOO\n" * (n * 100) for n in range(8)]
        images = [object_file([0x54420000 | n, n] * (n * 2000)) for n in range(8)]

        def work(n):
            return hoxen.assemble(sources[n]), hoxen.check(sources[n]), hoxen.disassemble(images[n])

        expected = [work(n) for n in range(8)]
        with ThreadPoolExecutor(max_workers=8) as pool:
            for _ in range(4):
                self.assertEqual(list(pool.map(work, range(8))), expected)


if __name__ == "__main__":
    unittest.main()
