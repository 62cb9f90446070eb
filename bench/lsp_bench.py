#!/usr/bin/env python3
"""Times hoxen-lsp on the 65,536-word programs against the assembler:
compact.hasm, which raises 56,082 warnings, and clean.hasm, which raises none.

Usage: lsp_bench.py BIN_DIR INPUT_DIR [RUNS]

- change to diagnostics: the server has compact.hasm open; the client sends a
  one-character didChange (a blank typed at the end of the first line, then
  taken away again) and waits for the publishDiagnostics of that version.
  Timed from the write of the change to the last byte of the diagnostics.
- assembler: `assembler compact.hasm -o OUT` from fork to exit.
- hover: a hover request on a mnemonic of each of RUNS lines spread over the
  file, from the write of the request to the last byte of its response: an
  upper bound of the server's work, pipe included.

The server runs with --log, whose lines tell its own side: how long the check
took and the whole publication (check, rendering and the write into the
pipe, which waits for the client to read), and how long each hover's handler took.

Medians of RUNS runs (default 15); the two whole-file timings alternate.
Figures of one machine at one time: nothing asserts on them.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

URI = "file:///bench/compact.hasm"
VERSION_AT_END = re.compile(rb'"version":(\d+)\}\}$')
# Every diagnostic published, as before the server had a limit: the
# figures of bench/README.md measure their rendering.
EVERY_DIAGNOSTIC = {"diagnostics": {"limit": 2**31}}


class RawServer:
    """The server through its pipes, reading frames without parsing large bodies."""

    def __init__(self, binary):
        self.process = subprocess.Popen([binary, "--log"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.next_id = 1
        self.log = []
        threading.Thread(target=lambda: self.log.extend(line.decode() for line in self.process.stderr),
                         daemon=True).start()

    def logged(self, pattern):
        """The milliseconds of each log line that pattern matches."""
        return [float(m.group(1)) for m in (re.search(pattern, line) for line in self.log) if m]

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def read_frame(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise EOFError("the server closed its output")
            if line == b"\r\n":
                break
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return self.process.stdout.read(length)

    def request(self, method, params):
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        self.next_id += 1
        while True:
            body = self.read_frame()
            if b'"method"' not in body[:200]:
                return body

    def wait_for_version(self, version):
        while True:
            body = self.read_frame()
            found = VERSION_AT_END.search(body[-64:])
            if body.find(b"publishDiagnostics", 0, 200) >= 0 and found and int(found.group(1)) == version:
                return body

    def stop(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.process.wait()


def start_server(bin_dir, options=None):
    """hoxen-lsp with --log, initialized, with options as its initializationOptions."""
    server = RawServer(os.path.join(bin_dir, "hoxen-lsp"))
    params = {"processId": None, "rootUri": None, "capabilities": {}}
    if options is not None:
        params["initializationOptions"] = options
    server.request("initialize", params)
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    return server


def open_timed(server, uri, text):
    """The diagnostics of version 1 of a document opened, and the seconds to them."""
    start = time.perf_counter()
    server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": uri, "languageId": "hasm", "version": 1, "text": text}}})
    opened = server.wait_for_version(1)
    return opened, time.perf_counter() - start


def change_timed(server, uri, version, first_line_length):
    """Seconds from a one-character didChange to its diagnostics: a blank
    typed at the end of the first line for an even version, taken away again
    for an odd one."""
    end_of_first_line = {"line": 0, "character": first_line_length}
    change = {"range": {"start": end_of_first_line, "end": end_of_first_line}, "text": " "} if version % 2 == 0 else {
        "range": {"start": end_of_first_line, "end": {"line": 0, "character": first_line_length + 1}}, "text": ""}
    start = time.perf_counter()
    server.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
    server.wait_for_version(version)
    return time.perf_counter() - start


def time_assembler(bin_dir, source, out):
    start = time.perf_counter()
    subprocess.run([os.path.join(bin_dir, "assembler"), source, "-o", out], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def measure(bin_dir, input_dir, name, runs):
    source = os.path.join(input_dir, name)
    uri = URI.replace("compact.hasm", name)
    with open(source, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    server = start_server(bin_dir, EVERY_DIAGNOSTIC)
    opened, open_time = open_timed(server, uri, text)
    warnings = opened.count(b'"severity":2')

    change_times, assembler_times = [], []
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.hobj")
        time_assembler(bin_dir, source, out)  # untimed first run
        for version in range(2, 2 + runs):
            change_times.append(change_timed(server, uri, version, len(lines[0])))
            assembler_times.append(time_assembler(bin_dir, source, out))

    # Statement lines: indented, and neither blank nor a comment.
    statement_lines = [n for n, line in enumerate(lines) if line.startswith("    ") and line.strip()
                       and not line.strip().startswith(";")]
    hover_times = []
    for n in statement_lines[::max(1, len(statement_lines) // runs)][:runs]:
        column = len(lines[n]) - len(lines[n].lstrip())
        start = time.perf_counter()
        response = server.request("textDocument/hover", {"textDocument": {"uri": uri},
                                                         "position": {"line": n, "character": column + 1}})
        hover_times.append(time.perf_counter() - start)
        assert b'"contents"' in response, response[:200]
    server.stop()
    checked = server.logged(r"checked version (?:[2-9]|\d\d+) in ([\d.]+) ms")
    published = server.logged(r"published \d+ diagnostics of version (?:[2-9]|\d\d+) in ([\d.]+) ms")
    rendered = server.logged(r"published \d+ diagnostics of version (?:[2-9]|\d\d+) in [\d.]+ ms \(checked and rendered in ([\d.]+) ms")
    hover_work = server.logged(r"answered textDocument/hover in ([\d.]+) ms")

    change, assembler, hover = (statistics.median(t) for t in (change_times, assembler_times, hover_times))
    print(f"{name}: {len(lines) - 1} lines, {warnings} warnings published; didOpen to diagnostics {open_time * 1e3:.1f} ms")
    print(f"  didChange to publishDiagnostics  median {change * 1e3:8.2f} ms   ({runs} runs)")
    print(f"  assembler {name:22} median {assembler * 1e3:8.2f} ms")
    print(f"    ratio {change / assembler:.2f} (target: at most 2)")
    # A server from before the rendering was logged apart tells the other two.
    rendering = f" check + rendering median {statistics.median(rendered):.2f} ms," if rendered else ""
    print(f"    in the server: check median {statistics.median(checked):.2f} ms,{rendering}"
          f" check + rendering + write median {statistics.median(published):.2f} ms")
    print(f"  hover in the server               median {statistics.median(hover_work):8.3f} ms   max {max(hover_work):.3f} ms")
    print(f"  hover round trip                  median {hover * 1e3:8.3f} ms   max {max(hover_times) * 1e3:.3f} ms"
          f" (target: within 1 ms of work)")


def long_line(size, last):
    """One line of about size bytes of statements, which the assembler reads
    in pieces of 511 bytes, each with its diagnostics, ending in a comment
    whose last character is last."""
    statements = "ADD %r1, 0x10 " * (size // 14)
    return statements + "; " + last + "\n"


def measure_long_line(bin_dir, size, runs):
    """didOpen to publishDiagnostics, and a semanticTokens/full request, on
    one line of size bytes, of ASCII alone and with one non-ASCII character."""
    server = start_server(bin_dir, EVERY_DIAGNOSTIC)
    for kind, last in (("ASCII alone", "e"), ("one 'é'", "\u00e9")):
        uri = "file:///bench/long_line.hasm"
        text = long_line(size, last)
        publish_times, token_times = [], []
        for version in range(1, runs + 1):
            start = time.perf_counter()
            server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": uri, "languageId": "hasm", "version": version, "text": text}}})
            published = server.wait_for_version(version)
            publish_times.append(time.perf_counter() - start)
            start = time.perf_counter()
            tokens = server.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})
            token_times.append(time.perf_counter() - start)
            server.send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
        diagnostics = published.count(b'"range"')
        token_count = len(json.loads(tokens)["result"]["data"]) // 5
        print(f"one line of {len(text.encode()) / 2**20:.1f} MiB, {kind}: {diagnostics} diagnostics, {token_count} tokens")
        print(f"  didOpen to publishDiagnostics     median {statistics.median(publish_times) * 1e3:8.1f} ms   ({runs} runs)")
        print(f"  semanticTokens/full               median {statistics.median(token_times) * 1e3:8.1f} ms")
    server.stop()


def main():
    bin_dir, input_dir = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    # The benchmark program, with its 56,082 warnings, and one that raises none.
    for name in ("compact.hasm", "clean.hasm"):
        measure(bin_dir, input_dir, name, runs)
    # A line of 4 MiB: its columns are counted in one pass whether or not it holds a wide character.
    measure_long_line(bin_dir, 4 << 20, max(1, runs // 5))


if __name__ == "__main__":
    main()
