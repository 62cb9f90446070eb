"""The ctypes mirror of <hoxen/hoxen.h>: finds libhoxen and declares its calls.

Nothing here knows the language; every answer comes from the library. The
records and constants below follow the header field for field, since ctypes
cannot read a C header.
"""
from __future__ import annotations

import ctypes
import os
from ctypes import POINTER, c_char_p, c_int, c_int32, c_int64, c_size_t, c_uint, c_uint8, c_uint32, c_void_p
from typing import List, Tuple

LIBRARY_ENVIRONMENT = "HOXEN_LIBRARY"
SONAME = "libhoxen.so.1"

# hoxen_status
OK = 0
ERROR_ARGUMENT = 1
ERROR_NO_MEMORY = 2
ERROR_SHORT_HEADER = 3
ERROR_BAD_MAGIC = 4
ERROR_SHORT_CODE = 5
OBJECT_FILE_ERRORS = (ERROR_SHORT_HEADER, ERROR_BAD_MAGIC, ERROR_SHORT_CODE)

# HOXEN_LINE_MAX: the longest listing line, its terminating zero included.
LINE_MAX = 96


class DiagnosticRecord(ctypes.Structure):
    """struct hoxen_diagnostic."""

    _fields_ = [
        ("line", c_size_t),
        ("column", c_uint32),
        ("end_column", c_uint32),
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("severity", c_int),
        ("code", c_char_p),
        ("message", c_char_p),
        ("has_related", c_int),
        ("related_line", c_size_t),
        ("related_column", c_uint32),
        ("related_offset", c_size_t),
        ("related_end_offset", c_size_t),
        ("related_message", c_char_p),
        ("has_fix", c_int),
        ("fix_offset", c_size_t),
        ("fix_end_offset", c_size_t),
        ("fix_text", c_char_p),
        ("fix_title", c_char_p),
    ]


class TokenRecord(ctypes.Structure):
    """struct hoxen_token."""

    _fields_ = [
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("line", c_size_t),
        ("kind", c_int),
        ("statement", c_int32),
        ("label", c_int32),
        ("value", c_int64),
    ]


class StatementRecord(ctypes.Structure):
    """struct hoxen_statement."""

    _fields_ = [
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("line", c_size_t),
        ("kind", c_int),
        ("word_index", c_uint32),
        ("word_count", c_uint32),
        ("words", c_uint32 * 3),
        ("mnemonic", c_char_p),
        ("family", c_uint8),
        ("variant", c_uint8),
        ("category", c_uint8),
        ("mode", c_uint8),
    ]


class LabelRecord(ctypes.Structure):
    """struct hoxen_label."""

    _fields_ = [
        ("name", c_char_p),
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("line", c_size_t),
        ("word_index", c_uint32),
        ("first", c_int32),
        ("recorded", c_int),
    ]


class MnemonicRecord(ctypes.Structure):
    """struct hoxen_mnemonic_info."""

    _fields_ = [
        ("name", c_char_p),
        ("family", c_uint8),
        ("variant", c_uint8),
        ("category", c_uint8),
        ("listable", c_uint8),
    ]


AssemblyHandle = c_void_p  # hoxen_assembly *
ListingHandle = c_void_p  # hoxen_listing *
_status = c_int

# name: (result type, argument types), as the header declares them.
_PROTOTYPES = {
    "hoxen_strerror": (c_char_p, [_status]),
    "hoxen_version": (c_char_p, []),
    "hoxen_severity_name": (c_char_p, [c_int]),
    "hoxen_assemble": (_status, [c_char_p, c_size_t, c_char_p, POINTER(AssemblyHandle)]),
    "hoxen_check": (_status, [c_char_p, c_size_t, c_char_p, POINTER(AssemblyHandle)]),
    "hoxen_check_with": (_status, [c_char_p, c_size_t, c_char_p, c_uint, POINTER(AssemblyHandle)]),
    "hoxen_assembly_free": (None, [AssemblyHandle]),
    "hoxen_assembly_ok": (c_int, [AssemblyHandle]),
    "hoxen_assembly_words": (POINTER(c_uint32), [AssemblyHandle, POINTER(c_size_t)]),
    "hoxen_assembly_ext_count": (c_uint32, [AssemblyHandle]),
    "hoxen_assembly_object": (c_void_p, [AssemblyHandle, POINTER(c_size_t)]),
    "hoxen_assembly_diagnostic_count": (c_size_t, [AssemblyHandle]),
    "hoxen_assembly_diagnostic": (POINTER(DiagnosticRecord), [AssemblyHandle, c_size_t]),
    "hoxen_assembly_token_count": (c_size_t, [AssemblyHandle]),
    "hoxen_assembly_token": (POINTER(TokenRecord), [AssemblyHandle, c_size_t]),
    "hoxen_assembly_statement_count": (c_size_t, [AssemblyHandle]),
    "hoxen_assembly_statement": (POINTER(StatementRecord), [AssemblyHandle, c_size_t]),
    "hoxen_assembly_label_count": (c_size_t, [AssemblyHandle]),
    "hoxen_assembly_label": (POINTER(LabelRecord), [AssemblyHandle, c_size_t]),
    "hoxen_mnemonic_count": (c_size_t, []),
    "hoxen_mnemonic": (POINTER(MnemonicRecord), [c_size_t]),
    "hoxen_category_name": (c_char_p, [c_uint]),
    "hoxen_mode_name": (c_char_p, [c_uint]),
    "hoxen_label_name_valid": (c_int, [c_char_p, c_size_t]),
    "hoxen_disassemble": (_status, [c_char_p, c_size_t, c_char_p, POINTER(ListingHandle)]),
    "hoxen_listing_free": (None, [ListingHandle]),
    "hoxen_listing_text": (c_void_p, [ListingHandle, POINTER(c_size_t)]),
    "hoxen_list_word": (_status, [c_uint32, c_uint32, POINTER(c_uint32), c_char_p, c_size_t, POINTER(c_size_t),
                                  POINTER(c_uint)]),
}


def _candidates() -> List[Tuple[str, str]]:
    """(name to load, how to name it in a message), in the order of the search."""
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), SONAME)
    found = []
    chosen = os.environ.get(LIBRARY_ENVIRONMENT)
    if chosen:
        found.append((chosen, f"{LIBRARY_ENVIRONMENT}={chosen}"))
    found.append((beside, beside))
    found.append((SONAME, f"{SONAME} from the system loader"))
    return found


def _declare(library: ctypes.CDLL) -> ctypes.CDLL:
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)  # AttributeError: a library older than the header
        function.restype = result
        function.argtypes = arguments
    return library


def load() -> Tuple[ctypes.CDLL, str]:
    """The first candidate that loads and holds every call, and its name."""
    failures = []
    for name, shown in _candidates():
        try:
            return _declare(ctypes.CDLL(name)), name
        except (OSError, AttributeError) as error:
            failures.append(f"  {shown}: {error}")
    raise ImportError("hoxen: libhoxen could not be loaded; tried, in this order:\n" + "\n".join(failures)
                      + f"\nSet {LIBRARY_ENVIRONMENT} to the path of a libhoxen.so.1 to name the library by hand.")


library, library_path = load()
