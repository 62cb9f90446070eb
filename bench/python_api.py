#!/usr/bin/env python3
"""Times the Python package against the programs on the benchmark inputs.

Usage: python_api.py BIN_DIR INPUT_DIR WORK_DIR CHECKSUMS

  hoxen.assemble     compact.hasm (65,536 words), read from the file and
                     assembled in memory, against `assembler compact.hasm -o ...`
  hoxen.disassemble  big.hobj (4,194,304 words), read from the file and
                     listed into one str, against `disassembler big.hobj`
  hoxen.disassemble_lines
                     big.hobj read from the file, each of its 3,647,259 lines
                     taken in a loop and none kept, against the same

The package is imported from python/ beside this folder, and finds libhoxen
as it always does (HOXEN_LIBRARY first). Both results are checked against the
committed checksums before anything is timed. A program run is timed from
fork to exit by spawn_timed, as measure.py does; a Python call is timed in
this process with perf_counter, reading its input file included. The two
alternate, one untimed run each first; each ratio is one of two medians of
the same run. BENCH_RUNS (default 15) sets the number of runs.
"""
import hashlib
import os
import pathlib
import statistics
import sys
import time

BENCH = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "python"))
sys.path.insert(0, str(BENCH))

import hoxen  # noqa: E402
import measure  # noqa: E402


def assemble_file(path):
    result = hoxen.assemble(pathlib.Path(path).read_bytes(), os.path.basename(path))
    if not result.ok:
        sys.exit(f"FAILED: hoxen.assemble({path}): {result.diagnostics[0]}")
    return result.object


def disassemble_file(path):
    return hoxen.disassemble(pathlib.Path(path).read_bytes(), os.path.basename(path))


def disassemble_lines_file(path):
    for _ in hoxen.disassemble_lines(pathlib.Path(path).read_bytes(), os.path.basename(path)):
        pass


def listing_by_lines(path):
    digest = hashlib.sha256()
    for line in hoxen.disassemble_lines(pathlib.Path(path).read_bytes(), os.path.basename(path)):
        digest.update(line.encode())
        digest.update(b"\n")
    return digest.hexdigest()


def time_call(call, argument):
    start = time.perf_counter()
    call(argument)
    return time.perf_counter() - start


def check(inputs, sums):
    failures = []
    for name, output in [("expected.hobj", assemble_file(os.path.join(inputs, "compact.hasm"))),
                         ("expected.lst", disassemble_file(os.path.join(inputs, "big.hobj")).encode())]:
        ok = hashlib.sha256(output).hexdigest() == sums.get(name)
        print(f"  {'ok  ' if ok else 'FAIL'} Python result = {name}")
        if not ok:
            failures.append(name)
    ok = listing_by_lines(os.path.join(inputs, "big.hobj")) == sums.get("expected.lst")
    print(f"  {'ok  ' if ok else 'FAIL'} Python lines, each ended by a line feed = expected.lst")
    if not ok:
        failures.append("the lines of expected.lst")
    if failures:
        sys.exit(f"wrong output for {', '.join(failures)}: nothing is timed")


def compare(label, program, call, argument, inputs):
    """Medians in seconds of the program and of the call, run in alternation."""
    measure.run_once(program, inputs)
    call(argument)
    program_times, call_times = [], []
    for _ in range(measure.RUNS):
        program_times.append(measure.run_once(program, inputs)[0])
        call_times.append(time_call(call, argument))
    medians = statistics.median(program_times), statistics.median(call_times)
    print(f"\n{label} ({measure.RUNS} runs each, median)")
    for name, median, times in [(" ".join(os.path.basename(a) for a in program[:2]), medians[0], program_times),
                                (f"Python {call.__name__}", medians[1], call_times)]:
        print(f"  {name:38} {median * 1000:9.1f} ms  (range {min(times) * 1000:.1f}-{max(times) * 1000:.1f} ms)")
    return medians


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bin_dir, inputs, work, checksums = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(work, exist_ok=True)
    measure.SPAWN_TIMED, measure.WORK = os.path.join(bin_dir, "spawn_timed"), work
    print(f"Python {sys.version.split()[0]}, hoxen {hoxen.__version__} over {hoxen.library_path}")
    print("Checking the package's outputs against", checksums)
    check(inputs, measure.read_checksums(checksums))

    compact = os.path.join(inputs, "compact.hasm")
    big = os.path.join(inputs, "big.hobj")
    assembler = [os.path.join(bin_dir, "assembler"), "compact.hasm", "-o", os.path.join(work, "compact.hobj")]
    asm_program, asm_python = compare("Assembling compact.hasm (65536 words)", assembler, assemble_file, compact,
                                      inputs)
    lst_program, lst_python = compare("Listing big.hobj (4,194,304 words)", [os.path.join(bin_dir, "disassembler"),
                                      "big.hobj"], disassemble_file, big, inputs)
    lines_program, lines_python = compare("Listing big.hobj line by line", [os.path.join(bin_dir, "disassembler"),
                                          "big.hobj"], disassemble_lines_file, big, inputs)

    print("\nRatios, Python over the program (medians of the same run)")
    print(f"  hoxen.assemble / assembler        {asm_python / asm_program:6.3f}")
    print(f"  hoxen.disassemble / disassembler  {lst_python / lst_program:6.3f}")
    print(f"  hoxen.disassemble_lines / disassembler  {lines_python / lines_program:6.3f}")


if __name__ == "__main__":
    main()
