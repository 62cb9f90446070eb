"""The wheel the build makes (the file HOXEN_WHEEL_STAMP names it): an index
takes it, as its name, tags, metadata and RECORD are in the forms an index
reads and its platform tag is the one the library it carries allows; and installed as a user installs it, into a plain virtual
environment, offline, and imported from another directory with no
HOXEN_LIBRARY and no LD_LIBRARY_PATH, it loads that library.

Skipped where HOXEN_WHEEL_STAMP is not set (a build without the wheel).
"""
import base64
import csv
import hashlib
import io
import os
import pathlib
import platform
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

STAMP = os.environ.get("HOXEN_WHEEL_STAMP")
WHEEL = pathlib.Path(STAMP).read_text().strip() if STAMP else None

# What a manylinux wheel may need of the system beside glibc (PEP 600: the
# libraries every such system has).
SYSTEM_LIBRARIES = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libpthread.so.0", "libdl.so.2"}

# The README's first example: 'ADD %r5, %r7' assembles to 0x20010507.
PROBE = """\
import hoxen
print(hoxen.__file__)
print(hoxen.library_path)
print(" ".join("0x%08X" % word for word in hoxen.assemble("ADD %r5, %r7\\n").words))
"""


def dynamic_section(library):
    """objdump's dynamic symbols and private headers of the library file."""
    symbols = subprocess.run(["objdump", "-T", library], capture_output=True, text=True, check=True).stdout
    headers = subprocess.run(["objdump", "-p", library], capture_output=True, text=True, check=True).stdout
    return symbols, headers


@unittest.skipUnless(WHEEL, "HOXEN_WHEEL_STAMP names no wheel")
class Wheel(unittest.TestCase):
    def test_name_tags_and_contents(self):
        name = pathlib.Path(WHEEL).name
        version = os.environ["HOXEN_PROJECT_VERSION"]
        match = re.fullmatch(r"hoxen-(?P<version>[^-]+)-py3-none-(?P<platform>manylinux_2_(?P<glibc>\d+)_(?P<arch>\w+))"
                             r"\.whl", name)
        self.assertIsNotNone(match, name)
        self.assertEqual(match["version"], version)
        self.assertEqual(match["arch"], platform.machine())
        with zipfile.ZipFile(WHEEL) as wheel:
            package = sorted(entry for entry in wheel.namelist() if entry.startswith("hoxen/"))
            self.assertEqual(package, ["hoxen/__init__.py", "hoxen/_native.py", "hoxen/libhoxen.so.1",
                                       "hoxen/py.typed"])
            info = f"hoxen-{version}.dist-info/"
            tags = wheel.read(info + "WHEEL").decode()
            self.assertIn("Wheel-Version: 1.0\n", tags)
            self.assertEqual(re.findall(r"^Tag: (.*)$", tags, re.M), [f"py3-none-{match['platform']}"])
            metadata = wheel.read(info + "METADATA").decode()
            for field in ("Metadata-Version: 2.1", "Name: hoxen", f"Version: {version}", "Requires-Python: >=3.8"):
                self.assertIn(field + "\n", metadata)

            # The newest glibc symbol version the library uses is the tag's;
            # it needs no library a manylinux system may lack.
            with tempfile.TemporaryDirectory() as work:
                library = wheel.extract("hoxen/libhoxen.so.1", work)
                symbols, headers = dynamic_section(library)
            glibc = max(int(minor) for minor in re.findall(r"\bGLIBC_2\.(\d+)\b", symbols))
            self.assertEqual(int(match["glibc"]), glibc)
            self.assertLessEqual(set(re.findall(r"NEEDED\s+(\S+)", headers)), SYSTEM_LIBRARIES)

    def test_record_lists_every_member_with_its_hash(self):
        test = subprocess.run([sys.executable, "-m", "zipfile", "-t", WHEEL], capture_output=True, text=True)
        self.assertEqual(test.returncode, 0, test.stderr)
        with zipfile.ZipFile(WHEEL) as wheel:
            record_name = next(entry for entry in wheel.namelist() if entry.endswith(".dist-info/RECORD"))
            rows = list(csv.reader(io.StringIO(wheel.read(record_name).decode())))
            self.assertEqual(sorted(row[0] for row in rows), sorted(wheel.namelist()))
            for path, digest, size in rows:
                if path == record_name:
                    self.assertEqual((digest, size), ("", ""))
                    continue
                data = wheel.read(path)
                expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                self.assertEqual((digest, size), (f"sha256={expected}", str(len(data))), path)

    def test_installs_into_a_plain_venv_and_imports_from_anywhere(self):
        with tempfile.TemporaryDirectory() as work:
            venv = pathlib.Path(work, "venv")
            environment = {key: value for key, value in os.environ.items()
                           if key not in ("HOXEN_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH", "PYTHONHOME")}
            subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, env=environment, timeout=120)
            python = str(venv / "bin" / "python")
            pip = subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--disable-pip-version-check",
                                  WHEEL], capture_output=True, text=True, env=environment, timeout=120)
            self.assertEqual(pip.returncode, 0, pip.stderr)

            elsewhere = pathlib.Path(work, "elsewhere")
            elsewhere.mkdir()
            child = subprocess.run([python, "-c", PROBE], capture_output=True, text=True, env=environment,
                                   cwd=elsewhere, timeout=60)
            self.assertEqual(child.returncode, 0, child.stderr)
            package_file, library, words = child.stdout.splitlines()
            package = pathlib.Path(package_file).parent
            self.assertTrue(package.is_relative_to(venv), package)
            self.assertEqual(library, str(package / "libhoxen.so.1"))
            self.assertEqual(words, "0x20010507")


if __name__ == "__main__":
    unittest.main()
