"""`pip install ./python` gives a package that imports and works.

pip runs offline here (no index, no isolated build environment), so the
interpreter needs pip, setuptools and, for setuptools before 70.1, wheel;
without them the test is skipped.
"""
import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import hoxen

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent
BUILD_TOOLS = ("pip", "setuptools", "wheel")


@unittest.skipUnless(all(importlib.util.find_spec(tool) for tool in BUILD_TOOLS),
                     f"{', '.join(BUILD_TOOLS)} are needed to install offline")
@unittest.skipUnless(os.path.isfile(hoxen.library_path), "the library is loaded by a path")
class PipInstall(unittest.TestCase):
    def test_pip_installs_the_package(self):
        with tempfile.TemporaryDirectory() as work:
            # A copy, so the build leaves nothing in the source tree.
            source = pathlib.Path(work, "python")
            shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "build",
                                                                              "*.egg-info", "CMakeLists.txt"))
            target = pathlib.Path(work, "site")
            pip = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                                  "--no-build-isolation", "--no-compile", "--target", str(target), str(source)],
                                 capture_output=True, text=True)
            self.assertEqual(pip.returncode, 0, pip.stderr)
            installed = sorted(path.name for path in (target / "hoxen").iterdir())
            self.assertEqual(installed, ["__init__.py", "_native.py", "py.typed"])
            environment = dict(os.environ, PYTHONPATH=str(target), HOXEN_LIBRARY=hoxen.library_path)
            probe = "import hoxen; print(hoxen.__file__); print(hoxen.list_word(0x20010507))"
            child = subprocess.run([sys.executable, "-c", probe], env=environment, capture_output=True, text=True,
                                   cwd=work)
            self.assertEqual(child.returncode, 0, child.stderr)
            self.assertEqual(child.stdout.splitlines(),
                             [str(target / "hoxen" / "__init__.py"), "0000: [0x20010507] ADD %r5, %r7"])


if __name__ == "__main__":
    unittest.main()
