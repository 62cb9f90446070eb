#!/usr/bin/env python3
"""Checks the programs' outputs on the benchmark inputs, then times them.

Usage: measure.py BIN_DIR INPUT_DIR WORK_DIR CHECKSUMS

Every process is started from INPUT_DIR with its standard output sent to
/dev/null (the same sink for every program) by the small launcher
spawn_timed, which times it as a whole from fork to exit and takes its peak
resident memory from the kernel's rusage record of that one child. The programs of one comparison are run in alternation, so
that both see the same state of the machine; the median of the runs is
quoted, and each ratio is the ratio of two medians of the same run.
"""
import hashlib
import os
import statistics
import subprocess
import sys

RUNS = int(os.environ.get("BENCH_RUNS", "15"))
SLOW_RUNS = int(os.environ.get("BENCH_SLOW_RUNS", "3"))  # for objdump, about 10 s a run
BIG_WORDS = 4_194_304


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_checksums(path):
    sums = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                digest, name = line.split()
                sums[name] = digest
    return sums


SPAWN_TIMED = None  # bin_dir/spawn_timed, set in main
WORK = None


def run_once(argv, cwd, stdout_path=os.devnull, statuses=(0,)):
    """Wall time in seconds and peak resident memory in KiB of one process
    that must end with one of statuses."""
    result = os.path.join(WORK, "spawn_timed.out")
    with open(stdout_path, "wb") as sink:
        child = subprocess.run([SPAWN_TIMED, result] + argv, cwd=cwd, stdout=sink, stderr=subprocess.PIPE)
    if child.returncode != 0:
        sys.exit(f"FAILED to run: {' '.join(argv)}\n{child.stderr.decode(errors='replace')}")
    with open(result) as f:
        seconds, peak, status = f.read().split()
    if int(status) not in statuses:
        sys.exit(f"FAILED ({status}): {' '.join(argv)}\n{child.stderr.decode(errors='replace')}")
    return float(seconds), int(peak)


def check(bin_dir, inputs, work, sums):
    """A fast wrong answer never counts: every output is compared first."""
    failures = []

    def expect(name, path, shown=None):
        got = sha256(path)
        ok = got == sums.get(name)
        shown = shown or name
        print(f"  {'ok  ' if ok else 'FAIL'} {shown:34} {got}")
        if not ok:
            failures.append(shown)

    for name in ("compact.hasm", "spread.hasm", "clean.hasm", "x86.s", "big.hobj"):
        expect(name, os.path.join(inputs, name))
    report = os.path.join(work, "clean.report")
    run_once([os.path.join(bin_dir, "hoxen-check"), "clean.hasm"], inputs, report)
    silent = os.path.getsize(report) == 0
    print(f"  {'ok  ' if silent else 'FAIL'} {'hoxen-check clean.hasm says nothing':34}")
    if not silent:
        failures.append("hoxen-check clean.hasm")
    for source in ("compact", "spread"):
        out = os.path.join(work, f"{source}.hobj")
        run_once([os.path.join(bin_dir, "assembler"), f"{source}.hasm", "-o", out], inputs)
        expect("expected.hobj", out, f"assembler {source}.hasm = expected.hobj")
    # The formatted program must assemble to the same object file.
    formatted = os.path.join(work, "formatted.hasm")
    run_once([os.path.join(bin_dir, "hoxen-format"), "compact.hasm"], inputs, formatted)
    out = os.path.join(work, "formatted.hobj")
    run_once([os.path.join(bin_dir, "assembler"), formatted, "-o", out], inputs)
    expect("expected.hobj", out, "formatted compact.hasm = expected.hobj")
    api = os.path.join(bin_dir, "api_bench")
    out = os.path.join(work, "api.hobj")
    run_once([api, "assemble", "compact.hasm"], inputs, out)
    expect("expected.hobj", out, "C API assemble compact.hasm = expected.hobj")
    for argv, shown in (([os.path.join(bin_dir, "disassembler"), "big.hobj"], "disassembler big.hobj"),
                        ([api, "list", "big.hobj"], "C API list big.hobj"),
                        ([api, "each", "big.hobj"], "C API each big.hobj")):
        listing = os.path.join(work, "big.lst")
        run_once(argv, inputs, listing)
        expect("expected.lst", listing, f"{shown} = expected.lst")
        os.remove(listing)
    if failures:
        sys.exit(f"wrong output for {', '.join(failures)}: nothing is timed")


def compare(label, commands, inputs, runs, statuses=(0,)):
    """Runs the commands in alternation; returns name -> (median s, peak KiB)."""
    for _, argv in commands:  # one untimed run each, to fill the page cache
        run_once(argv, inputs, statuses=statuses)
    times = {name: [] for name, _ in commands}
    peaks = {name: 0 for name, _ in commands}
    for _ in range(runs):
        for name, argv in commands:
            elapsed, peak = run_once(argv, inputs, statuses=statuses)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
    result = {name: (statistics.median(times[name]), peaks[name]) for name, _ in commands}
    print(f"\n{label} ({runs} runs each, median)")
    for name, _ in commands:
        median, peak = result[name]
        spread = f"{min(times[name]) * 1000:.1f}-{max(times[name]) * 1000:.1f}"
        print(f"  {name:38} {median * 1000:9.1f} ms  (range {spread:>15} ms)  peak {peak / 1024:7.1f} MiB")
    return result


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bin_dir, inputs, work, checksums = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(work, exist_ok=True)
    global SPAWN_TIMED, WORK
    SPAWN_TIMED, WORK = os.path.join(bin_dir, "spawn_timed"), work
    print("Checking outputs against", checksums)
    check(bin_dir, inputs, work, read_checksums(checksums))

    assembler = os.path.join(bin_dir, "assembler")
    disassembler = os.path.join(bin_dir, "disassembler")
    asm = compare("Assembling", [
        ("assembler compact.hasm (65536 words)", [assembler, "compact.hasm", "-o", os.path.join(work, "compact.hobj")]),
        ("assembler spread.hasm (1M lines)", [assembler, "spread.hasm", "-o", os.path.join(work, "spread.hobj")]),
        ("as x86.s", ["as", "x86.s", "-o", os.path.join(work, "x86.o")]),
    ], inputs, RUNS)
    lst = compare("Listing big.hobj (4,194,304 words)", [
        ("disassembler big.hobj", [disassembler, "big.hobj"]),
        ("xxd big.hobj", ["xxd", "big.hobj"]),
    ], inputs, RUNS)
    obj = compare("Listing big.hobj against objdump", [
        ("disassembler big.hobj", [disassembler, "big.hobj"]),
        ("objdump -D -b binary -m i386 big.hobj", ["objdump", "-D", "-b", "binary", "-m", "i386", "big.hobj"]),
    ], inputs, SLOW_RUNS)

    api = os.path.join(bin_dir, "api_bench")
    lib_asm = compare("Assembling through the library", [
        ("assembler compact.hasm", [assembler, "compact.hasm", "-o", os.path.join(work, "compact.hobj")]),
        ("C API assemble compact.hasm", [api, "assemble", "compact.hasm"]),
    ], inputs, RUNS)
    # hoxen-check ends with 1 on compact.hasm, which raises 56,082 warnings.
    lib_check = compare("Checking against assembling", [
        ("assembler compact.hasm", [assembler, "compact.hasm", "-o", os.path.join(work, "compact.hobj")]),
        ("hoxen-check compact.hasm", [os.path.join(bin_dir, "hoxen-check"), "compact.hasm"]),
        ("assembler clean.hasm", [assembler, "clean.hasm", "-o", os.path.join(work, "clean.hobj")]),
        ("hoxen-check clean.hasm", [os.path.join(bin_dir, "hoxen-check"), "clean.hasm"]),
    ], inputs, RUNS, statuses=(0, 1))
    check_program = os.path.join(bin_dir, "hoxen-check")
    formats = compare("hoxen-check's report formats", [
        ("hoxen-check --format=gcc compact.hasm", [check_program, "--format=gcc", "compact.hasm"]),
        ("hoxen-check --format=json compact.hasm", [check_program, "--format=json", "compact.hasm"]),
    ], inputs, RUNS, statuses=(1,))
    # The formatted text goes to /dev/null, as every program's output does.
    formatting = compare("Formatting against assembling", [
        ("assembler compact.hasm", [assembler, "compact.hasm", "-o", os.path.join(work, "compact.hobj")]),
        ("hoxen-format compact.hasm", [os.path.join(bin_dir, "hoxen-format"), "compact.hasm"]),
    ], inputs, RUNS)
    lib_list = compare("Listing through the library", [
        ("disassembler big.hobj", [disassembler, "big.hobj"]),
        ("C API list big.hobj", [api, "list", "big.hobj"]),
        ("C API each big.hobj", [api, "each", "big.hobj"]),
        ("C API each, fresh memory faulted in", [api, "fresh", "big.hobj"]),
    ], inputs, RUNS)

    compact, _ = asm["assembler compact.hasm (65536 words)"]
    spread, _ = asm["assembler spread.hasm (1M lines)"]
    gnu_as, _ = asm["as x86.s"]
    disas, disas_peak = lst["disassembler big.hobj"]
    xxd, _ = lst["xxd big.hobj"]
    disas_o, _ = obj["disassembler big.hobj"]
    objdump, _ = obj["objdump -D -b binary -m i386 big.hobj"]
    peak_compact = asm["assembler compact.hasm (65536 words)"][1]
    peak_spread = asm["assembler spread.hasm (1M lines)"][1]
    memory_bound = (4 * BIG_WORDS + 8 * 1024 * 1024) / 1024

    print("\nRatios (medians of the same run) and targets")
    print(f"  assembler compact / as        {compact / gnu_as:6.3f}   target <= 0.30  {verdict(compact / gnu_as <= 0.30)}")
    print(f"  assembler spread  / as        {spread / gnu_as:6.3f}   (1M lines against {gnu_as * 1000:.1f} ms)")
    print(f"  disassembler / xxd            {disas / xxd:6.3f}   target <= 0.40  {verdict(disas / xxd <= 0.40)}")
    print(f"  disassembler / objdump        {disas_o / objdump:6.3f}   target <= 0.05  {verdict(disas_o / objdump <= 0.05)}")
    print(f"  disassembler peak memory      {disas_peak / 1024:6.1f} MiB   target <= {memory_bound / 1024:.1f} MiB  "
          f"{verdict(disas_peak <= memory_bound)}")
    ratio = lib_asm["C API assemble compact.hasm"][0] / lib_asm["assembler compact.hasm"][0]
    print(f"  C API assemble / assembler    {ratio:6.3f}")
    ratio = lib_list["C API list big.hobj"][0] / lib_list["disassembler big.hobj"][0]
    print(f"  C API list / disassembler     {ratio:6.3f}   target <= 1.20  {verdict(ratio <= 1.20)}")
    ratio = lib_list["C API each big.hobj"][0] / lib_list["disassembler big.hobj"][0]
    print(f"  C API each / disassembler     {ratio:6.3f}   target <= 1.10  {verdict(ratio <= 1.10)}")
    # The listing handed back whole costs at least its formatting and its memory's first touch.
    ratio = lib_list["C API list big.hobj"][0] / lib_list["C API each, fresh memory faulted in"][0]
    print(f"  C API list / its floor        {ratio:6.3f}")
    for program in ("clean", "compact"):
        ratio = lib_check[f"hoxen-check {program}.hasm"][0] / lib_check[f"assembler {program}.hasm"][0]
        print(f"  hoxen-check / assembler, {program:8} {ratio:5.3f}   target <= 1.50  {verdict(ratio <= 1.50)}")
    ratio = formatting["hoxen-format compact.hasm"][0] / formatting["assembler compact.hasm"][0]
    print(f"  hoxen-format / assembler      {ratio:6.3f}   target <= 1.50  {verdict(ratio <= 1.50)}")
    # The JSON report is written as it is made, as the gcc lines are: its 56,082
    # elements (11 MiB) must not add to the peak.
    gcc_peak = formats["hoxen-check --format=gcc compact.hasm"][1]
    json_peak = formats["hoxen-check --format=json compact.hasm"][1]
    print(f"  hoxen-check peak, json/gcc   {json_peak / 1024:5.1f} / {gcc_peak / 1024:.1f} MiB   "
          f"target: equal within 256 KiB  {verdict(abs(json_peak - gcc_peak) <= 256)}")
    # Flat: the same peak up to page-granular noise in what the kernel counts.
    flat = abs(peak_spread - peak_compact) <= 256
    print(f"  assembler peak, spread/compact {peak_spread / 1024:5.1f} / {peak_compact / 1024:.1f} MiB   "
          f"target: equal within 256 KiB  {verdict(flat)}")


if __name__ == "__main__":
    main()
