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
STOPPED = 6
OBJECT_FILE_ERRORS = (ERROR_SHORT_HEADER, ERROR_BAD_MAGIC, ERROR_SHORT_CODE)

# HOXEN_LINE_MAX: the longest listing line, its terminating zero included.
LINE_MAX = 96

# hoxen_rename_status
RENAME_OK = 0
RENAME_NOTHING = 1
RENAME_NOT_A_NAME = 2
RENAME_TOO_LONG = 3
RENAME_TAKEN = 4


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


class SpanRecord(ctypes.Structure):
    """struct hoxen_span."""

    _fields_ = [
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("definition", c_int),
    ]


class EditRecord(ctypes.Structure):
    """struct hoxen_edit."""

    _fields_ = [
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("text", c_char_p),
    ]


class HoverRecord(ctypes.Structure):
    """struct hoxen_hover_info."""

    _fields_ = [
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("markdown", c_char_p),
    ]


class CompletionRecord(ctypes.Structure):
    """struct hoxen_completion."""

    _fields_ = [
        ("label", c_char_p),
        ("kind", c_int),
        ("detail", c_char_p),
        ("documentation", c_char_p),
        ("edit", EditRecord),
    ]


class ActionRecord(ctypes.Structure):
    """struct hoxen_action."""

    _fields_ = [
        ("title", c_char_p),
        ("code", c_char_p),
        ("diagnostic", c_size_t),
        ("safe", c_int),
        ("preferred", c_int),
        ("edit_count", c_size_t),
        ("edits", POINTER(EditRecord)),
    ]


def _list_of(item: type, name: str) -> type:
    """struct hoxen_*_list: count records at items."""
    return type(name, (ctypes.Structure,), {"_fields_": [("count", c_size_t), ("items", POINTER(item))],
                                            "__doc__": f"a list of {item.__doc__}"})


SpanList = _list_of(SpanRecord, "SpanList")
CompletionList = _list_of(CompletionRecord, "CompletionList")
ActionList = _list_of(ActionRecord, "ActionList")


class RenameRecord(ctypes.Structure):
    """struct hoxen_rename_result."""

    _fields_ = [
        ("status", c_int),
        ("reason", c_char_p),
        ("offset", c_size_t),
        ("end_offset", c_size_t),
        ("count", c_size_t),
        ("items", POINTER(EditRecord)),
    ]


# hoxen_case, and the largest indent and comment column
CASE_KEEP = 0
CASE_UPPER = 1
CASE_LOWER = 2
FORMAT_COLUMN_MAX = 200


class FormatOptionsRecord(ctypes.Structure):
    """struct hoxen_format_options."""

    _fields_ = [
        ("indent", c_uint),
        ("comment_column", c_uint),
        ("mnemonic_case", c_int),
        ("suffix_case", c_int),
    ]


# The struct each of the header's record names is mirrored by.
RECORDS = {
    "hoxen_diagnostic": DiagnosticRecord,
    "hoxen_token": TokenRecord,
    "hoxen_statement": StatementRecord,
    "hoxen_label": LabelRecord,
    "hoxen_mnemonic_info": MnemonicRecord,
    "hoxen_span": SpanRecord,
    "hoxen_edit": EditRecord,
    "hoxen_hover_info": HoverRecord,
    "hoxen_span_list": SpanList,
    "hoxen_rename_result": RenameRecord,
    "hoxen_completion": CompletionRecord,
    "hoxen_completion_list": CompletionList,
    "hoxen_action": ActionRecord,
    "hoxen_action_list": ActionList,
    "hoxen_format_options": FormatOptionsRecord,
}

AssemblyHandle = c_void_p  # hoxen_assembly *
ListingHandle = c_void_p  # hoxen_listing *
FormattedHandle = c_void_p  # hoxen_formatted *
_status = c_int
BlockFunction = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p, c_size_t)  # hoxen_block_fn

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
    "hoxen_disassemble_each": (_status, [c_char_p, c_size_t, c_char_p, BlockFunction, c_void_p]),
    "hoxen_listing_free": (None, [ListingHandle]),
    "hoxen_listing_text": (c_void_p, [ListingHandle, POINTER(c_size_t)]),
    "hoxen_hover": (_status, [AssemblyHandle, c_size_t, POINTER(POINTER(HoverRecord))]),
    "hoxen_hover_info_free": (None, [POINTER(HoverRecord)]),
    "hoxen_definition": (_status, [AssemblyHandle, c_size_t, POINTER(POINTER(SpanList))]),
    "hoxen_references": (_status, [AssemblyHandle, c_size_t, c_int, POINTER(POINTER(SpanList))]),
    "hoxen_span_list_free": (None, [POINTER(SpanList)]),
    "hoxen_rename": (_status, [AssemblyHandle, c_size_t, c_char_p, c_size_t, POINTER(POINTER(RenameRecord))]),
    "hoxen_rename_result_free": (None, [POINTER(RenameRecord)]),
    "hoxen_complete": (_status, [AssemblyHandle, c_size_t, POINTER(POINTER(CompletionList))]),
    "hoxen_completion_list_free": (None, [POINTER(CompletionList)]),
    "hoxen_actions": (_status, [AssemblyHandle, c_size_t, c_size_t, POINTER(POINTER(ActionList))]),
    "hoxen_action_list_free": (None, [POINTER(ActionList)]),
    "hoxen_format_defaults": (None, [POINTER(FormatOptionsRecord)]),
    "hoxen_format": (_status, [c_char_p, c_size_t, POINTER(FormatOptionsRecord), POINTER(FormattedHandle)]),
    "hoxen_formatted_free": (None, [FormattedHandle]),
    "hoxen_formatted_text": (c_void_p, [FormattedHandle, POINTER(c_size_t)]),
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
