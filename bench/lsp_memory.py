#!/usr/bin/env python3
"""The language server's resident set and page faults over a session.

Usage: lsp_memory.py BIN_DIR INPUT_DIR [EDITS] [ROUNDS] [DOCUMENTS]

- edits: the server has clean.hasm open (65,536 words, no diagnostics); the
  client sends EDITS one-character didChanges (a blank typed at the end of
  the first line, then taken away again), each waited for until its
  publishDiagnostics. Printed: the resident set after the first check, after
  every tenth edit and at its largest, its ratio to the first (target: at
  most 2), the minor page faults of the edits and the median change to
  diagnostics.
- rounds: ROUNDS times, DOCUMENTS small documents (the first 200 lines of
  compact.hasm, each with its warnings) opened and then closed; the resident
  set after each round (target: flat).

The resident set is VmRSS of /proc/PID/status, the faults minflt of
/proc/PID/stat. Figures of one machine at one time: nothing asserts on them.
"""
import json
import os
import re
import statistics
import sys
import threading
import time

from lsp_bench import RawServer

PUBLISHED_END = re.compile(rb'"uri":"([^"]*)"(?:,"version":(\d+))?\}\}$')


class Server(RawServer):
    """The server through its pipes; a thread reads every frame, so that
    bursts of messages never leave both sides waiting on a full pipe."""

    def __init__(self, binary):
        super().__init__(binary)
        self.condition = threading.Condition()
        self.published = {}  # uri -> newest version published
        self.responses = set()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                body = self.read_frame()
            except EOFError:
                return
            with self.condition:
                if b"publishDiagnostics" in body[:200]:
                    # The uri and version close the params: large bodies are never parsed.
                    found = PUBLISHED_END.search(body[-400:])
                    self.published[found.group(1).decode()] = int(found.group(2)) if found.group(2) else None
                else:
                    self.responses.add(json.loads(body).get("id"))
                self.condition.notify_all()

    def request(self, method, params):
        ident = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        with self.condition:
            self.condition.wait_for(lambda: ident in self.responses)

    def wait_published(self, uri, version):
        with self.condition:
            self.condition.wait_for(lambda: self.published.get(uri, -1) == version)

    def settled(self):
        """Once the server has handled all that was sent and come to rest,
        where it gives back what it gives back: a request answered, and its
        resident set the same over three looks 20 ms apart."""
        self.request("textDocument/documentSymbol", {"textDocument": {"uri": "file:///bench/none.hasm"}})
        looks = []
        while len(looks) < 3 or len(set(looks[-3:])) > 1:
            time.sleep(0.02)
            looks.append(self.resident_mib())

    def resident_mib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def _stat(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()

    def minor_faults(self):
        return int(self._stat()[7])

    def cpu_seconds(self):
        """User and system time, apart."""
        fields = self._stat()
        ticks = os.sysconf("SC_CLK_TCK")
        return int(fields[11]) / ticks, int(fields[12]) / ticks


def open_document(server, uri, text, version=1):
    server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
        "uri": uri, "languageId": "hasm", "version": version, "text": text}}})


def measure_edits(server, text, edits):
    uri = "file:///bench/clean.hasm"
    open_document(server, uri, text)
    server.wait_published(uri, 1)
    server.settled()
    first = server.resident_mib()
    faults = server.minor_faults()
    cpu = server.cpu_seconds()
    first_line = text.split("\n", 1)[0]
    end_of_first_line = {"line": 0, "character": len(first_line)}
    resident, times = [], []
    for version in range(2, 2 + edits):
        if version % 2 == 0:
            change = {"range": {"start": end_of_first_line, "end": end_of_first_line}, "text": " "}
        else:
            change = {"range": {"start": end_of_first_line, "end": {"line": 0, "character": len(first_line) + 1}},
                      "text": ""}
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
        server.wait_published(uri, version)
        times.append(time.perf_counter() - start)
        server.settled()
        resident.append(server.resident_mib())
    faults = server.minor_faults() - faults
    user, system = (after - before for after, before in zip(server.cpu_seconds(), cpu))
    server.send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
    every_tenth = " ".join(f"{r:.0f}" for r in resident[9::10])
    print(f"clean.hasm, {edits} edits: resident after the first check {first:.1f} MiB; after every tenth edit "
          f"{every_tenth} MiB")
    print(f"  largest {max(resident):.1f} MiB, {max(resident) / first:.2f} x the first (target: at most 2)")
    print(f"  {faults} minor page faults over the edits, {faults / edits:.0f} an edit; the server's time an edit"
          f" {user / edits * 1e3:.1f} ms user, {system / edits * 1e3:.1f} ms system;"
          f" change to diagnostics median {statistics.median(times) * 1e3:.1f} ms")


def measure_rounds(server, text, rounds, documents):
    resident = []
    for round_number in range(rounds):
        uris = [f"file:///bench/round/{n}.hasm" for n in range(documents)]
        for uri in uris:
            open_document(server, uri, text, version=round_number + 1)
        server.wait_published(uris[-1], round_number + 1)
        for uri in uris:
            server.send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
        server.settled()
        resident.append(server.resident_mib())
    print(f"{rounds} rounds of {documents} documents opened and closed: resident after each round "
          + " ".join(f"{r:.0f}" for r in resident) + " MiB (target: flat)")


def main():
    bin_dir, input_dir = sys.argv[1], sys.argv[2]
    edits = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    documents = int(sys.argv[5]) if len(sys.argv) > 5 else 10000
    binary = os.path.join(bin_dir, "hoxen-lsp")
    with open(os.path.join(input_dir, "clean.hasm"), encoding="utf-8") as f:
        clean = f.read()
    with open(os.path.join(input_dir, "compact.hasm"), encoding="utf-8") as f:
        small = "\n".join(f.read().split("\n")[:200]) + "\n"
    server = Server(binary)
    server.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    measure_edits(server, clean, edits)
    server.stop()
    server = Server(binary)
    server.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    measure_rounds(server, small, rounds, documents)
    server.stop()


if __name__ == "__main__":
    main()
