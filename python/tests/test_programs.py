"""The package against the programs: for a table of sources and object files,
the assembler's object file, standard error and status, and the
disassembler's listing and messages, equal what the package gives.

The programs are named by HOXEN_ASSEMBLER and HOXEN_DISASSEMBLER (the test
command sets both); without them these tests are skipped.
"""
import os
import pathlib
import subprocess
import tempfile
import unittest

import hoxen

from .support import generated_sources, object_file

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
ASSEMBLER = os.environ.get("HOXEN_ASSEMBLER")
DISASSEMBLER = os.environ.get("HOXEN_DISASSEMBLER")


def labels(count):
    return "".join(f"l{i}: NOP\n" for i in range(count))


# name: source bytes. Each is assembled by both and compared whole.
SOURCES = {
    "empty": b"",
    "errors": b"NOP\nFOO %r1\nJMP @nowhere\nset %r1\n",
    "two undefined labels on a line": b"JMP @x @y\n",
    "unknown mnemonic with operands": b"FOO @nowhere\nFOO.kernel %r1\n.set.kernel %r1, 2\n",
    "labels on one line": b"a: b: NOP\n  a b: NOP\nNOP:\nJMP @NOP\n",
    "case of labels": b"Loop: NOP\nJMP @loop\n",
    "long label names": b"%s: NOP\nJMP @%s\nJMP @%s\n" % (b"n" * 70, b"n" * 63, b"n" * 70),
    "257 labels": (labels(257) + "JMP @l255\nJMP @l256\n").encode(),
    "label beyond word 255": b"NOP\n" * 300 + b"far: JMP @far\n",
    "set values": b"set %r2, -1\nset %r2, 3000000000\nset %r2, 0x10\nset @x, 5\nset %r1, @x\n"
                  b"set %r9, 99999999999999999999\nset %r9, -99999999999999999999\nx: NOP\n",
    "operands": b"ADD %x5, 300\nADD -1, %r256\nADD %R7 %h3\nADD % %r\nADD %r1 %r2 %r3 %r4 %r5 %r6 %r7 %r8 %r9\n",
    "mode suffixes": b"NOP.kernel\nnop.SYSTEM\nNOP.user\nNOP.reserved\nNOP.\nNOP.kernel.x\n",
    "long comment line": b";" + b"a" * 599 + b"\nFOO\n",
    "long statement line": b"NOP " + b"%r1 " * 200 + b"\nHALT\n",
    "carriage returns": b"NOP\r\nHALT\r\nNOP\rHALT\n",
    "byte order mark": b"\xef\xbb\xbfNOP\nHALT\n",
    "nul bytes": b"NOP\0FOO\nHALT\n\0\0\n",
    "bytes above 127": b"\xff\xfe: NOP\nJMP @\xff\xfe\nJMP @\xe9\n",
    "vertical tab and form feed": b"\x0bNOP\nNOP\x0b\n\x0cHALT\n",
    "only delimiters": b"   \n\t\n,,,\n; comment\n",
    "no final line feed": b"NOP\nHALT",
    "full program": b"NOP\n" * 65536,
    "program one word too large": b"NOP\n" * 65537,
    "set across the limit": b"NOP\n" * 65534 + b"set %r1, 5\n",
}
SOURCES.update({f"example {path.name}": path.read_bytes() for path in sorted(EXAMPLES.glob("*.hasm"))})
SOURCES.update({f"generated {number}": source for number, source in enumerate(generated_sources(60))})

# name: object file bytes. Each is listed by both and compared whole.
OBJECTS = {
    "empty file": b"",
    "19 bytes": object_file([])[:19],
    "header only": object_file([]),
    "lower-case magic": b"hoxenobj" + object_file([])[8:],
    "short code": object_file([0x54020000], count=2),
    "forged count": object_file([0x54020000], count=0xFFFFFFFF),
    "version and ext slots as stored": object_file([0x20010507], version=9, ext_count=2, tail=bytes(48)),
    "trailing marker word": object_file([0x20010507, 0x54420910]),
    "two marker words in a row": object_file([0x54420000, 0x54420000, 0xFFFFFFFF, 0x544A04FF]),
    "every mode and category": object_file([(family << 26) | (mode << 19) | (category << 16) | 0x0102
                                            for family in (8, 21, 50, 62) for mode in range(4)
                                            for category in range(8)]),
    "10001 words": object_file([0x54020000] * 10001),
}


# A sanitizer runtime preloaded for the interpreter (see CMakeLists.txt) is
# not for the programs, which carry their own.
PROGRAM_ENVIRONMENT = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}


def run(program, *arguments, cwd):
    return subprocess.run([program, *arguments], cwd=cwd, env=PROGRAM_ENVIRONMENT, capture_output=True, check=False)


@unittest.skipUnless(ASSEMBLER and DISASSEMBLER, "HOXEN_ASSEMBLER and HOXEN_DISASSEMBLER name the programs")
class AgainstThePrograms(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.work = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def expected_error_lines(self, result, path):
        """PATH:LINE: MESSAGE of every error, then the assembler's summary."""
        lines = [f"{d.path}:{d.line}: {d.message}\n" for d in result.diagnostics]
        lines.append(f"{len(result.diagnostics)} error(s) in {path}\n")
        return "".join(lines).encode("utf-8", "surrogateescape")

    def test_assembling(self):
        for name, source in SOURCES.items():
            with self.subTest(source=name):
                pathlib.Path(self.work, "prog.hasm").write_bytes(source)
                program = run(ASSEMBLER, "prog.hasm", "-o", "prog.hobj", cwd=self.work)
                result = hoxen.assemble(source, "prog.hasm")
                self.assertEqual(program.returncode == 0, result.ok)
                self.assertTrue(all(d.severity == "error" for d in result.diagnostics))
                if result.ok:
                    self.assertEqual(program.stderr, b"")
                    self.assertEqual(pathlib.Path(self.work, "prog.hobj").read_bytes(), result.object)
                    summary = f"Assembled prog.hasm: {len(result.words)} instructions, {result.ext_count} ext slots\n"
                    self.assertIn(summary.encode(), program.stdout)
                    listing = run(DISASSEMBLER, "prog.hobj", cwd=self.work)
                    self.assertEqual(listing.stdout.decode("utf-8", "surrogateescape"),
                                     hoxen.disassemble(result.object, "prog.hobj"))
                    os.remove(pathlib.Path(self.work, "prog.hobj"))
                else:
                    self.assertEqual(program.stderr, self.expected_error_lines(result, "prog.hasm"))
                    self.assertFalse(os.path.exists(pathlib.Path(self.work, "prog.hobj")))
                errors = [d for d in hoxen.check(source, "prog.hasm") if d.severity == "error"]
                self.assertEqual(errors, result.diagnostics)

    def test_listing(self):
        for name, image in OBJECTS.items():
            with self.subTest(object=name):
                pathlib.Path(self.work, "prog.hobj").write_bytes(image)
                program = run(DISASSEMBLER, "prog.hobj", cwd=self.work)
                try:
                    listing = hoxen.disassemble(image, "prog.hobj")
                except hoxen.ObjectError as error:
                    self.assertEqual((program.returncode, program.stdout), (1, b""))
                    self.assertEqual(program.stderr, f"{error}\n".encode())
                    with self.assertRaises(hoxen.ObjectError) as streamed:
                        hoxen.disassemble_lines(image, "prog.hobj")
                    self.assertEqual(str(streamed.exception), str(error))
                else:
                    self.assertEqual((program.returncode, program.stderr), (0, b""))
                    self.assertEqual(program.stdout.decode(), listing)
                    self.assertEqual(list(hoxen.disassemble_lines(image, "prog.hobj")), listing.splitlines())


if __name__ == "__main__":
    unittest.main()
