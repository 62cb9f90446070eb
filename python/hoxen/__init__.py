"""Assemble, check and list HoxenOS programs from Python.

A thin layer of ctypes calls over libhoxen, the HoxenOS toolchain as a
library: every result is exactly what the ``assembler`` and ``disassembler``
programs give for the same source or object file.

    >>> import hoxen
    >>> program = hoxen.assemble("start: set %r3, 42\\nADD.kernel %r5, %r7\\n", "demo.hasm")
    >>> program.ok, [f"0x{word:08X}" for word in program.words]
    (True, ['0x30410303', '0x5442032A', '0x0000002A', '0x20090507'])
    >>> print(hoxen.disassemble(program.object, "demo.hobj"), end="")
    ; HoxenOS Disassembly of demo.hobj
    ; Version: 1, 4 instructions, 0 ext slots
    <BLANKLINE>
    0000: [0x30410303] XOR %r3, %r3
    0001: [0x5442032A] LDI %r3, 42  ; [0x0000002A]
    0003: [0x20090507] ADD.kernel %r5, %r7
    >>> for diagnostic in hoxen.assemble("FOO %r1\\n", "typo.hasm").diagnostics:
    ...     print(diagnostic)
    typo.hasm:1:1: error: unknown mnemonic 'FOO' [unknown-mnemonic]
    >>> hoxen.list_word(0x5442032A, 42, index=1)
    '0001: [0x5442032A] LDI %r3, 42  ; [0x0000002A]'

Positions are those of the assembler: lines count from 1, and every chunk of
at most 511 bytes up to a line feed is a line; columns are 1-based byte
columns and offsets are byte offsets into the source as given (a str source
is encoded as UTF-8 first). Texts that come from a source or a path (the
names in messages, the listing's heading) are decoded as UTF-8 with the
"surrogateescape" handler, so ``text.encode("utf-8", "surrogateescape")``
gives back the programs' bytes exactly.

The library is the first of these that loads: the file named by the
environment variable HOXEN_LIBRARY when that is set, libhoxen.so.1 beside
this package, libhoxen.so.1 from the system loader. When none does,
importing the package raises ImportError naming each one it tried and why it
failed, and HOXEN_LIBRARY as the way to name the library by hand.
``hoxen.library_path`` tells which one was loaded. The wheel the toolchain's
build makes carries libhoxen.so.1 beside the package.

Each call runs the library without holding the interpreter's lock, so
threads may assemble and list at once.
"""
from __future__ import annotations

import ctypes
import enum
import operator
import os
from ctypes import byref, c_size_t, c_uint32
from dataclasses import dataclass
from typing import Callable, List, Optional, Union

from . import _native

__all__ = [
    "Analysis",
    "Assembly",
    "Diagnostic",
    "Fix",
    "Label",
    "Mnemonic",
    "ObjectError",
    "Related",
    "Statement",
    "StatementKind",
    "Token",
    "TokenKind",
    "analyze",
    "assemble",
    "category_name",
    "check",
    "disassemble",
    "label_name_valid",
    "library_path",
    "list_word",
    "mnemonics",
    "mode_name",
]

Source = Union[str, bytes, bytearray, memoryview]
"""A source: text (encoded as UTF-8) or its bytes."""

Data = Union[bytes, bytearray, memoryview]
"""The bytes of an object file."""

PathName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
"""The name printed in messages and headings; no file is opened by it."""

_lib = _native.library

library_path: str = _native.library_path
"""The name by which the shared library was loaded."""

__version__: str = _lib.hoxen_version().decode("ascii")


class ObjectError(ValueError):
    """The bytes are not a listable object file.

    ``str(error)`` is the message the disassembler prints for them, without
    its line feed: "Failed to read header", "Bad magic" or "Failed to read
    code".
    """


@dataclass(frozen=True)
class Related:
    """Another place a diagnostic is about (the first definition of a label)."""

    line: int
    offset: int
    end_offset: int
    column: int = 0  # 1-based byte column, as the diagnostic's
    message: str = ""  # what the place is: "first defined here"


@dataclass(frozen=True)
class Fix:
    """A plain repair: replace the source bytes offset to end_offset with text."""

    offset: int
    end_offset: int
    text: str  # empty to delete
    title: str = ""  # the repair in a few words: "write 16 in decimal"


@dataclass(frozen=True)
class Diagnostic:
    """One message about a source, at the token it is about.

    ``line`` counts as the assembler does; ``column`` and ``end_column`` are
    1-based byte columns and ``offset`` and ``end_offset`` byte offsets into
    the source, the ends one past the token's last byte. ``severity`` is
    "error", "warning" or "note"; ``code`` a stable name such as
    "unknown-mnemonic"; ``message`` the text the assembler prints after
    ``PATH:LINE: `` for an error. ``path`` is the name given with the source.

    ``str(diagnostic)`` is ``PATH:LINE:COLUMN: SEVERITY: MESSAGE [CODE]``.
    """

    path: str
    line: int
    column: int
    end_column: int
    offset: int
    end_offset: int
    severity: str
    code: str
    message: str
    related: Optional[Related] = None
    fix: Optional[Fix] = None

    def __str__(self) -> str:
        return f"{self.path}:{self.line}:{self.column}: {self.severity}: {self.message} [{self.code}]"


@dataclass(frozen=True)
class Assembly:
    """The result of assembling one source.

    ``ok`` tells whether it assembled without error. Only then do ``words``
    (the code words) and ``object`` (the whole object file, byte for byte
    what the assembler writes) hold anything; otherwise they are ``[]`` and
    ``b""``. ``ext_count`` is the header's ext slot count. ``diagnostics``
    are the errors in the order the assembler reports them.
    """

    ok: bool
    words: List[int]
    ext_count: int
    object: bytes
    diagnostics: List[Diagnostic]


class TokenKind(enum.IntEnum):
    """What a token of the source is, as the assembler read it."""

    MNEMONIC = 0  # a mnemonic, set or .set included, or an unknown one
    MODE = 1  # a mode suffix, its dot included
    REGISTER = 2  # %rN or %hN
    NUMBER = 3  # an operand read as a decimal number
    LABEL_DEFINITION = 4  # the name before the colon
    LABEL_REFERENCE = 5  # @name, the @ included
    COMMENT = 6  # from the semicolon to the end of the line
    IGNORED = 7  # an operand past the second, which nothing reads


class StatementKind(enum.IntEnum):
    """What a statement is."""

    MNEMONIC = 0
    SET = 1
    UNKNOWN = 2  # a mnemonic that matches no row of the opcode table


@dataclass(frozen=True)
class Token:
    """One token: its bytes ``offset`` to ``end_offset`` of the source.

    ``statement`` and ``label`` are indices into ``Analysis.statements`` and
    ``Analysis.labels`` (the label a definition or a resolved reference
    names, its first definition), or None. ``value`` is a register's number
    or a number operand's value as read, before it is cut to 8 bits.
    """

    offset: int
    end_offset: int
    line: int
    kind: TokenKind
    statement: Optional[int]
    label: Optional[int]
    value: int


@dataclass(frozen=True)
class Statement:
    """One statement, from its mnemonic to the end of its last token.

    ``word_index`` is the index of its first word as the sizing pass counted
    it, ``words`` the words the emitting pass stored (none to three). A
    mnemonic statement also names its row of the opcode table: ``mnemonic``
    (upper case), ``family``, ``variant`` and ``category``, and its ``mode``.
    """

    offset: int
    end_offset: int
    line: int
    kind: StatementKind
    word_index: int
    words: List[int]
    mnemonic: Optional[str]
    family: int
    variant: int
    category: int
    mode: int


@dataclass(frozen=True)
class Label:
    """One label definition, in the order of the source.

    ``name`` is the name as recorded (at most 63 bytes); ``offset`` to
    ``end_offset`` cover the name as written, up to its colon. ``first`` is
    the index of the first definition of the name (its own when it is the
    first); ``recorded`` is False past the 256th, which the assembler ignores.
    """

    name: str
    offset: int
    end_offset: int
    line: int
    word_index: int
    first: int
    recorded: bool


@dataclass(frozen=True)
class Analysis(Assembly):
    """An Assembly with every check's diagnostics and the source as read:
    its tokens, statements and label definitions, each in source order."""

    tokens: List[Token]
    statements: List[Statement]
    labels: List[Label]


@dataclass(frozen=True)
class Mnemonic:
    """A row of the assembler's opcode table.

    ``listable`` is False for the mnemonics whose words the disassembler
    lists as unmatched words.
    """

    name: str
    family: int
    variant: int
    category: int
    listable: bool


def _text(data: "bytes | ctypes.Array[ctypes.c_char]") -> str:
    return str(data, "utf-8", "surrogateescape")


def _bytes(data: Data, requirement: str) -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"{requirement}, not {type(data).__name__}")


def _source_bytes(source: Source) -> bytes:
    if isinstance(source, str):
        return source.encode("utf-8", "surrogateescape")
    return _bytes(source, "a source is str or bytes")


def _path_bytes(path: PathName) -> bytes:
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("embedded null byte in path")
    return name


def _check_status(status: int) -> None:
    if status == _native.OK:
        return
    message = _text(_lib.hoxen_strerror(status))
    if status in _native.OBJECT_FILE_ERRORS:
        raise ObjectError(message)
    if status == _native.ERROR_NO_MEMORY:
        raise MemoryError(message)
    raise ValueError(message)


def _diagnostic(record: _native.DiagnosticRecord, path: str) -> Diagnostic:
    related = Related(record.related_line, record.related_offset, record.related_end_offset,
                      record.related_column, _text(record.related_message)) if record.has_related else None
    fix = Fix(record.fix_offset, record.fix_end_offset, _text(record.fix_text), _text(record.fix_title)) \
        if record.has_fix else None
    return Diagnostic(
        path=path,
        line=record.line,
        column=record.column,
        end_column=record.end_column,
        offset=record.offset,
        end_offset=record.end_offset,
        severity=_lib.hoxen_severity_name(record.severity).decode("ascii"),
        code=record.code.decode("ascii"),
        message=_text(record.message),
        related=related,
        fix=fix,
    )


def _diagnostics(handle: _native.AssemblyHandle, path: str) -> List[Diagnostic]:
    return _records(handle, _lib.hoxen_assembly_diagnostic_count, _lib.hoxen_assembly_diagnostic,
                    lambda record: _diagnostic(record, path))


def _assembly_fields(handle: _native.AssemblyHandle, path: str) -> dict:
    count = c_size_t()
    words = _lib.hoxen_assembly_words(handle, byref(count))
    size = c_size_t()
    image = _lib.hoxen_assembly_object(handle, byref(size))
    return dict(
        ok=bool(_lib.hoxen_assembly_ok(handle)),
        words=words[:count.value] if count.value else [],
        ext_count=_lib.hoxen_assembly_ext_count(handle),
        object=ctypes.string_at(image, size.value) if size.value else b"",
        diagnostics=_diagnostics(handle, path),
    )


def _assembly(handle: _native.AssemblyHandle, path: str) -> Assembly:
    return Assembly(**_assembly_fields(handle, path))


def _index(value: int) -> Optional[int]:
    return None if value < 0 else value


def _token(record: _native.TokenRecord) -> Token:
    return Token(record.offset, record.end_offset, record.line, TokenKind(record.kind), _index(record.statement),
                 _index(record.label), record.value)


def _statement(record: _native.StatementRecord) -> Statement:
    mnemonic = record.mnemonic.decode("ascii") if record.mnemonic else None
    return Statement(record.offset, record.end_offset, record.line, StatementKind(record.kind), record.word_index,
                     record.words[:record.word_count], mnemonic, record.family, record.variant, record.category,
                     record.mode)


def _label(record: _native.LabelRecord) -> Label:
    return Label(_text(record.name), record.offset, record.end_offset, record.line, record.word_index, record.first,
                 bool(record.recorded))


def _records(handle: _native.AssemblyHandle, count: Callable, record: Callable, convert: Callable) -> list:
    return [convert(record(handle, index).contents) for index in range(count(handle))]


def _analysis(handle: _native.AssemblyHandle, path: str) -> Analysis:
    return Analysis(
        **_assembly_fields(handle, path),
        tokens=_records(handle, _lib.hoxen_assembly_token_count, _lib.hoxen_assembly_token, _token),
        statements=_records(handle, _lib.hoxen_assembly_statement_count, _lib.hoxen_assembly_statement, _statement),
        labels=_records(handle, _lib.hoxen_assembly_label_count, _lib.hoxen_assembly_label, _label),
    )


def _with_assembly(call: Callable, source: Source, path: PathName, read: Callable):
    data = _source_bytes(source)
    name = _path_bytes(path)
    handle = _native.AssemblyHandle()
    _check_status(call(data, len(data), name, byref(handle)))
    try:
        return read(handle, _text(name))
    finally:
        _lib.hoxen_assembly_free(handle)


def assemble(source: Source, path: PathName = "input.hasm") -> Assembly:
    """Assembles a source held in memory, as the assembler assembles a file.

    ``source`` is a str (encoded as UTF-8) or bytes; ``path`` is only the
    name printed in messages. A source with errors gives an Assembly whose
    ``ok`` is False and whose ``diagnostics`` hold the errors; no exception
    is raised for them.

    >>> hoxen.assemble("JMP @end\\nend: HALT\\n").words == [0x40020100, 0x50020000]
    True
    """
    return _with_assembly(_lib.hoxen_assemble, source, path, _assembly)


def check(source: Source, path: PathName = "input.hasm") -> List[Diagnostic]:
    """Every error of the assembler and every warning and note of the checker.

    Sorted by position, with the source's suppression comments
    (``; hoxen-check: disable=CODE,...``) applied. A clean program gives
    ``[]``.

    >>> [d.code for d in hoxen.check("ADD %r1, 0x10\\n")]
    ['not-a-number']
    """
    # The diagnostics alone: the tokens and statements are not gathered.
    def check_diagnostics_only(data, length, name, handle):
        return _lib.hoxen_check_with(data, length, name, 0, handle)

    return _with_assembly(check_diagnostics_only, source, path, _diagnostics)


def analyze(source: Source, path: PathName = "input.hasm") -> Analysis:
    """What an editor needs of a source: check's diagnostics, and every
    token, statement and label definition as the assembler read them.

    >>> analysis = hoxen.analyze("loop: JMP @loop\\n")
    >>> [(t.kind.name, t.offset, t.end_offset) for t in analysis.tokens]
    [('LABEL_DEFINITION', 0, 4), ('MNEMONIC', 6, 9), ('LABEL_REFERENCE', 10, 15)]
    >>> analysis.statements[0].mnemonic, analysis.labels[0].name, [f"0x{w:08X}" for w in analysis.words]
    ('JMP', 'loop', ['0x40020000'])
    """
    return _with_assembly(_lib.hoxen_check, source, path, _analysis)


def disassemble(data: Data, path: PathName = "input.hobj") -> str:
    """The listing of an object file held in memory.

    The text is exactly what the disassembler prints for a file of these
    bytes named ``path``. Raises ObjectError with the disassembler's message
    when the bytes are no listable object file.

    >>> hoxen.disassemble(b"HOXENOBX" + bytes(12))
    Traceback (most recent call last):
        ...
    hoxen.ObjectError: Bad magic
    """
    image = _bytes(data, "an object file is bytes")
    name = _path_bytes(path)
    handle = _native.ListingHandle()
    _check_status(_lib.hoxen_disassemble(image, len(image), name, byref(handle)))
    try:
        length = c_size_t()
        text = _lib.hoxen_listing_text(handle, byref(length))
        # Decoded where the library holds it: a listing runs to hundreds of megabytes.
        return _text((ctypes.c_char * length.value).from_address(text))
    finally:
        _lib.hoxen_listing_free(handle)


def mnemonics() -> List[Mnemonic]:
    """The rows of the assembler's opcode table, in table order.

    >>> [(m.name, m.family, m.variant, m.category) for m in hoxen.mnemonics()[:2]]
    [('STORE_EPH', 0, 0, 0), ('STORE_EPH_TRAIT', 0, 1, 0)]
    """
    rows = (_lib.hoxen_mnemonic(index).contents for index in range(_lib.hoxen_mnemonic_count()))
    return [Mnemonic(row.name.decode("ascii"), row.family, row.variant, row.category, bool(row.listable))
            for row in rows]


def _table_name(call: Callable, value: int, what: str) -> str:
    number = operator.index(value)
    name = call(number) if 0 <= number <= 0xFFFFFFFF else None  # the library takes an unsigned int
    if name is None:
        raise ValueError(f"{number} is no {what}")
    return name.decode("ascii")


def category_name(category: int) -> str:
    """The name of a category, "MEM" for 0 to "EXT2" for 7.

    >>> hoxen.category_name(5)
    'APP'
    """
    return _table_name(_lib.hoxen_category_name, category, "category (0 to 7)")


def mode_name(mode: int) -> str:
    """The name of a mode, "user", "kernel", "system" or "reserved" for 0 to 3.

    >>> hoxen.mode_name(1)
    'kernel'
    """
    return _table_name(_lib.hoxen_mode_name, mode, "mode (0 to 3)")


def label_name_valid(name: Source) -> bool:
    """Whether ``name`` defines a label that ``@name`` reaches as one token:
    1 to 63 bytes, none of them white space, a comma, a colon, a semicolon
    or a zero.

    >>> hoxen.label_name_valid("loop"), hoxen.label_name_valid("my loop")
    (True, False)
    """
    data = _source_bytes(name)
    return bool(_lib.hoxen_label_name_valid(data, len(data)))


def _word(value: int, what: str) -> int:
    number = operator.index(value)
    if not 0 <= number <= 0xFFFFFFFF:
        raise ValueError(f"{what} {number} is not a 32-bit word (0 to 0xFFFFFFFF)")
    return number


def list_word(word: int, next_word: Optional[int] = None, index: int = 0) -> str:
    """The listing line of one word at ``index`` of the code, ``NNNN: `` and all.

    A marker word of the LDI form shows ``next_word`` as its value when one
    is given, as the listing shows the word after it.

    >>> hoxen.list_word(0x20010507)
    '0000: [0x20010507] ADD %r5, %r7'
    >>> hoxen.list_word(0x544A04FF, 0xFFFFFFFF, index=12)
    '0012: [0x544A04FF] LDI.kernel %r4, -1  ; [0xFFFFFFFF]'
    """
    text = ctypes.create_string_buffer(_native.LINE_MAX)
    length = c_size_t()
    value = None if next_word is None else byref(c_uint32(_word(next_word, "next_word")))
    _check_status(_lib.hoxen_list_word(_word(index, "index"), _word(word, "word"), value, text, _native.LINE_MAX,
                                       byref(length), None))
    return text.raw[:length.value].decode("ascii")
