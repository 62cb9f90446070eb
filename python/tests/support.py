"""What the tests share: object files built by hand from the documented layout,
and sources generated from a fixed seed."""
import random
import struct

MAGIC = b"HOXENOBJ"


def object_file(words, count=None, version=1, ext_count=0, tail=b""):
    """The header (magic, version, code count, ext count), the words, then tail."""
    count = len(words) if count is None else count
    header = MAGIC + struct.pack("<III", version, count, ext_count)
    return header + struct.pack(f"<{len(words)}I", *words) + tail


def words_of(image):
    """The code words after the 20-byte header."""
    return list(struct.unpack_from(f"<{(len(image) - 20) // 4}I", image, 20))


# Pieces of generated sources: clean constructs, the quirks the checker warns
# about, and (in half the sources) what the assembler reports as errors.
LABELS = ["loop", "Loop", "end", "a" * 70]
MNEMONICS = ["NOP", "add", "ADD.kernel", "nop.SYSTEM", "HALT.user", "set", ".set", "JMP", "FILE_OPEN", "add.kernal"]
OPERANDS = ["%r1", "%R7", "%h300", "%r", "0x10", "-1", "42", "4294967296", "@loop", "@end"]
FAULTY_MNEMONICS = ["FOO", "set"]
FAULTY_OPERANDS = ["@nowhere", "@LOOP"]
ODDITIES = ["\0", "\r", "\ufeff", "é", " :", ",,"]
ENDINGS = ["\n"] * 8 + ["\r\n", ""]


def generated_line(chooser, faulty):
    """A line of a label, a statement and a comment, each there or not."""
    parts = []
    if chooser.random() < 0.3:
        parts.append(chooser.choice(LABELS) + ":")
    if chooser.random() < 0.8:
        operands = [chooser.choice(OPERANDS) for _ in range(chooser.choice([1, 2, 2, 2, 3]))]
        mnemonic = chooser.choice(MNEMONICS)
        if mnemonic.endswith("set") and len(operands) < 2:
            operands.append("7")
        if faulty and chooser.random() < 0.1:
            mnemonic, operands = chooser.choice(FAULTY_MNEMONICS), [chooser.choice(FAULTY_OPERANDS)]
        parts.append(mnemonic + " " + ", ".join(operands))
    if chooser.random() < 0.2:
        parts.append("; comment")
    line = chooser.choice([" ", "\t"]).join(parts)
    if chooser.random() < 0.05:
        at = chooser.randrange(len(line) + 1)
        line = line[:at] + chooser.choice(ODDITIES) + line[at:]
    return line + chooser.choice(ENDINGS)


def generated_sources(count, seed=20261230):
    """count sources of up to 40 lines between the definitions of loop and end."""
    chooser = random.Random(seed)
    for _ in range(count):
        faulty = chooser.random() < 0.5
        lines = chooser.randrange(1, 40)
        body = "".join(generated_line(chooser, faulty) for _ in range(lines))
        yield f"loop: {body}\nend: HALT\n".encode("utf-8")
