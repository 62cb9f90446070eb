"""The ctypes records of _native against the record layout of the library
this build made: a header that changes without the binding fails here."""
import ctypes
import json
import os
import subprocess
import unittest

from hoxen import _native

LAYOUT_PROGRAM = os.environ.get("HOXEN_RECORD_LAYOUT")
KIND_SIZES = {"u8": 1, "i8": 1, "u16": 2, "i16": 2, "u32": 4, "i32": 4, "u64": 8, "i64": 8,
              "string": ctypes.sizeof(ctypes.c_void_p), "pointer": ctypes.sizeof(ctypes.c_void_p)}


def field_of(structure, path):
    """The offset and size of a field of a ctypes structure, "edit.offset" for a field of a field."""
    offset = 0
    for name in path.split("."):
        descriptor = getattr(structure, name)
        offset += descriptor.offset
        size = descriptor.size
        structure = dict(structure._fields_)[name]
    return offset, size


def kind_size(kind):
    if kind.endswith("]"):
        item, count = kind[:-1].split("[")
        return KIND_SIZES[item] * int(count)
    return KIND_SIZES[kind]


@unittest.skipUnless(LAYOUT_PROGRAM, "HOXEN_RECORD_LAYOUT names no layout program")
class RecordLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The program brings its own runtimes: a sanitizer's preloaded for the interpreter is not for it.
        environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
        run = subprocess.run([LAYOUT_PROGRAM], check=True, capture_output=True, text=True, env=environment)
        cls.layout = json.loads(run.stdout)

    def test_every_record_field_for_field(self):
        for name, structure in _native.RECORDS.items():
            with self.subTest(record=name):
                record = dict(self.layout[name])
                self.assertEqual(ctypes.sizeof(structure), record.pop("size"))
                declared = {field for field, _ in structure._fields_}
                self.assertEqual(declared, {field.split(".")[0] for field in record})
                for field, (offset, kind) in record.items():
                    self.assertEqual(field_of(structure, field), (offset, kind_size(kind)), field)

    def test_the_constants(self):
        constants = self.layout["constants"]
        for name, value in vars(_native).items():
            if isinstance(value, int) and f"HOXEN_{name}" in constants:
                with self.subTest(constant=name):
                    self.assertEqual(value, constants[f"HOXEN_{name}"])
        self.assertEqual(_native.LINE_MAX, constants["HOXEN_LINE_MAX"])


if __name__ == "__main__":
    unittest.main()
