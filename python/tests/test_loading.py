"""Where the package finds libhoxen: HOXEN_LIBRARY, else beside the package,
else the system loader; and the ImportError that names every place tried.

Each case imports a copy of the package in a fresh interpreter whose
environment holds no HOXEN_LIBRARY or LD_LIBRARY_PATH of its own.
"""
import ctypes.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import hoxen

PACKAGE = pathlib.Path(hoxen.__file__).resolve().parent
REPORT = "import hoxen; print(hoxen.library_path); print(hoxen.__version__)"


def system_loader_finds_the_library():
    probe = "import ctypes; ctypes.CDLL('libhoxen.so.1')"
    return subprocess.run([sys.executable, "-c", probe], env=clean_environment(), capture_output=True).returncode == 0


def clean_environment(**settings):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("HOXEN_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    environment.update(settings)
    return environment


@unittest.skipUnless(os.path.isfile(hoxen.library_path), "the library is loaded by a path")
class Loading(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.directory.name)
        shutil.copytree(PACKAGE, self.root / "hoxen", ignore=shutil.ignore_patterns("__pycache__", "*.so*"))

    def tearDown(self):
        self.directory.cleanup()

    def import_copy(self, **settings):
        environment = clean_environment(PYTHONPATH=str(self.root), PYTHONDONTWRITEBYTECODE="1", **settings)
        return subprocess.run([sys.executable, "-c", REPORT], env=environment, capture_output=True, text=True,
                              cwd=self.root)

    def put_library_beside(self):
        beside = self.root / "hoxen" / "libhoxen.so.1"
        shutil.copyfile(hoxen.library_path, beside)
        return str(beside)

    def test_the_library_that_hoxen_library_names(self):
        child = self.import_copy(HOXEN_LIBRARY=hoxen.library_path)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, f"{hoxen.library_path}\n{hoxen.__version__}\n")

    def test_hoxen_library_comes_before_the_one_beside(self):
        self.put_library_beside()
        child = self.import_copy(HOXEN_LIBRARY=hoxen.library_path)
        self.assertEqual(child.stdout.splitlines()[0], hoxen.library_path)

    def test_the_library_beside_the_package(self):
        beside = self.put_library_beside()
        for settings in ({}, {"HOXEN_LIBRARY": ""}, {"HOXEN_LIBRARY": str(self.root / "nowhere.so")}):
            with self.subTest(settings=settings):
                child = self.import_copy(**settings)
                self.assertEqual(child.returncode, 0, child.stderr)
                self.assertEqual(child.stdout.splitlines()[0], beside)

    def test_an_import_error_names_every_place_tried(self):
        if system_loader_finds_the_library():
            self.skipTest("the system loader finds an installed libhoxen.so.1")
        nowhere = str(self.root / "nowhere" / "libhoxen.so.1")
        child = self.import_copy(HOXEN_LIBRARY=nowhere)
        self.assertNotEqual(child.returncode, 0)
        self.assertIn("ImportError: hoxen: libhoxen could not be loaded", child.stderr)
        tried = [f"HOXEN_LIBRARY={nowhere}", str(self.root / "hoxen" / "libhoxen.so.1"),
                 "libhoxen.so.1 from the system loader"]
        positions = [child.stderr.find(place) for place in tried]
        self.assertNotIn(-1, positions, child.stderr)
        self.assertEqual(positions, sorted(positions))

    def test_an_import_error_tells_how_to_name_the_library(self):
        if system_loader_finds_the_library():
            self.skipTest("the system loader finds an installed libhoxen.so.1")
        child = self.import_copy()
        self.assertNotEqual(child.returncode, 0)
        self.assertIn("Set HOXEN_LIBRARY to the path of a libhoxen.so.1 to name the library by hand.\n",
                      child.stderr)

    def test_a_library_without_the_calls_is_passed_over(self):
        if system_loader_finds_the_library():
            self.skipTest("the system loader finds an installed libhoxen.so.1")
        other = ctypes.util.find_library("m")  # a shared library that is not libhoxen
        child = self.import_copy(HOXEN_LIBRARY=other)
        self.assertNotEqual(child.returncode, 0)
        self.assertIn(f"HOXEN_LIBRARY={other}: ", child.stderr)
        self.assertIn("hoxen_", child.stderr)


if __name__ == "__main__":
    unittest.main()
