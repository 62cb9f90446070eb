#!/usr/bin/env python3
"""hoxen-lsp on a document of 50 MiB with a warning on every line, under the
server's default limit of 1,000 diagnostics a publication.

Usage: lsp_flood.py BIN_DIR WORK_DIR [RUNS]

The document, flood.hasm, is written to WORK_DIR: 1,310,720 lines of 40
bytes, each `ADD %r1, 0x10` (not-a-number) with a comment. The assembler
also finds one error, the code space full.

- change to diagnostics: the server has flood.hasm open; the client sends a
  one-character didChange (a blank typed at the end of the first line, then
  taken away again) and waits for the publishDiagnostics of that version,
  timed from the write of the change to the last byte of the diagnostics.
- hoxen-check: `hoxen-check flood.hasm`, its report to /dev/null, from fork
  to exit. Run in alternation with the changes, so that both see the same
  load of a shared machine: the ratio of the medians is what counts.
- then a hover, which needs the whole check the publications do not make:
  its time, and the server's VmHWM after it.
- peak memory: the server's VmHWM (/proc/PID/status) before the hover, against
  the document's size; the peaks of `hoxen-check` and, where BIN_DIR has
  it, of `api_bench check flood.hasm` (the library's hoxen_check alone, with
  the records an editor's requests are answered from), from /usr/bin/time.

The server runs with --log, whose lines tell its side: the check alone, the
check and the rendering, the whole publication.

Medians of RUNS runs (default 9). Figures of one machine at one time:
nothing asserts on them.
"""
import os
import statistics
import subprocess
import sys
import time

from lsp_bench import change_timed, open_timed, start_server

URI = "file:///bench/flood.hasm"
LINE = "        ADD %r1, 0x10 ; warning in line\n"
LINES = 1_310_720  # 50 MiB
assert len(LINE) == 40


def write_document(work):
    path = os.path.join(work, "flood.hasm")
    if not os.path.exists(path) or os.path.getsize(path) != len(LINE) * LINES:
        with open(path, "w") as out:
            out.write(LINE * LINES)
    return path


def timed(command):
    """Seconds from fork to exit, and the command's peak resident set in KiB
    as /usr/bin/time tells it (a child's own rusage would count the pages
    of this script, which it shares until it runs the command)."""
    start = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    return elapsed, int(run.stderr.split()[-1])


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def main():
    bin_dir, work = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    os.makedirs(work, exist_ok=True)
    path = write_document(work)
    with open(path) as source:
        text = source.read()
    size = len(text)
    server = start_server(bin_dir)
    opened, open_time = open_timed(server, URI, text)
    del text

    change_times, check_times, check_peaks = [], [], []
    hoxen_check = [os.path.join(bin_dir, "hoxen-check"), path]
    timed(hoxen_check)  # untimed first run
    for version in range(2, 2 + runs):
        change_times.append(change_timed(server, URI, version, len(LINE) - 1))
        elapsed, peak = timed(hoxen_check)
        check_times.append(elapsed)
        check_peaks.append(peak)
    server_peak = peak_kib(server.process.pid)
    # A request that needs the whole check, which the publications did not make.
    start = time.perf_counter()
    server.request("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 0, "character": 9}})
    hover_time, hover_peak = time.perf_counter() - start, peak_kib(server.process.pid)
    server.stop()

    later = r"of version (?:[2-9]|\d\d+) in"
    checked = server.logged(r"checked version (?:[2-9]|\d\d+) in ([\d.]+) ms")[:runs]  # not the hover's
    rendered = server.logged(r"published \d+ diagnostics " + later + r" [\d.]+ ms \(checked and rendered in ([\d.]+) ms")
    published = server.logged(r"published \d+ diagnostics " + later + r" ([\d.]+) ms")
    left_out = server.logged(r"published \d+ diagnostics " + later + r" [\d.]+ ms \(.*; (\d+) left out")
    change, check = statistics.median(change_times), statistics.median(check_times)
    diagnostics = opened.count(b'"range"')
    # A server from before the limit does not log what it left out.
    told_left_out = f", {int(left_out[0]):,} left out" if left_out else ""
    print(f"flood.hasm: {size:,} bytes, {LINES:,} lines; didOpen to diagnostics {open_time * 1e3:.0f} ms, "
          f"{diagnostics:,} diagnostics published{told_left_out}")
    print(f"  didChange to publishDiagnostics  median {change * 1e3:8.1f} ms   ({runs} runs)")
    print(f"  hoxen-check flood.hasm           median {check * 1e3:8.1f} ms")
    print(f"    ratio {change / check:.2f} (target: at most 2)")
    print(f"    in the server: check median {statistics.median(checked):.1f} ms, check + rendering median "
          f"{statistics.median(rendered):.1f} ms, check + rendering + write median {statistics.median(published):.1f} ms")
    print(f"  server's peak resident set {server_peak / 1024:,.0f} MiB = {server_peak * 1024 / size:.2f} x the document"
          f" (target: under 4)")
    print(f"  then a hover: {hover_time * 1e3:.0f} ms, the server's peak resident set then {hover_peak / 1024:,.0f} MiB"
          f" = {hover_peak * 1024 / size:.2f} x the document")
    print(f"  hoxen-check's peak resident set {max(check_peaks) / 1024:,.0f} MiB = "
          f"{max(check_peaks) * 1024 / size:.2f} x the document")
    api_bench = os.path.join(bin_dir, "api_bench")
    if os.path.exists(api_bench):
        elapsed, peak = timed([api_bench, "check", path])
        print(f"  the library's check alone (api_bench check): {elapsed * 1e3:.1f} ms, peak resident set "
              f"{peak / 1024:,.0f} MiB = {peak * 1024 / size:.2f} x the document")


if __name__ == "__main__":
    main()
