"""The wheel the build makes (HOXEN_WHEEL names it), installed as a user
installs it: into a plain virtual environment, offline, and imported from
another directory with no HOXEN_LIBRARY and no LD_LIBRARY_PATH, it loads the
library it carries.

Skipped where HOXEN_WHEEL is not set (a build without the wheel).
"""
import os
import pathlib
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zipfile

WHEEL = os.environ.get("HOXEN_WHEEL")

# The README's first example: 'ADD %r5, %r7' assembles to 0x20010507.
PROBE = """\
import hoxen
print(hoxen.__file__)
print(hoxen.library_path)
print(" ".join("0x%08X" % word for word in hoxen.assemble("ADD %r5, %r7\\n").words))
"""


@unittest.skipUnless(WHEEL, "HOXEN_WHEEL names no wheel")
class Wheel(unittest.TestCase):
    def test_name_and_contents(self):
        name = pathlib.Path(WHEEL).name
        platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
        self.assertRegex(name, r"^hoxen-\d+\.\d+\.\d+-py3-none-" + platform + r"\.whl$")
        with zipfile.ZipFile(WHEEL) as wheel:
            package = sorted(entry for entry in wheel.namelist() if entry.startswith("hoxen/"))
            self.assertEqual(package, ["hoxen/__init__.py", "hoxen/_native.py", "hoxen/libhoxen.so.1",
                                       "hoxen/py.typed"])
            metadata = next(entry for entry in wheel.namelist() if entry.endswith(".dist-info/WHEEL"))
            self.assertIn(f"Tag: py3-none-{platform}\n", wheel.read(metadata).decode())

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
