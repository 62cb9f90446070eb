#!/usr/bin/env python3
"""Writes the benchmark inputs, and with --expected the outputs they must give.

Inputs (deterministic; the same bytes on every run):
  compact.hasm   the largest program the assembler takes, 65536 words: every
                 mnemonic of the table in turn, mode suffixes in every case,
                 labels with forward and backward references, set statements,
                 comments and blank lines
  spread.hasm    the same statements over 1,000,000 lines, with comment lines,
                 blank lines and labels that nothing refers to between them
  clean.hasm     a program of 65536 words in which the checker must find
                 nothing: listable mnemonics with kernel, system and user
                 suffixes, registers 0 to 255, numbers -128 to 255, labels
                 defined once within the first 255 words, set with a
                 register and a 32-bit decimal, comments and blank lines
  x86.s          a GNU as source with as many instruction lines as
                 compact.hasm has statements, with labels and jumps
  big.hobj       an object file of 4,194,304 code words (16 MiB): named
                 words, LDI forms and words that no table row names

Expected outputs (--expected), computed here from the documented word layout,
opcode tables and listing format, never from what the programs print:
  expected.hobj  the object file both sources must assemble to
  expected.lst   the listing of big.hobj

Usage: gen_inputs.py OUTDIR [--expected]
"""
import os
import struct
import sys

CODE_WORDS = 65536
SPREAD_LINES = 1_000_000
BIG_WORDS = 4_194_304

# The rows of both opcode tables as documented: per family its category and
# its (variant, name) rows; "a" marks rows that only the assembler holds, "d"
# rows that only the disassembler holds.
TABLE = """
0 0 0:STORE_EPH 1:STORE_EPH_TRAIT 2:STORE_EPH_FAST
1 0 0:STORE_PER 1:STORE_PER_SYNC 2:STORE_PER_TRAIT 3:STORE_PER_SEALED
2 0 0:LOAD 1:LOAD_TRAIT 2:LOAD_RESONANT 3:LOAD_BULK
3 0 0:FREE 1:FREE_CASCADE 2:FREE_SEALED
4 0 0:REGION_NEW 1:REGION_NEW_TRAIT 2:REGION_CLONE
5 0 0:REGION_RESIZE 1:REGION_SHRINK 2:REGION_FILL_ASC 3:REGION_FILL_NOISE 4:REGION_FILL_CONST
6 0 0:MEMCOPY 1:MEMCOPY_TRAIT
7 0 0:MEM_CHECK 1:MEM_SEAL
8 1 0:ADD 1:ADD_F 2:ADD_SAT
9 1 0:SUB 1:SUB_F
10 1 0:MUL 1:MUL_F
11 1 0:DIV 1:DIV_F 2:MOD
12 1 0:AND 1:OR 2:XOR 3:NOT 4:SHL 5:SHR
13 1 0:CMP_EQ 1:CMP_LT 2:CMP_GT 3:CMP_NEQ
14 1 0:NEURAL_ENERGY 1:RESONANCE_SCORE 2:STABILITY_SCORE
15 1 0:ITOF 1:FTOI
16 2 0:JMP 1:JMP_REL
17 2 0:BEQ 1:BNE 2:BLT 3:BGT
18 2 0:CALL 1:RET
19 2 0:YIELD 1:YIELD_IF:d
20 2 0:HALT 1:HALT_ERR
21 2 0:NOP 1:NOP_TRACE 2:LDI:d
22 2 0:LOOP 1:LOOP_TRAIT:d
23 2 0:TRAP 1:TRAP_RET
24 3 0:MSG_SEND 1:MSG_SEND_TRAIT 2:MSG_BROADCAST
25 3 0:MSG_RECV 1:MSG_RECV_WAIT 2:MSG_PEEK
26 3 0:CHAN_OPEN 1:CHAN_CLOSE
27 3 0:SIG_RAISE 1:SIG_WAIT
30 3 0:MUTEX_LOCK 1:MUTEX_UNLOCK
31 3 0:AGENT_BIND 1:AGENT_QUERY
32 4 0:HVM_NEW
33 4 0:HVM_KILL
34 4 0:SCHED_RR 1:SCHED_PRIORITY
35 4 0:HAL_CALL 1:HAL_QUERY
36 4 0:ENV_GET 1:ENV_SET 2:ENV_ARCH
37 4 0:SUB_QUERY 1:SUB_TUNE
38 4 0:TRAIT_DEFINE 1:TRAIT_QUERY
39 4 0:LINEAGE_QUERY 1:LINEAGE_BIND
40 4 0:TIMER_GET 1:TIMER_SET 2:TIMER_SLEEP
41 4 0:LOG_INFO 1:LOG_WARN 2:LOG_ERR 3:LOG_TRACE
42 4 0:BOOT_QUERY
43 4 0:PANIC
44 4 0:DBG_BREAK 1:DBG_DUMP 2:DBG_TRACE_ON 3:DBG_TRACE_OFF
45 4 2:PRIV_CHECK
46 4 0:HANDLE_ALLOC 1:HANDLE_FREE 2:HANDLE_TYPE
48 5 0:PRINT_INT 1:PRINT_STR 2:PRINT_HEX 3:PRINT_FLOAT 4:PRINT_NEWLINE
49 5 0:INPUT_INT
50 5 0:FILE_OPEN:a 1:FILE_READ:a 2:FILE_WRITE:a 3:FILE_CLOSE:a
54 5 0:RAND_INT 2:RAND_SEED
56 5 0:MATH_SQRT 5:MATH_ABS
61 5 0:META_ISA_VER
"""


def read_table():
    assembler_rows = []  # (name, family, variant, category)
    disas_names = {}  # (family, variant) -> name
    for line in TABLE.strip().splitlines():
        family, category, *rows = line.split()
        for row in rows:
            variant, name, *only = row.split(":")
            pair = (int(family), int(variant))
            if only != ["d"]:
                assembler_rows.append((name, pair[0], pair[1], int(category)))
            if only != ["a"]:
                disas_names[pair] = name
    assert len(assembler_rows) == 128 and len(disas_names) == 127
    return assembler_rows, disas_names


MNEMONICS, DISAS_NAMES = read_table()
MODE_NAMES = ["user", "kernel", "system", "reserved"]
CATEGORY_NAMES = ["MEM", "CMP", "CTL", "IPC", "SYS", "APP", "EXT", "EXT2"]


def pack(family, variant, mode, category, op_a, op_b):
    return ((family << 26) | (variant << 21) | (mode << 19) | (category << 16) | ((op_a & 0xFF) << 8) | (op_b & 0xFF)) & 0xFFFFFFFF


class Lcg:
    """A 64-bit linear congruential generator: the same numbers everywhere."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return self.state >> 32


# ---- The assembly program --------------------------------------------------

# Suffixes in every case; the value is the mode it selects (anything but
# kernel and system, in any case, selects user).
SUFFIXES = [("", 0), (".kernel", 1), (".SYSTEM", 2), (".user", 0), (".Kernel", 1), (".system", 2),
            (".USER", 0), (".KERNEL", 1), (".sYsTeM", 2), (".reserved", 0), (".", 0), (".kErNeL", 1)]
LABELS = 128          # labels the statements refer to, one every 512 words
SPREAD_LABELS = 128   # labels that only the spread source defines
LABEL_SPACING = CODE_WORDS // LABELS


def name_case(name, i):
    """The mnemonic as written: upper, lower or mixed case, in turn."""
    kind = i % 3
    if kind == 0:
        return name
    if kind == 1:
        return name.lower()
    return name[0] + name[1:].lower()


def operand(i, which, label_index, labels):
    """One operand token and its 8-bit value; labels maps a label number to its address."""
    kind = (i * 7 + which * 3) % 9
    reg = (i * 13 + which * 5) % 256
    if kind == 0:
        return f"%r{reg}", reg
    if kind == 1:
        return f"%R{reg}", reg
    if kind == 2:
        return f"%h{reg}", reg
    if kind == 3:
        return str(reg + 256 * (i % 3)), reg  # wide values are cut to 8 bits
    if kind == 4:
        return str(reg - 256), reg            # negative values in two's complement
    if kind == 5 and label_index + 1 < LABELS:  # forward reference
        n = label_index + 1
    elif kind == 6 and label_index > 0:         # backward reference
        n = label_index - 1
    elif kind in (5, 6, 7):                     # the label this block began with
        n = label_index
    else:
        return f"%H{reg}", reg
    return f"@loop_{n}", (labels[n] if labels is not None else 0) & 0xFF


def program_items(labels):
    """The program as a list of (kind, text, words) items in source order.

    kind is "label", "stmt", "comment" or "blank"; words is the list of code
    words a statement yields (computed with the label addresses given, or
    zeros while they are not yet known). Returns the items and the label
    addresses found.
    """
    items = []
    found = {}
    count = 0
    stmt = 0
    mnemonic_stmt = 0  # mnemonic statements so far: the table is walked in turn
    label_index = -1
    while count < CODE_WORDS:
        if label_index + 1 < LABELS and count >= (label_index + 1) * LABEL_SPACING:
            label_index += 1
            found[label_index] = count
            items.append(("label", f"loop_{label_index}:", []))
            if label_index % 4 == 0:
                items.append(("comment", f"; block {label_index}: every mnemonic in turn", []))
        if stmt % 40 == 7:
            items.append(("blank", "", []))
        if stmt % 23 == 11:
            items.append(("comment", f"    ; statement {stmt}", []))
        left = CODE_WORDS - count
        if stmt % 17 == 5 and left >= 3:
            reg_text, reg = operand(stmt, 0, label_index, labels)
            value = [1000, -1, 2147483647, -2147483648, 3000000000, 42, 0, 65535][stmt % 8]
            spelling = ["set", ".set", "SET", "Set.kernel", ".SET"][stmt % 5]
            text = f"{spelling} {reg_text}, {value}"
            v = value & 0xFFFFFFFF
            words = [pack(12, 2, 0, 1, reg, reg), pack(21, 2, 0, 2, reg, v & 0xFF), v]
        else:
            name, family, variant, category = MNEMONICS[mnemonic_stmt % len(MNEMONICS)]
            suffix, mode = SUFFIXES[(mnemonic_stmt // len(MNEMONICS) + stmt) % len(SUFFIXES)]
            mnemonic_stmt += 1
            a_text, a = operand(stmt, 0, label_index, labels)
            b_text, b = operand(stmt, 1, label_index, labels)
            shape = stmt % 6
            mnemonic = name_case(name, stmt) + suffix
            if shape == 0:
                text, a, b = mnemonic, 0, 0
            elif shape == 1:
                text, b = f"{mnemonic} {a_text}", 0
            elif shape == 2:
                text = f"{mnemonic} {a_text} {b_text}"
            elif shape == 3:
                text = f"{mnemonic}\t{a_text},{b_text}   ; trailing comment"
            elif shape == 4:
                text = f"{mnemonic} {a_text}, {b_text}, %r9"
            else:
                text = f"{mnemonic} {a_text}, {b_text}"
            words = [pack(family, variant, mode, category, a, b)]
        items.append(("stmt", text, words))
        count += len(words)
        stmt += 1
    return items, found


def build_program():
    _, labels = program_items(None)
    items, again = program_items(labels)
    assert again == labels
    words = [w for kind, _, ws in items if kind == "stmt" for w in ws]
    assert len(words) == CODE_WORDS
    return items, words


def compact_text(items):
    out = []
    pending_label = None
    for kind, text, _ in items:
        if kind == "label":
            pending_label = text
            continue
        if kind == "stmt" and pending_label is not None:
            # Every other label shares the line with its first statement.
            if int(pending_label[5:-1]) % 2 == 0:
                out.append(f"{pending_label} {text}")
            else:
                out.append(pending_label)
                out.append(f"        {text}")
            pending_label = None
            continue
        if pending_label is not None:
            out.append(pending_label)
            pending_label = None
        out.append(text if kind != "stmt" else f"        {text}")
    return "\n".join(out) + "\n"


def spread_text(items):
    statements = sum(1 for kind, _, _ in items if kind == "stmt")
    kept = [(kind, text) for kind, text, _ in items if kind in ("label", "stmt")]
    # Filler between statements: comment lines, blank lines and labels that
    # nothing refers to, up to exactly SPREAD_LINES lines.
    filler = SPREAD_LINES - len(kept)
    assert filler > 0
    out = []
    extra_labels = 0
    per_statement, rest = divmod(filler, statements)
    stmt = 0
    for kind, text in kept:
        if kind == "label":
            out.append(text)
            continue
        n = per_statement + (1 if stmt < rest else 0)
        for j in range(n):
            if j == 0 and stmt % (statements // SPREAD_LABELS) == 3 and extra_labels < SPREAD_LABELS:
                out.append(f"spread_{extra_labels}:")
                extra_labels += 1
            elif (stmt + j) % 5 == 0:
                out.append("")
            elif (stmt + j) % 5 == 1:
                out.append("\t   ")
            else:
                out.append(f"; filler line {j} before statement {stmt}, nothing to assemble here")
        out.append(f"    {text}")
        stmt += 1
    assert len(out) == SPREAD_LINES, len(out)
    return "\n".join(out) + "\n"


# Suffixes the checker takes as meant: kernel, system and user in any case.
CLEAN_SUFFIXES = [s for s, _ in SUFFIXES if s.lower() in ("", ".kernel", ".system", ".user")]
CLEAN_LABELS = 64  # all of them within the first 255 words


def clean_text():
    """65536 words of statements that raise no warning."""
    rows = [row for row in MNEMONICS if (row[1], row[2]) in DISAS_NAMES]
    out = []
    words = 0
    stmt = 0
    labels = 0
    while words < CODE_WORDS:
        if stmt % 3 == 0 and labels < CLEAN_LABELS:
            out.append(f"clean_{labels}:")
            labels += 1
            assert words <= 255
        if stmt % 40 == 7:
            out.append("")
        if stmt % 23 == 11:
            out.append(f"    ; statement {stmt}")
        reg = (stmt * 13) % 256
        if stmt % 17 == 5 and CODE_WORDS - words >= 3:
            value = [1000, -1, 2147483647, -2147483648, 4294967295, 42, 0, 65535][stmt % 8]
            out.append(f"    {['set', '.set', 'SET'][stmt % 3]} %r{reg}, {value}")
            words += 3
        else:
            name = name_case(rows[stmt % len(rows)][0], stmt) + CLEAN_SUFFIXES[stmt % len(CLEAN_SUFFIXES)]
            first = [f"%r{reg}", f"%R{reg}", f"%h{reg}", f"%H{reg}"][stmt % 4]
            second = [str(reg - 128), f"@clean_{stmt % CLEAN_LABELS}", f"%r{(reg * 7) % 256}", "255"][stmt % 4]
            shape = stmt % 5
            if shape == 0:
                out.append(f"    {name}")
            elif shape == 1:
                out.append(f"    {name} {first}")
            elif shape == 2:
                out.append(f"    {name}\t{first},{second}   ; trailing comment")
            else:
                out.append(f"    {name} {first}, {second}")
            words += 1
        stmt += 1
    return "\n".join(out) + "\n"


def x86_text(statement_count):
    """GNU as source: statement_count instruction lines, labels and jumps."""
    instructions = ["addl %eax, %ebx", "subl %ecx, %edx", "movl %esi, %edi", "xorl %eax, %eax",
                    "movl $1000, %ecx", "andl $255, %edx", "orl %ebx, %eax", "incl %esi",
                    "cmpl %eax, %ebx", "leal 4(%esi), %edi", "shll $3, %eax", "testl %ecx, %ecx"]
    labels = statement_count // 256 + 1
    out = ["\t.text", "\t.globl _start", "_start:"]
    for i in range(statement_count):
        if i % 256 == 0:
            out.append(f".Lloop_{i // 256}:")
        if i % 40 == 7:
            out.append("")
        if i % 23 == 11:
            out.append(f"\t# statement {i}")
        if i % 16 == 15:
            n = i // 256
            target = n + 1 if (i // 16) % 2 == 0 and n + 1 < labels else max(n - 1, 0)
            out.append(f"\tjne .Lloop_{target}")
        else:
            out.append(f"\t{instructions[i % len(instructions)]}")
    out.append(f".Lloop_{labels}:")
    return "\n".join(out) + "\n"


def object_bytes(words):
    return b"HOXENOBJ" + struct.pack("<III", 1, len(words), 0) + struct.pack(f"<{len(words)}I", *words)


# ---- The large object file and its listing ---------------------------------

NAMED_PAIRS = sorted(DISAS_NAMES)
UNNAMED_PAIRS = [(f, v) for f in range(64) for v in range(32) if (f, v) not in DISAS_NAMES]


def big_words():
    """Named words (about 60 %), LDI forms (about 15 %) and unmatched words."""
    rng = Lcg(0x486F78656E)
    words = []
    while len(words) < BIG_WORDS - 1:
        r = rng.next()
        low = rng.next()
        mode, category, ops = (low >> 16) & 3, (low >> 18) & 7, low & 0xFFFF
        choice = r % 100
        if choice < 60:
            family, variant = NAMED_PAIRS[(r >> 8) % len(NAMED_PAIRS)]
            if (family, variant) == (21, 2):
                family, variant = 21, 0
            words.append((family << 26) | (variant << 21) | (mode << 19) | (category << 16) | ops)
        elif choice < 75:
            words.append((21 << 26) | (2 << 21) | (mode << 19) | (category << 16) | ops)
            value = rng.next()
            if choice == 74:
                value = 0x80000000 if r & 256 else 0x54420000 | ops  # extremes; a marker as value word
            words.append(value)
        else:
            family, variant = UNNAMED_PAIRS[(r >> 8) % len(UNNAMED_PAIRS)]
            words.append((family << 26) | (variant << 21) | (mode << 19) | (category << 16) | ops)
    del words[BIG_WORDS - 1:]
    words.append(pack(21, 2, 1, 2, 7, 0))  # a marker word as the last word: no value word
    assert len(words) == BIG_WORDS
    return words


def listing(path_shown, words):
    """The listing of the documented format, one line per word or LDI form."""
    out = [f"; HoxenOS Disassembly of {path_shown}\n",
           f"; Version: 1, {len(words)} instructions, 0 ext slots\n\n"]
    named = {}
    for (family, variant), name in DISAS_NAMES.items():
        named[(family, variant)] = name
    suffix = ["", ".kernel", ".system", ".reserved"]
    n = len(words)
    i = 0
    append = out.append
    while i < n:
        w = words[i]
        family, variant, mode = w >> 26, (w >> 21) & 31, (w >> 19) & 3
        op_a, op_b = (w >> 8) & 255, w & 255
        head = "%04u: [0x%08X] " % (i, w)
        if family == 21 and variant == 2:
            if i + 1 < n:
                v = words[i + 1]
                signed = v - (1 << 32) if v & 0x80000000 else v
                append("%sLDI%s %%r%u, %d  ; [0x%08X]\n" % (head, suffix[mode], op_a, signed, v))
                i += 2
                continue
            append("%sLDI%s %%r%u, \n" % (head, suffix[mode], op_a))
        elif (family, variant) in named:
            append("%s%s%s %%r%u, %%r%u\n" % (head, named[(family, variant)], suffix[mode], op_a, op_b))
        else:
            append("%s??? F%02u.%u.%s.%s %%r%u, %%r%u\n" % (head, family, variant, MODE_NAMES[mode],
                                                          CATEGORY_NAMES[(w >> 16) & 7], op_a, op_b))
        i += 1
    return "".join(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("ascii"))


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    outdir = sys.argv[1]
    expected = "--expected" in sys.argv[2:]
    os.makedirs(outdir, exist_ok=True)
    items, words = build_program()
    statements = sum(1 for kind, _, _ in items if kind == "stmt")
    write(os.path.join(outdir, "compact.hasm"), compact_text(items))
    write(os.path.join(outdir, "spread.hasm"), spread_text(items))
    write(os.path.join(outdir, "clean.hasm"), clean_text())
    write(os.path.join(outdir, "x86.s"), x86_text(statements))
    big = big_words()
    write(os.path.join(outdir, "big.hobj"), object_bytes(big))
    if expected:
        write(os.path.join(outdir, "expected.hobj"), object_bytes(words))
        write(os.path.join(outdir, "expected.lst"), listing("big.hobj", big))
    print(f"{statements} statements, {len(words)} words, {len(big)} words in big.hobj")


if __name__ == "__main__":
    main()
