"""The package's public names and their signatures against the committed
list api_surface.txt, so that a change to them is a decision, not an
accident: a name added, removed or renamed, a parameter, a default, an
annotation, a dataclass field, an enumeration member and its value.

After a change made on purpose, rewrite the list (and say so in the
CHANGELOG) from the folder python/, with the library built:

    HOXEN_LIBRARY=../build/lib/libhoxen.so.1 python3 -m tests.test_api_surface > tests/api_surface.txt
"""
import dataclasses
import difflib
import enum
import inspect
import pathlib
import unittest

import hoxen

LIST = pathlib.Path(__file__).resolve().parent / "api_surface.txt"
REGENERATE = "HOXEN_LIBRARY=../build/lib/libhoxen.so.1 python3 -m tests.test_api_surface > tests/api_surface.txt"


def _class_lines(name, cls):
    bases = ", ".join(base.__name__ for base in cls.__bases__)
    if issubclass(cls, enum.Enum):
        yield f"class {name}({bases})"
        yield from (f"{name}.{member.name} = {member.value!r}" for member in cls)
        return
    if dataclasses.is_dataclass(cls):
        frozen = " frozen" if cls.__dataclass_params__.frozen else ""
        yield f"class {name}({bases}) dataclass{frozen} {inspect.signature(cls)}"
    else:
        yield f"class {name}({bases})"
    for member, value in sorted(vars(cls).items()):
        if member.startswith("_"):
            continue
        if isinstance(value, property):
            yield f"{name}.{member}: property"
        elif callable(value):
            yield f"{name}.{member}{inspect.signature(value)}"


def surface():
    """The lines of the list: each public name, what it is and its signature."""
    lines = []
    for name in sorted(set(hoxen.__all__) | {"__version__"}):
        value = getattr(hoxen, name)
        if inspect.isclass(value):
            lines.extend(_class_lines(name, value))
        elif callable(value):
            lines.append(f"{name}{inspect.signature(value)}")
        else:
            lines.append(f"{name}: {type(value).__name__}")
    return lines


class ApiSurface(unittest.TestCase):
    def test_the_public_names_and_signatures_are_the_committed_ones(self):
        committed = LIST.read_text(encoding="utf-8").splitlines()
        found = surface()
        if found != committed:
            diff = "\n".join(difflib.unified_diff(committed, found, "api_surface.txt", "hoxen", lineterm=""))
            self.fail(f"the public interface changed:\n{diff}\nIf on purpose, from python/: {REGENERATE}")


if __name__ == "__main__":
    print("\n".join(surface()))
