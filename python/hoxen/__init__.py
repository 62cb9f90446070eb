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

The language services ``hover``, ``definition``, ``references``,
``rename``, ``complete`` and ``actions`` give what the language server
gives an editor, in byte offsets of the UTF-8 source as a Diagnostic's;
``apply_edits`` applies the edits they return.

A wrong argument is a TypeError (one of the wrong type; a bool is no number)
or a ValueError (a wrong value), whose message names the argument, what it
may be and what it was: "end_offset is offset (10) or more, not 2".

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

import codecs
import ctypes
import enum
import itertools
import operator
import os
import queue
import sys
import threading
from ctypes import byref, c_size_t, c_uint32
from dataclasses import dataclass
from typing import Callable, Iterator, List, Optional, Tuple, Union

from . import _native

__all__ = [
    "Action",
    "Analysis",
    "Assembly",
    "Completion",
    "CompletionKind",
    "Diagnostic",
    "Edit",
    "Fix",
    "Label",
    "Mnemonic",
    "ObjectError",
    "Related",
    "Span",
    "Statement",
    "StatementKind",
    "Token",
    "TokenKind",
    "actions",
    "analyze",
    "apply_edits",
    "assemble",
    "category_name",
    "check",
    "complete",
    "definition",
    "disassemble",
    "disassemble_lines",
    "format",
    "hover",
    "label_name_valid",
    "library_path",
    "list_word",
    "mnemonics",
    "mode_name",
    "references",
    "rename",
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


@dataclass(frozen=True)
class Span:
    """The bytes ``offset`` to ``end_offset`` of the UTF-8 source."""

    offset: int
    end_offset: int


@dataclass(frozen=True)
class Edit:
    """Replace the bytes ``offset`` to ``end_offset`` of the UTF-8 source with ``text``."""

    offset: int
    end_offset: int
    text: str


class CompletionKind(enum.IntEnum):
    """What a completion offers."""

    MNEMONIC = 0
    KEYWORD = 1  # set and .set
    MODE = 2  # a mode suffix
    LABEL = 3
    REGISTER = 4


@dataclass(frozen=True)
class Completion:
    """Something that may be typed: ``label`` is the text, ``detail`` a few
    words about it, ``documentation`` more in Markdown; ``edit`` puts the
    label in place of the word typed so far."""

    label: str
    kind: CompletionKind
    detail: str
    documentation: str
    edit: Edit


@dataclass(frozen=True)
class Action:
    """A code action of a diagnostic: its ``edits`` applied do what ``title``
    says. ``code`` is the diagnostic's code. A ``safe`` action keeps the
    object file and every error byte for byte and removes or rewords nothing
    written to mean something (a suppression comment, .usr made .user); the
    others change the program (replacing 0x10 with 16) or drop what was
    written (removing dropped operands). ``preferred`` marks the
    diagnostic's own fix, what was most likely meant. No action offered adds
    an error."""

    title: str
    code: str
    edits: List[Edit]
    safe: bool
    preferred: bool


def _text(data: "bytes | ctypes.Array[ctypes.c_char]") -> str:
    return str(data, "utf-8", "surrogateescape")


# ---- Arguments. Every argument of the public calls is read by these, so
# that one fault is one exception in one wording wherever it is made:
# "NAME is WHAT IS ALLOWED, not WHAT WAS GIVEN", a TypeError for a value of
# the wrong type (a bool is a flag, not a number, though Python counts it
# one), a ValueError for a wrong value of the right type. What the library
# decides (the largest indent, the categories there are) it is asked, and its
# answer is reported; these only keep out what its C types cannot carry.

_SIZE_MAX = (1 << 8 * ctypes.sizeof(c_size_t)) - 1
_UNSIGNED_MAX = (1 << 8 * ctypes.sizeof(ctypes.c_uint)) - 1
_WORD_MAX = 0xFFFFFFFF


def _integer(value: int, name: str) -> int:
    if isinstance(value, bool):
        raise TypeError(f"{name} is an int, not bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} is an int, not {type(value).__name__}") from None


def _natural(value: int, name: str) -> int:
    number = _integer(value, name)
    if number < 0:
        raise ValueError(f"{name} is 0 or more, not {number}")
    return number


def _span(offset: int, end_offset: int, names: Tuple[str, str] = ("offset", "end_offset")) -> Tuple[int, int]:
    """A range of bytes: two offsets, the end at or after the start."""
    begin, end = _natural(offset, names[0]), _natural(end_offset, names[1])
    if end < begin:
        raise ValueError(f"{names[1]} is {names[0]} ({begin}) or more, not {end}")
    return begin, end


def _fits_unsigned(number: int) -> bool:
    """Whether the library's unsigned int holds number; the library judges it then."""
    return 0 <= number <= _UNSIGNED_MAX


def _size(number: int) -> int:
    """An offset for the library, which reads one past the source's end as its end."""
    return min(number, _SIZE_MAX)


def _offset(value: int, what: str = "offset") -> int:
    return _size(_natural(value, what))


def _word(value: int, what: str) -> int:
    number = _integer(value, what)
    if not 0 <= number <= _WORD_MAX:
        raise ValueError(f"{what} is 0 to 0xFFFFFFFF, not {number}")
    return number


def _bytes(data: Data, requirement: str) -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"{requirement}, not {type(data).__name__}")


def _source_bytes(source: Source, name: str = "source") -> bytes:
    if not isinstance(source, str):
        return _bytes(source, f"{name} is str or bytes")
    try:
        return source.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError as error:
        raise ValueError(f"{name}[{error.start}] is a character or a byte that 'surrogateescape' decoded "
                         f"(U+DC80 to U+DCFF), not {source[error.start]!r}") from None


def _path_bytes(path: PathName) -> bytes:
    try:
        name = os.fsencode(path)
    except TypeError:
        raise TypeError(f"path is str, bytes or os.PathLike, not {type(path).__name__}") from None
    if b"\0" in name:
        raise ValueError(f"path is a name without a null byte, not {path!r}")
    return name


_CASES = {"keep": _native.CASE_KEEP, "upper": _native.CASE_UPPER, "lower": _native.CASE_LOWER}


def _case(value: str, name: str) -> int:
    if not isinstance(value, str):
        raise TypeError(f"{name} is a str, not {type(value).__name__}")
    if value not in _CASES:
        raise ValueError(f"{name} is 'keep', 'upper' or 'lower', not {value!r}")
    return _CASES[value]


def _character_around(data: bytes, at: int) -> Optional[Tuple[int, int]]:
    """The bytes start to end of the well-formed UTF-8 character that byte
    offset at falls inside, or None when at lies between characters (bytes
    that form no character are each one, as 'surrogateescape' decodes them)."""
    for start in range(at - 1, max(at - 4, -1), -1):
        lead = data[start]
        if lead & 0xC0 == 0x80:
            continue  # a byte that continues a character
        length = 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 1
        try:
            data[start:start + length].decode("utf-8")
        except UnicodeDecodeError:
            return None
        return (start, start + length) if start + length > at else None
    return None


def _edit_places(data: bytes, edits: List[Edit]) -> List[Tuple[int, int, bytes]]:
    """(offset, end_offset, text) of each edit, in source order: each within
    the source, between its characters, and apart from the others."""
    places = []
    for index, edit in enumerate(edits):
        name = f"edits[{index}]"
        try:
            offset, end_offset, text = edit.offset, edit.end_offset, edit.text
        except AttributeError:
            raise TypeError(f"{name} is an Edit, not {type(edit).__name__}") from None
        begin, end = _span(offset, end_offset, (f"{name}.offset", f"{name}.end_offset"))
        if end > len(data):
            raise ValueError(f"{name}.end_offset is {begin} to {len(data)} (the source's end), not {end}")
        for at, field in ((begin, "offset"), (end, "end_offset")):
            inside = _character_around(data, at)
            if inside:
                character = _text(data[inside[0]:inside[1]])
                raise ValueError(f"{name}.{field} is {inside[0]} or {inside[1]}, the ends of the character "
                                 f"{character!r}, not {at}")
        places.append((begin, end, _source_bytes(text, f"{name}.text"), name))
    places.sort(key=lambda place: place[:2])
    for before, after in zip(places, places[1:]):
        if after[0] < before[1]:
            raise ValueError(f"{after[3]}.offset is {before[1]} or more (the end of {before[3]}), not {after[0]}")
    return [place[:3] for place in places]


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
    image = _bytes(data, "data is bytes")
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


def disassemble_lines(data: Data, path: PathName = "input.hobj") -> Iterator[str]:
    """The listing of ``disassemble(data, path)``, a line at a time, for
    listings too large to hold: each line without its line feed, as
    ``str.splitlines()`` gives them (but split at line feeds alone, so a
    carriage return in ``path`` stays in its heading line);
    ``"\\n".join(lines) + "\\n"`` is the listing. However long the
    listing, only a few blocks of it (of 1 MiB at most) are held at once.

    Raises what ``disassemble`` raises for the same arguments, at the call,
    before a line is asked for. The iterator closed (``close()``) or dropped
    before its end stops the listing: a ``for`` loop over the call drops it
    at a ``break`` or an exception.

    >>> program = hoxen.assemble("ADD %r5, %r7\\n")
    >>> for line in hoxen.disassemble_lines(program.object, "demo.hobj"):
    ...     print(line)
    ; HoxenOS Disassembly of demo.hobj
    ; Version: 1, 1 instructions, 0 ext slots
    <BLANKLINE>
    0000: [0x20010507] ADD %r5, %r7
    """
    image = _bytes(data, "data is bytes")
    lines = _listing_lines(image, _path_bytes(path))
    next(lines)  # the listing begins: an object file error is raised now
    return lines


# How many blocks the listing may run ahead of the lines taken from it.
_BLOCKS_AHEAD = 2


def _listing_lines(image: bytes, name: bytes) -> Iterator[str]:
    """Yields once when the first block or the call's failure is in, then the lines.

    A ctypes callback cannot yield to the loop that takes the lines, and the
    listing cannot be resumed where one call left it. So the call runs on a
    thread of its own and its callback decodes each block into a queue of
    _BLOCKS_AHEAD blocks, waiting while the queue is full: however long the
    listing, a few blocks and the lines of one are held, never the whole.
    The formatting runs without the interpreter's lock, beside the splitting
    into lines here. The call's status comes last in the queue. When the
    lines are left early (a break, an exception, close(), the generator
    dropped) the callback's next return stops the call, and the queue is
    emptied until its status comes, so that the thread ends before this does.
    """
    blocks: "queue.Queue[Union[str, int]]" = queue.Queue(maxsize=_BLOCKS_AHEAD)
    leaving = threading.Event()
    failures: List[BaseException] = []
    # A path of over a block's size may split its heading inside a character.
    decode = codecs.getincrementaldecoder("utf-8")("surrogateescape").decode

    def take(_context, block, length):
        try:
            blocks.put(decode((ctypes.c_char * length).from_address(block)))
        except BaseException as error:  # pylint: disable=broad-except; nothing may leave a callback
            failures.append(error)
            return 1
        return 1 if leaving.is_set() else 0

    callback = _native.BlockFunction(take)
    worker = threading.Thread(target=lambda: blocks.put(_lib.hoxen_disassemble_each(image, len(image), name,
                                                                                      callback, None)),
                              name="hoxen.disassemble_lines", daemon=True)
    worker.start()
    item = blocks.get()
    try:
        if isinstance(item, int):
            _check_status(item)
        yield ""
        pending = ""
        while not isinstance(item, int):
            lines = item.split("\n")
            lines[0] = pending + lines[0]
            # Empty after the block's last line feed; where a long path splits the heading, its first part.
            pending = lines.pop()
            yield from lines
            item = blocks.get()
        if failures:
            raise failures[0]
        _check_status(item)
    finally:
        leaving.set()
        # At the interpreter's exit the thread may never run again: nothing to wait for.
        while not isinstance(item, int) and not sys.is_finalizing():
            item = blocks.get()
        if isinstance(item, int):
            worker.join()


def mnemonics() -> List[Mnemonic]:
    """The rows of the assembler's opcode table, in table order.

    >>> [(m.name, m.family, m.variant, m.category) for m in hoxen.mnemonics()[:2]]
    [('STORE_EPH', 0, 0, 0), ('STORE_EPH_TRAIT', 0, 1, 0)]
    """
    rows = (_lib.hoxen_mnemonic(index).contents for index in range(_lib.hoxen_mnemonic_count()))
    return [Mnemonic(row.name.decode("ascii"), row.family, row.variant, row.category, bool(row.listable))
            for row in rows]


def _service(source: Source, ask: Callable):
    """Checks source and asks one language service of the check: ask(handle)."""
    return _with_assembly(_lib.hoxen_check, source, "input.hasm", lambda handle, _: ask(handle))


def _edit(record: _native.EditRecord) -> Edit:
    return Edit(record.offset, record.end_offset, _text(record.text))


def _items(answer, convert: Callable) -> list:
    return [convert(answer.items[index]) for index in range(answer.count)]


def _ask(call: Callable, free: Callable, answer_type: type, read: Callable, handle, *arguments):
    """Calls a service that answers through its last argument; reads the
    answer (None for a null one) and frees it."""
    answer = ctypes.POINTER(answer_type)()
    _check_status(call(handle, *arguments, byref(answer)))
    try:
        return read(answer.contents) if answer else None
    finally:
        free(answer)


def hover(source: Source, offset: int) -> Optional[str]:
    """The Markdown text an editor shows over the token at byte ``offset``
    (or the one that ends right there): what it is, what its word holds, a
    value cut to 8 bits, the listing lines of its statement. None over
    blanks and comments.

    >>> print(hoxen.hover("ADD %r300, 1\\n", 5).splitlines()[0])
    register 44 (`%r300` is cut to its low 8 bits)
    """
    at = _offset(offset)
    return _service(source, lambda handle: _ask(_lib.hoxen_hover, _lib.hoxen_hover_info_free, _native.HoverRecord,
                                                lambda answer: _text(answer.markdown), handle, at))


def _spans(answer) -> List[Span]:
    return _items(answer, lambda record: Span(record.offset, record.end_offset))


def definition(source: Source, offset: int) -> Optional[Span]:
    """Where the label defined or named at byte ``offset`` is first defined,
    or None.

    >>> hoxen.definition("loop: NOP\\nJMP @loop\\n", 15)
    Span(offset=0, end_offset=4)
    """
    at = _offset(offset)
    found = _service(source, lambda handle: _ask(_lib.hoxen_definition, _lib.hoxen_span_list_free, _native.SpanList,
                                                 _spans, handle, at))
    return found[0] if found else None


def references(source: Source, offset: int, include_declaration: bool = True) -> List[Span]:
    """Every place of the label defined or named at byte ``offset``, in
    source order, the names without their @: its definitions (unless
    ``include_declaration`` is false) and every reference that reaches it.

    >>> hoxen.references("loop: NOP\\nJMP @loop\\n", 0)
    [Span(offset=0, end_offset=4), Span(offset=15, end_offset=19)]
    """
    at = _offset(offset)
    return _service(source, lambda handle: _ask(_lib.hoxen_references, _lib.hoxen_span_list_free, _native.SpanList,
                                                _spans, handle, at, 1 if include_declaration else 0))


def rename(source: Source, offset: int, new_name: Source) -> List[Edit]:
    """The edits that rename the label defined or named at byte ``offset``.

    Raises ValueError with the reason when there are none: no label there,
    or ``new_name`` is no label name, is over 63 bytes, or is another
    label's.

    >>> hoxen.apply_edits("loop: NOP\\nJMP @loop\\n", hoxen.rename("loop: NOP\\nJMP @loop\\n", 0, "again"))
    'again: NOP\\nJMP @again\\n'
    """
    at = _offset(offset)
    name = _source_bytes(new_name, "new_name")

    def edits_or_reason(answer) -> List[Edit]:
        if answer.status != _native.RENAME_OK:
            raise ValueError(_text(answer.reason))
        return _items(answer, _edit)

    return _service(source, lambda handle: _ask(_lib.hoxen_rename, _lib.hoxen_rename_result_free, _native.RenameRecord,
                                                edits_or_reason, handle, at, name, len(name)))


def _completion(record: _native.CompletionRecord) -> Completion:
    return Completion(_text(record.label), CompletionKind(record.kind), _text(record.detail),
                      _text(record.documentation), _edit(record.edit))


def complete(source: Source, offset: int) -> List[Completion]:
    """What may be typed at byte ``offset``, by what the text before allows:
    mnemonics and set where a statement starts, mode suffixes after a
    mnemonic's dot, registers after %, labels after @.

    >>> [c.label for c in hoxen.complete("loop: NOP\\nJMP @", 15)]
    ['loop']
    """
    at = _offset(offset)
    return _service(source, lambda handle: _ask(_lib.hoxen_complete, _lib.hoxen_completion_list_free,
                                                _native.CompletionList, lambda answer: _items(answer, _completion),
                                                handle, at))


def _action(record: _native.ActionRecord) -> Action:
    edits = [_edit(record.edits[index]) for index in range(record.edit_count)]
    return Action(_text(record.title), record.code.decode("ascii"), edits, bool(record.safe), bool(record.preferred))


def actions(source: Source, offset: int, end_offset: int) -> List[Action]:
    """The code actions of the diagnostics that touch the bytes ``offset``
    to ``end_offset`` (an empty range at a token's end touches it); an
    ``end_offset`` before ``offset`` is a ValueError.

    >>> [(a.title, a.safe) for a in hoxen.actions("ADD %r1, 0x10\\n", 9, 9)]
    [("Replace '0x10' with '16'", False), ('Disable not-a-number on this line', True)]
    """
    begin, end = map(_size, _span(offset, end_offset))
    return _service(source, lambda handle: _ask(_lib.hoxen_actions, _lib.hoxen_action_list_free, _native.ActionList,
                                                lambda answer: _items(answer, _action), handle, begin, end))


def apply_edits(source: Source, edits: List[Edit]) -> Source:
    """``source`` with ``edits`` applied, of the same type as ``source``.

    Offsets are byte offsets of the UTF-8 source, as every answer gives
    them. Each edit lies within the source and begins and ends between its
    characters, and no two overlap (they may touch); else ValueError says
    which edit and where it may go.

    >>> hoxen.apply_edits("ADD %r1, 0x10\\n", [hoxen.Edit(9, 13, "16")])
    'ADD %r1, 16\\n'
    >>> hoxen.apply_edits("\u00e9", [hoxen.Edit(1, 1, "x")])
    Traceback (most recent call last):
        ...
    ValueError: edits[0].offset is 0 or 2, the ends of the character '\u00e9', not 1
    """
    data = _source_bytes(source)
    pieces, at = [], 0
    for offset, end_offset, text in _edit_places(data, edits):
        pieces += [data[at:offset], text]
        at = end_offset
    edited = b"".join(pieces) + data[at:]
    if isinstance(source, str):
        return _text(edited)
    return type(source)(edited) if isinstance(source, bytearray) else edited


def format(source: Source, *, indent: int = 8, comment_column: int = 32, mnemonic_case: str = "keep",
           suffix_case: str = "keep") -> Source:  # pylint: disable=redefined-builtin
    """``source`` laid out as hoxen-format(1) lays it out, of the same type
    as ``source``: the same object file, the same diagnostics on the same
    lines, every comment kept.

    ``indent`` is the blanks before a statement, ``comment_column`` the
    least column (from 0) of an end-of-line comment; ``mnemonic_case`` and
    ``suffix_case`` ("keep", "upper" or "lower") the case of the mnemonics of
    the opcode table and set, and of the mode suffixes kernel, system and
    user. An indent or comment column the library refuses (one above 200,
    HOXEN_FORMAT_COLUMN_MAX) is a ValueError.

    >>> hoxen.format("loop: ADD %r1,%r2 ; sum\\n")
    'loop:   ADD %r1, %r2            ; sum\\n'
    >>> hoxen.format(b"  nop\\n", indent=4, mnemonic_case="upper")
    b'    NOP\\n'
    """
    options = _native.FormatOptionsRecord()
    _lib.hoxen_format_defaults(byref(options))
    columns = _integer(indent, "indent"), _integer(comment_column, "comment_column")
    options.mnemonic_case = _case(mnemonic_case, "mnemonic_case")
    options.suffix_case = _case(suffix_case, "suffix_case")
    data = _source_bytes(source)
    handle = _native.FormattedHandle()
    # The library judges the columns; one its unsigned int cannot hold it would refuse as well.
    status = _native.ERROR_ARGUMENT
    if all(map(_fits_unsigned, columns)):
        options.indent, options.comment_column = columns
        status = _lib.hoxen_format(data, len(data), byref(options), byref(handle))
    if status == _native.ERROR_ARGUMENT:
        raise ValueError(f"indent and comment_column are 0 to {_native.FORMAT_COLUMN_MAX} each, "
                         f"not {columns[0]} and {columns[1]}")
    _check_status(status)
    try:
        length = c_size_t()
        text = ctypes.string_at(_lib.hoxen_formatted_text(handle, byref(length)), length.value)
    finally:
        _lib.hoxen_formatted_free(handle)
    if isinstance(source, str):
        return _text(text)
    return type(source)(text) if isinstance(source, bytearray) else text


def _table_name(call: Callable, value: int, what: str) -> str:
    number = _integer(value, what)
    name = call(number) if _fits_unsigned(number) else None
    if name is None:
        last = next(known for known in itertools.count() if call(known + 1) is None)
        raise ValueError(f"{what} is 0 to {last}, not {number}")
    return name.decode("ascii")


def category_name(category: int) -> str:
    """The name of a category, "MEM" for 0 to "EXT2" for 7.

    >>> hoxen.category_name(5)
    'APP'
    """
    return _table_name(_lib.hoxen_category_name, category, "category")


def mode_name(mode: int) -> str:
    """The name of a mode, "user", "kernel", "system" or "reserved" for 0 to 3.

    >>> hoxen.mode_name(1)
    'kernel'
    """
    return _table_name(_lib.hoxen_mode_name, mode, "mode")


def label_name_valid(name: Source) -> bool:
    """Whether ``name`` defines a label that ``@name`` reaches as one token:
    1 to 63 bytes, none of them white space, a comma, a colon, a semicolon
    or a zero.

    >>> hoxen.label_name_valid("loop"), hoxen.label_name_valid("my loop")
    (True, False)
    """
    data = _source_bytes(name, "name")
    return bool(_lib.hoxen_label_name_valid(data, len(data)))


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
