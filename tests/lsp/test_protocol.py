"""The language server driven through a pipe, as an editor drives it.

Usage: test_protocol.py SERVER_BINARY [unittest options]

Expected words and listings come from the documented encoding (README: "ADD
%r5, %r7" is 0x20010507, "set %r3, 42" is 0x30410303, 0x5442032A and
0x0000002A); positions are in UTF-16 code units, lines ended by \\n, \\r\\n or \\r.
"""
import itertools
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from lsp_client import ServerProcess

try:  # the Python package over the library this server was built with, when the test is given it
    import hoxen
except ImportError:
    hoxen = None

SERVER = None
HOXEN_CHECK = None

URI = "file:///work/demo.hasm"
DEMO = (
    "; demo program\n"               # line 0
    "start:  set %r3, 42\n"          # line 1
    "loop:   ADD %r5, %r7\n"         # line 2
    "        add.kernel %r5 %r7\n"   # line 3
    "        JMP @loop\n"            # line 4
    "        NOP 300 ; hoxen-check: disable=value-cut\n"  # line 5
)
POSITION_ZERO = {"line": 0, "character": 0}
WHOLE = {"start": POSITION_ZERO, "end": {"line": 1000, "character": 0}}


def framed(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def position(line, character):
    return {"line": line, "character": character}


def span(line, start, end, end_line=None):
    return {"start": position(line, start), "end": position(line if end_line is None else end_line, end)}


def offset_of(text, pos):
    """The index in text of a protocol position."""
    starts = [0] + [m.end() for m in re.finditer(r"\r\n|\r|\n", text)]
    start = starts[pos["line"]]
    units = 0
    index = start
    while index < len(text) and text[index] not in "\r\n" and units < pos["character"]:
        units += 2 if ord(text[index]) > 0xFFFF else 1
        index += 1
    return index


def apply_edits(text, edits):
    """text with a list of TextEdits applied, last first so earlier ranges stay valid."""
    ordered = sorted(edits, key=lambda e: offset_of(text, e["range"]["start"]), reverse=True)
    for edit in ordered:
        begin = offset_of(text, edit["range"]["start"])
        end = offset_of(text, edit["range"]["end"])
        text = text[:begin] + edit["newText"] + text[end:]
    return text


class ServerTest(unittest.TestCase):
    """Starts a server, initialized, for each test; stops it after."""
    server_args = ("--log",)

    def setUp(self):
        self.server = ServerProcess(SERVER, *self.server_args)
        self.addCleanup(self.server.stop)
        self.capabilities = self.server.initialize()["capabilities"]

    def open(self, text, uri=URI, version=1):
        self.server.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "hasm", "version": version, "text": text}})
        return self.server.diagnostics(uri, version)

    def change(self, version, changes, uri=URI):
        self.server.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": changes})

    def at(self, line, character, uri=URI, **extra):
        return {"textDocument": {"uri": uri}, "position": position(line, character), **extra}

    def codes(self, diagnostics):
        return [(d["code"], d["severity"]) for d in diagnostics["diagnostics"]]


class LifecycleTest(unittest.TestCase):
    def start(self, *args):
        server = ServerProcess(SERVER, *args)
        self.addCleanup(server.stop)
        return server

    def test_initialize_advertises_what_is_implemented(self):
        server = self.start()
        result = server.initialize()
        self.assertEqual(result["serverInfo"]["name"], "hoxen-lsp")
        capabilities = result["capabilities"]
        self.assertEqual(capabilities["textDocumentSync"], {"openClose": True, "change": 2, "save": True})
        self.assertEqual(capabilities["positionEncoding"], "utf-16")
        for provider in ("hoverProvider", "definitionProvider", "referencesProvider", "documentHighlightProvider",
                         "documentSymbolProvider", "inlayHintProvider"):
            self.assertIs(capabilities[provider], True, provider)
        self.assertEqual(capabilities["renameProvider"], {"prepareProvider": True})
        self.assertEqual(capabilities["codeActionProvider"], {"codeActionKinds": ["quickfix", "source.fixAll.hoxen"]})
        self.assertEqual(sorted(capabilities["completionProvider"]["triggerCharacters"]), ["%", ".", "@"])
        legend = capabilities["semanticTokensProvider"]["legend"]
        self.assertEqual(legend["tokenModifiers"], ["declaration"])
        self.assertTrue(capabilities["semanticTokensProvider"]["full"])
        self.assertEqual(set(capabilities), {
            "positionEncoding", "textDocumentSync", "hoverProvider", "definitionProvider", "referencesProvider",
            "documentHighlightProvider", "renameProvider", "documentSymbolProvider", "completionProvider",
            "inlayHintProvider", "codeActionProvider", "semanticTokensProvider", "documentFormattingProvider",
            "documentRangeFormattingProvider"})
        self.assertIs(capabilities["documentFormattingProvider"], True)
        self.assertIs(capabilities["documentRangeFormattingProvider"], True)

    def test_exit_statuses(self):
        # (what the client sends, the status it expects)
        cases = [
            (["initialize", "shutdown", "exit"], 0),
            (["initialize", "exit"], 1),
            (["exit"], 1),
            (["initialize", "shutdown"], 1),  # the client closes its end without exit
            ([], 1),
        ]
        for steps, status in cases:
            with self.subTest(steps=steps):
                server = self.start()
                for step in steps:
                    if step == "initialize":
                        server.initialize()
                    elif step == "shutdown":
                        # Some clients send null params with shutdown.
                        server.send({"jsonrpc": "2.0", "id": "down", "method": "shutdown", "params": None})
                        self.assertEqual(server.wait_for(lambda m: m.get("id") == "down"),
                                         {"jsonrpc": "2.0", "id": "down", "result": None})
                    else:
                        server.notify(step)
                server.close_input()
                self.assertEqual(server.wait(), status)

    def test_lifecycle_errors(self):
        server = self.start()
        self.assertEqual(server.request("textDocument/hover", {})["error"]["code"], -32002)
        server.initialize()
        self.assertEqual(server.request("initialize", {"capabilities": {}})["error"]["code"], -32600)
        self.assertEqual(server.request("no/such/method", {})["error"]["code"], -32601)
        server.notify("no/such/notification")
        server.notify("$/setTrace", {"value": "off"})
        self.assertIsNone(server.result("shutdown"))  # without params
        self.assertEqual(server.request("textDocument/hover", {})["error"]["code"], -32600)
        server.notify("exit")
        self.assertEqual(server.wait(), 0)
        # Nothing answered the notifications: the only messages were the three responses above.

    def test_command_line(self):
        version = subprocess.run([SERVER, "--version"], capture_output=True, text=True)
        self.assertEqual((version.returncode, version.stdout, version.stderr), (0, f"hoxen-lsp {os.environ['HOXEN_PROJECT_VERSION']}\n", ""))
        usage = subprocess.run([SERVER, "--help"], capture_output=True, text=True)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith("Usage: hoxen-lsp [--log] [--stdio] [--clientProcessId=PID]\n"))
        # (arguments, the reason on standard error)
        wrong_cases = [
            (["--bogus"], "unknown option '--bogus'"),
            (["--stdio", "--clientProcessIds=1"], "unknown option '--clientProcessIds=1'"),
            (["--clientProcessId"], "--clientProcessId needs a process id, not ''"),
            (["--clientProcessId="], "--clientProcessId needs a process id, not ''"),
            (["--clientProcessId=12x"], "--clientProcessId needs a process id, not '12x'"),
            (["--clientProcessId", "0"], "--clientProcessId needs a process id, not '0'"),
            (["--clientProcessId=-5"], "--clientProcessId needs a process id, not '-5'"),
            (["--clientProcessId=99999999999"], "--clientProcessId needs a process id, not '99999999999'"),
        ]
        for arguments, reason in wrong_cases:
            with self.subTest(arguments=arguments):
                wrong = subprocess.run([SERVER, *arguments], capture_output=True, text=True, timeout=20)
                self.assertEqual((wrong.returncode, wrong.stdout), (2, ""))
                self.assertTrue(wrong.stderr.startswith("hoxen-lsp: " + reason + "\n"), wrong.stderr)

    def test_editor_arguments(self):
        # What language clients append: --stdio, and the client's process id
        # in either form. The server speaks as without them.
        for arguments in (["--stdio"], ["--stdio", "--clientProcessId=%d" % os.getpid()],
                          ["--clientProcessId", str(os.getpid()), "--stdio", "--log"]):
            with self.subTest(arguments=arguments):
                server = self.start(*arguments)
                self.assertEqual(server.initialize()["serverInfo"]["name"], "hoxen-lsp")
                self.assertIsNone(server.result("shutdown"))
                server.notify("exit")
                self.assertEqual(server.wait(), 0)

    def test_ends_when_the_client_process_is_gone(self):
        # The editor's process ends while the server's input stays open (as
        # when a process the editor started still holds the pipe): the
        # server ends with status 1. A process already gone ends it at once.
        editor = subprocess.Popen(["sleep", "60"])
        self.addCleanup(editor.kill)
        server = self.start("--stdio", "--clientProcessId=%d" % editor.pid)
        server.initialize()
        editor.kill()
        editor.wait()
        self.assertEqual(server.wait(), 1)
        gone = self.start("--clientProcessId", str(editor.pid))
        self.assertEqual(gone.wait(), 1)

    def test_ends_when_the_process_of_initialize_is_gone(self):
        # initialize's processId is watched as --clientProcessId is: the
        # server ends with status 1 once that process is gone, or at once
        # when it is gone already, whether or not it has answered.
        editor = subprocess.Popen(["sleep", "60"])
        self.addCleanup(editor.kill)
        server = self.start("--stdio")
        server.result("initialize", {"processId": editor.pid, "rootUri": None, "capabilities": {}})
        server.notify("initialized")
        editor.kill()
        editor.wait()
        self.assertEqual(server.wait(), 1)
        gone = self.start()
        gone.send(gone.request_message("initialize", {"processId": editor.pid, "capabilities": {}}))
        self.assertEqual(gone.wait(), 1)

    def test_a_process_id_that_names_no_process_is_not_watched(self):
        # null (no process to watch) and values that are no process id: the
        # server goes on until exit.
        for process_id in (None, 0, -1, "1", 2**40):
            with self.subTest(process_id=process_id):
                server = self.start("--log")
                server.result("initialize", {"processId": process_id, "capabilities": {}})
                self.assertIsNone(server.result("shutdown"))
                server.notify("exit")
                self.assertEqual(server.wait(), 0)


class MalformedFrameTest(ServerTest):
    # (name, bytes sent, the error code of the response, or None when the frame is dropped)
    CASES = [
        ("invalid JSON", framed(b'{"jsonrpc":"2.0","id":1,'), -32700),
        ("bytes that are not UTF-8", framed(b'"\xff\xfe"'), -32700),
        ("a JSON array", framed(b"[]"), -32600),
        ("no jsonrpc member", framed(b'{"id":"bad","method":"x/y"}'), -32600),
        ("a method that is no string", framed(b'{"jsonrpc":"2.0","id":"bad","method":12}'), -32600),
        ("an id that is an object", framed(b'{"jsonrpc":"2.0","id":{},"method":"x/y"}'), -32600),
        ("params that are a number", framed(b'{"jsonrpc":"2.0","id":"bad","method":"x/y","params":3}'), -32600),
        ("values nested a million deep",
         framed(b'{"jsonrpc":"2.0","id":"bad","method":"x/y","params":' + b"[" * 10**6 + b"]" * 10**6 + b"}"), -32600),
        ("a header without Content-Length", b"Content-Type: application/json\r\n\r\n{}", None),
        ("a Content-Length that is no number", b"Content-Length: twelve\r\n\r\n", None),
        ("a Content-Length past any number", b"Content-Length: 99999999999999999999999\r\n\r\n", None),
        ("a header line without a colon", b"Content-Length 2\r\n\r\n{}", None),
        ("a header longer than the limit", b"X" * 20000 + b"\r\n\r\n", None),
        ("bytes before a header", b"garbage" + framed(b'{"jsonrpc":"2.0","method":"initialized"}'), None),
        ("a header ended by bare line feeds", b"Content-Length: 2\n\n{}", None),
        ("a bare line feed, then a body that names the header",
         b'Content-Type: x\r\nContent-Length: 25\n\r\n{"content-length": 12}\n\n', None),
    ]

    def test_each_malformed_frame_is_answered_or_dropped(self):
        for name, data, code in self.CASES:
            with self.subTest(name):
                logged = len(self.server.stderr_lines)
                self.server.send_bytes(data)
                # The next good request is answered, after the error response if there is one.
                skipped = []
                response = self.server.request("textDocument/documentSymbol", {"textDocument": {"uri": "file:///none"}},
                                               skipped=skipped)
                self.assertEqual(response["error"]["code"], -32602)
                if code is None:
                    self.assertEqual(skipped, [])
                    self.assertTrue(any("dropped a malformed frame" in line for line in self.logged_since(logged)))
                else:
                    self.assertEqual(len(skipped), 1, skipped)
                    self.assertEqual(skipped[0]["error"]["code"], code)
                    self.assertIn("id", skipped[0])

    def logged_since(self, logged):
        """The lines the server logged after the first logged ones, once there are some."""
        for _ in range(2000):  # up to 20 s, as the client's waits, for a loaded machine
            if len(self.server.stderr_lines) > logged:
                break
            time.sleep(0.01)
        return self.server.stderr_lines[logged:]

    def test_wrong_parameters_and_positions(self):
        self.open(DEMO)
        cases = [
            ("a position that is a string", self.at(0, 0) | {"position": "here"}),
            ("a line that is negative", self.at(-1, 0)),
            ("a character that is negative", self.at(4, -1)),
            ("a character far below zero", self.at(4, -1e20)),
            ("a character that is a fraction", self.at(4, 1.5)),
            ("a character that is a string", self.at(4, "3")),
            ("a line past 32 bits", self.at(2**32, 0)),
            ("no textDocument", {"position": position(0, 0)}),
            ("a uri that is a number", {"textDocument": {"uri": 5}, "position": position(0, 0)}),
            ("a line past the end", self.at(6 + 1, 0)),
            ("a document never opened", self.at(0, 0, uri="file:///other.hasm")),
        ]
        for name, params in cases:
            with self.subTest(name):
                self.assertEqual(self.server.request("textDocument/hover", params)["error"]["code"], -32602)
        # A character past the end of its line means the end of the line,
        # whatever its size; an integer written with an exponent is one.
        for character in (500, 2**32 - 1, 2**32, 2**64, 2**70, 1e20):
            with self.subTest(character=character):
                hover = self.server.result("textDocument/hover", self.at(4, character))
                self.assertIn("label `loop`", hover["contents"]["value"])
        self.assertIn("register 5", self.server.result("textDocument/hover", self.at(2, 1.4e1))["contents"]["value"])
        # A range's end past 32 bits is the end of the document.
        hints = self.server.result("textDocument/inlayHint", {"textDocument": {"uri": URI},
                                                              "range": span(5, 0, 1e20, end_line=1e20)})
        self.assertEqual([h["label"] for h in hints], ["0006:"])
        # A notification with wrong parameters is dropped: the document stays as it was.
        self.server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": "two"}})
        self.assertIn("register 5", self.server.result("textDocument/hover", self.at(2, 14))["contents"]["value"])

    def test_input_ending_inside_a_frame(self):
        for name, data in [("a body cut short", b'Content-Length: 1000\r\n\r\n{"jsonrpc":'),
                           ("a header cut short", b"Content-Len"),
                           ("a body over the limit", b"Content-Length: 100000000\r\n\r\n{}")]:
            with self.subTest(name):
                server = ServerProcess(SERVER, "--log")
                self.addCleanup(server.stop)
                server.initialize()
                server.send_bytes(data)
                server.close_input()
                self.assertEqual(server.wait(), 1)
                server.messages.get(timeout=5)  # the end of its output
                self.assertTrue(any("dropped a malformed frame" in line for line in server.stderr_lines),
                                server.stderr_lines)


class QuietTest(ServerTest):
    server_args = ()

    def test_logs_only_with_the_log_option(self):
        self.server.send_bytes(b"Content-Type: x\r\n\r\n")
        self.server.notify("no/such/notification")
        self.assertIsNone(self.server.result("shutdown"))
        self.server.notify("exit")
        self.assertEqual(self.server.wait(), 0)
        self.assertEqual(self.server.stderr_lines, [])


class DocumentTest(ServerTest):
    def symbols(self, uri=URI):
        return [(s["name"], s["range"]) for s in
                self.server.result("textDocument/documentSymbol", {"textDocument": {"uri": uri}})]

    def tokens(self, uri=URI):
        return self.server.result("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})["data"]

    def test_incremental_edits_give_what_the_whole_text_gives(self):
        text = "NOP\n"
        self.open(text)
        edits = [  # (range, new text), applied one after the other
            (span(0, 0, 0), "loop: "),
            (span(1, 0, 0), "        JMP @loop\n"),
            (span(0, 6, 9), "ADD %r1, %r2"),
            (span(0, 18, 8, end_line=1), "\n  x: NOP\n        "),   # across a line end
            (span(3, 0, 0), "done:\r\n        JMP @done\r\n"),
            (span(4, 0, 8), "\t"),
            (span(0, 0, 4), "top"),
        ]
        for version, (where, new_text) in enumerate(edits, start=2):
            self.change(version, [{"range": where, "text": new_text}])
            text = apply_edits(text, [{"range": where, "newText": new_text}])
        self.assertEqual(text, "top: ADD %r1, %r2\n  x: NOP\n        JMP @loop\ndone:\r\n\tJMP @done\r\n")
        incremental = (self.tokens(), self.symbols(), self.codes(self.server.diagnostics(URI, len(edits) + 1)))
        self.change(100, [{"text": text}])
        whole = (self.tokens(), self.symbols(), self.codes(self.server.diagnostics(URI, 100)))
        self.assertEqual(incremental, whole)
        self.assertEqual(self.symbols(), [("top", span(0, 0, 3)), ("x", span(1, 2, 3)), ("done", span(3, 0, 4))])
        # JMP @loop: loop is gone, so the reference is undefined.
        self.assertEqual(whole[2][0], ("undefined-label", 1))

    def test_several_changes_in_one_notification(self):
        self.open("a: NOP\n")
        self.change(2, [{"text": "x: NOP\n"}, {"range": span(0, 0, 1), "text": "yy"},
                        {"range": span(1, 0, 0), "text": "JMP @yy\n"}])
        self.assertEqual(self.server.diagnostics(URI, 2)["diagnostics"], [])
        self.assertEqual(self.symbols(), [("yy", span(0, 0, 2))])

    def test_utf16_positions_on_a_line_with_non_ascii_text(self):
        # "été😀" is 9 bytes and 5 UTF-16 code units (the emoji takes two).
        text = "été😀: ADD %r1, 0x10\n        JMP @été😀\n"
        diagnostics = self.open(text)["diagnostics"]
        self.assertEqual([(d["code"], d["range"]) for d in diagnostics], [("not-a-number", span(0, 16, 20))])
        self.assertEqual(self.symbols(), [("été😀", span(0, 0, 5))])
        for character in (13, 15, 18):  # on the @, inside the name, at its end
            with self.subTest(character=character):
                self.assertEqual(self.server.result("textDocument/definition", self.at(1, character)),
                                 [{"uri": URI, "range": span(0, 0, 5)}])
        self.assertEqual(self.server.result("textDocument/prepareRename", self.at(1, 15)),
                         {"range": span(1, 13, 18), "placeholder": "été😀"})
        # Inside the emoji's surrogate pair means the start of the emoji: still the label.
        self.assertIn("label", self.server.result("textDocument/hover", self.at(0, 4))["contents"]["value"])
        hover = self.server.result("textDocument/hover", self.at(0, 12))
        self.assertEqual(hover["range"], span(0, 11, 14))  # %r1
        data = self.tokens()
        self.assertEqual(data[:5], [0, 0, 5, 4, 1])   # the definition: 5 code units, label, declaration
        rename = self.server.result("textDocument/rename", self.at(1, 14, newName="ünï"))
        self.assertEqual(apply_edits(text, rename["changes"][URI]), "ünï: ADD %r1, 0x10\n        JMP @ünï\n")

    def test_a_long_line_ending_in_a_wide_character(self):
        # The assembler reads a long line in pieces, each with its
        # diagnostics and tokens; a wide character in the closing comment
        # moves none of their columns, which are counted in UTF-16 code units.
        statements = "loop: ADD %r1, 0x10 JMP @loop " * 3000
        found = []
        for version, last in enumerate(("e", "\u00e9"), start=1):
            diagnostics = self.open(statements + "; " + last + "\n", version=version)["diagnostics"]
            found.append(([(d["code"], d["range"]) for d in diagnostics], self.tokens()))
        self.assertGreater(len(found[0][0]), 100)
        self.assertEqual(found[1], found[0])

    def test_line_ends_as_the_protocol_counts_them(self):
        # \r\n ends a line; a lone \r ends one for the protocol but not for the
        # assembler, which reads on to the line feed.
        text = "start: NOP\r\n        JMP @start\r\n; one\rtwo: NOP\n        ADD %r1, 0x10\n"
        diagnostics = self.open(text)["diagnostics"]
        self.assertEqual([(d["code"], d["range"]) for d in diagnostics],
                         [("bare-carriage-return", span(2, 5, 0, end_line=3)), ("not-a-number", span(4, 17, 21))])
        self.assertEqual(self.server.result("textDocument/references", self.at(1, 15, context={"includeDeclaration": True})),
                         [{"uri": URI, "range": span(0, 0, 5)}, {"uri": URI, "range": span(1, 13, 18)}])
        # The comment runs over the lone \r: one token for each of its two protocol lines.
        data = self.tokens()
        comment = semantic_tokens(data, self.capabilities)
        self.assertIn((2, 0, 5, "comment"), comment)
        self.assertIn((3, 0, 8, "comment"), comment)
        self.assertEqual(self.symbols(), [("start", span(0, 0, 5))])

    def test_close_publishes_an_empty_list(self):
        self.open("ADD %r1, 0x10\n")
        self.server.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
        self.assertEqual(self.server.diagnostics(URI)["diagnostics"], [])
        self.assertEqual(self.server.request("textDocument/hover", self.at(0, 0))["error"]["code"], -32602)

    def test_only_the_newest_version_is_published(self):
        self.open("NOP\n")
        clean, warned = "NOP\n", "ADD %r1, 0x10\n"
        burst = b"".join(ServerProcess.frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": URI, "version": version},
            "contentChanges": [{"text": warned if version % 2 else clean}]}}) for version in range(2, 42))
        self.server.send_bytes(burst)
        published = []
        while not published or published[-1]["version"] != 41:
            published.append(self.server.diagnostics(URI))
        versions = [p["version"] for p in published]
        self.assertEqual(versions, sorted(set(versions)))
        self.assertLess(len(versions), 40)
        self.assertEqual(self.codes(published[-1]), [("not-a-number", 2)])

    def test_a_lone_surrogate_escape_is_read_as_the_replacement_character(self):
        # JSON's \uD800 to \uDFFF name no character alone: in any string of
        # a message (here the text and the uri) each is read as U+FFFD and
        # the document opens. U+FFFD is one UTF-16 code unit, as the lone
        # surrogate is for the client, so every position agrees.
        cases = [  # (the label as the client holds it, as the server holds it)
            ("x\ud800y", "x\ufffdy"),
            ("x\udc00y", "x\ufffdy"),
            ("x\ud800\ud800y", "x\ufffd\ufffdy"),
            ("x\udfff\ud800", "x\ufffd\ufffd"),
            ("x\ud83d\ude00y", "x\U0001F600y"),  # a pair is one character, of two code units
        ]
        for version, (label, held) in enumerate(cases, start=1):
            with self.subTest(label=ascii(label)):
                uri, served_uri = "file:///work/%s.hasm" % label, "file:///work/%s.hasm" % held
                self.server.notify("textDocument/didOpen", {"textDocument": {
                    "uri": uri, "languageId": "hasm", "version": version,
                    "text": "%s: ADD %%r1, %%r2\n        JMP @%s\n" % (label, label)}})
                self.assertEqual(self.server.diagnostics(served_uri, version)["diagnostics"], [])
                self.assertEqual(self.symbols(uri), [(held, span(0, 0, len(label)))])
                self.assertEqual(self.server.result("textDocument/definition", self.at(1, 13 + len(label), uri=uri)),
                                 [{"uri": served_uri, "range": span(0, 0, len(label))}])
                # %r1, after the label on its line
                self.assertEqual(self.server.result("textDocument/hover", self.at(0, len(label) + 7, uri=uri))["range"],
                                 span(0, len(label) + 6, len(label) + 9))
        # An escaped backslash before "ud800" is no escape: the text keeps it.
        text = "        NOP ; \\ud800 \ud800\n"
        self.open(text, version=10)
        formatted = apply_edits(text, self.server.result("textDocument/formatting", {
            "textDocument": {"uri": URI}, "options": {"tabSize": 8, "insertSpaces": True}}))
        self.assertTrue(formatted.endswith("; \\ud800 \ufffd\n"), ascii(formatted))
        self.assertIsNone(self.server.result("shutdown"))
        self.server.notify("exit")
        self.assertEqual(self.server.wait(), 0)
        told = [line for line in self.server.stderr_lines if "lone surrogate" in line]
        self.assertEqual(told, ["hoxen-lsp: read a lone surrogate escape (\\uD800 to \\uDFFF) as U+FFFD; told once\n"])

    def test_a_cancelled_request_is_answered_as_cancelled(self):
        self.open(DEMO)
        request = self.server.request_message("textDocument/hover", self.at(2, 9))
        cancel = {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": request["id"]}}
        self.server.send_bytes(ServerProcess.frame(request) + ServerProcess.frame(cancel))
        response = self.server.wait_for(lambda m: m.get("id") == request["id"])
        self.assertEqual(response["error"]["code"], -32800)
        # A cancel for a request already answered changes nothing.
        self.server.notify("$/cancelRequest", {"id": request["id"]})
        self.assertIn("ADD", self.server.result("textDocument/hover", self.at(2, 9))["contents"]["value"])


class DiagnosticsLimitTest(unittest.TestCase):
    """At most diagnostics.limit diagnostics a publication (1,000 unless
    initializationOptions or the settings say otherwise): every error
    first, then the others by place, listed by place; then one more at the
    first place left out that tells how many were."""
    WARNED = "        ADD %r1, 0x10\n"  # not-a-number, a warning at characters 17 to 21
    WRONG = "        FOO\n"            # unknown-mnemonic, an error at characters 8 to 11
    # Lines that raise nothing, taking a document past 4 MiB, the size from
    # which the server publishes from a check that keeps no record.
    PADDING = "; a comment line that takes the document past 4 MiB\n" * 90000

    def start(self, options=None):
        server = ServerProcess(SERVER, "--log")
        self.addCleanup(server.stop)
        params = {"processId": None, "capabilities": {}}
        if options is not None:
            params["initializationOptions"] = options
        server.result("initialize", params)
        server.notify("initialized")
        return server

    @staticmethod
    def opened(server, text, version=1):
        server.notify("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "hasm", "version": version,
                                                                "text": text}})
        return [(d["range"]["start"]["line"], d["range"]["start"]["character"], d.get("code"), d["severity"],
                 d["message"] if "code" not in d else None)
                for d in server.diagnostics(URI, version)["diagnostics"]]

    @staticmethod
    def left_out(line, character, count, limit):
        return (line, character, None, 3, "%s more diagnostic%s not shown (the limit is %s)" % (
            "{:,}".format(count), "" if count == 1 else "s", "{:,}".format(limit)))

    def test_errors_first_then_the_rest_by_place(self):
        text = self.WARNED * 5 + self.WRONG * 2
        warning, error = lambda line: (line, 17, "not-a-number", 2, None), lambda line: (line, 8, "unknown-mnemonic", 1, None)
        cases = [  # (limit, what is published)
            (7, [warning(0), warning(1), warning(2), warning(3), warning(4), error(5), error(6)]),
            (3, [warning(0), error(5), error(6), self.left_out(1, 17, 4, 3)]),
            (2, [error(5), error(6), self.left_out(0, 17, 5, 2)]),
            (1, [error(5), self.left_out(0, 17, 6, 1)]),
        ]
        for (limit, published), padding in itertools.product(cases, ("", self.PADDING)):
            with self.subTest(limit=limit, size=len(text + padding)):
                self.assertEqual(self.opened(self.start({"diagnostics": {"limit": limit}}), text + padding), published)

    def test_a_large_document_still_answers_requests(self):
        # Published from a check that keeps nothing; a request then checks it whole.
        text = "loop:   ADD %r1, 0x10\n        JMP @loop\n" + self.PADDING
        server = self.start()
        self.assertEqual(self.opened(server, text), [(0, 17, "not-a-number", 2, None)])
        self.assertEqual(server.result("textDocument/definition", {"textDocument": {"uri": URI},
                                                                   "position": {"line": 1, "character": 14}}),
                         [{"uri": URI, "range": span(0, 0, 4)}])
        # Once checked whole, the next publication of that text is made from that check.
        server.notify("workspace/didChangeConfiguration", {"settings": {"hoxen": {"diagnostics": {"limit": 5}}}})
        self.assertEqual(len(server.diagnostics(URI, 1)["diagnostics"]), 1)
        self.assertIsNone(server.result("shutdown"))
        server.notify("exit")
        self.assertEqual(server.wait(), 0)
        checks = [line for line in server.stderr_lines if "checked version 1 " in line]
        self.assertEqual([", keeping only what is published" in line for line in checks], [True, False], checks)

    def test_a_note_counts_with_its_diagnostic(self):
        # JMP loop: not-a-number and its note; FOO: an error.
        text = "JMP loop\nloop: NOP\n" + self.WRONG
        self.assertEqual(self.opened(self.start({"diagnostics": {"limit": 2}}), text),
                         [(0, 4, "not-a-number", 2, None), (2, 8, "unknown-mnemonic", 1, None), self.left_out(0, 4, 1, 2)])

    def test_the_default_and_the_changes_of_the_setting(self):
        text = self.WARNED * 2500 + self.WRONG
        server = self.start()
        published = self.opened(server, text)
        self.assertEqual(len(published), 1001)
        self.assertEqual(published[999], (2500, 8, "unknown-mnemonic", 1, None))
        self.assertEqual(published[1000], self.left_out(999, 17, 1501, 1000))
        # The settings change the limit and every document is published again.
        server.notify("workspace/didChangeConfiguration", {"settings": {"hoxen": {"diagnostics": {"limit": 2}}}})
        self.assertEqual([d["severity"] for d in server.diagnostics(URI, 1)["diagnostics"]], [2, 1, 3])
        # A value that is no whole number from 1 changes nothing.
        for wrong in (0, -1, 2.5, "5", None, {}):
            with self.subTest(wrong=wrong):
                server.notify("workspace/didChangeConfiguration", {"settings": {"hoxen": {"diagnostics": {"limit": wrong}}}})
                self.assertEqual(len(server.diagnostics(URI, 1)["diagnostics"]), 3)
        self.assertEqual(self.opened(self.start({"diagnostics": {"limit": "many"}}), self.WARNED * 1001)[-1],
                         self.left_out(1000, 17, 1, 1000))


class MemoryTest(ServerTest):
    def resident_kib(self, at_most=None):
        """The server's resident set once it is at rest, or once it is at
        most at_most KiB, which it may take a moment to give back."""
        self.server.request("textDocument/documentSymbol", {"textDocument": {"uri": "file:///none"}})
        for _ in range(2000):  # up to 20 s, as the client's waits, for a loaded machine
            with open("/proc/%d/status" % self.server.process.pid) as status:
                resident = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
            if at_most is None or resident <= at_most:
                break
            time.sleep(0.01)
        return resident

    @unittest.skipIf(os.environ.get("HOXEN_SANITIZED"), "a sanitizer's allocator keeps freed memory its own way")
    @unittest.skipUnless(os.path.exists("/proc/self/status"), "no /proc to read the resident set from")
    def test_closed_documents_give_their_memory_back(self):
        before = self.resident_kib()
        program = "".join("l%d: ADD %%r1, %%r2\n        JMP @l%d\n" % (n, n) for n in range(15000))
        for round_number in range(2):
            uris = ["file:///work/big%d.hasm" % n for n in range(2)]
            for uri in uris:
                self.open(program, uri=uri, version=round_number + 1)
            opened = self.resident_kib()
            for uri in uris:
                self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
            bound = before + (opened - before) / 4
            closed = self.resident_kib(at_most=bound)
            with self.subTest(round=round_number):
                self.assertLessEqual(closed, bound, (before, opened, closed))


def semantic_tokens(data, capabilities):
    """(line, character, length, type) of each token of packed data."""
    types = capabilities["semanticTokensProvider"]["legend"]["tokenTypes"]
    found, line, character = [], 0, 0
    for index in range(0, len(data), 5):
        delta_line, delta_character, length, kind, _ = data[index:index + 5]
        line += delta_line
        character = delta_character if delta_line else character + delta_character
        found.append((line, character, length, types[kind]))
    return found


class MethodTest(ServerTest):
    def setUp(self):
        super().setUp()
        self.published = self.open(DEMO)

    def hover_text(self, line, character):
        result = self.server.result("textDocument/hover", self.at(line, character))
        return None if result is None else result["contents"]["value"]

    def test_a_clean_program_has_no_diagnostics(self):
        self.assertEqual(self.published, {"uri": URI, "version": 1, "diagnostics": []})

    def test_diagnostics_with_code_severity_range_and_related_place(self):
        text = "loop: NOP\n        ADD %r1, 0x10\nloop: NOP\n        JMP @Loop\n"
        published = self.open(text, version=7)
        self.assertEqual(published["version"], 7)
        found = [(d["code"], d["severity"], d["range"]) for d in published["diagnostics"]]
        self.assertEqual(found, [
            ("not-a-number", 2, span(1, 17, 21)),
            ("duplicate-label", 2, span(2, 0, 4)),
            ("undefined-label", 1, span(3, 12, 17)),
            ("undefined-label", 3, span(3, 12, 17)),
        ])
        by_code = {(d["code"], d["severity"]): d for d in published["diagnostics"]}
        self.assertEqual(by_code[("not-a-number", 2)]["message"], "operand '0x10' is read as 0")
        self.assertEqual(by_code[("undefined-label", 1)]["message"], "undefined label 'Loop'")
        self.assertIn("'loop'", by_code[("undefined-label", 3)]["message"])
        related = by_code[("duplicate-label", 2)]["relatedInformation"]
        self.assertEqual(related, [{"location": {"uri": URI, "range": span(0, 0, 4)}, "message": "first defined here"}])

    def test_hover(self):
        cases = [  # (line, character, texts the hover must hold)
            (2, 9, ["**ADD**", "family 8", "variant 0", "category CMP", "mode user", "0003: [0x20010507] ADD %r5, %r7"]),
            (3, 10, ["family 8", "mode kernel", "0004: [0x20090507] ADD.kernel %r5, %r7"]),
            (1, 9, ["set", "0000: [0x30410303] XOR %r3, %r3", "0001: [0x5442032A] LDI %r3, 42"]),
            (2, 14, ["register 5"]),
            (5, 13, ["`300` becomes 44"]),
            (1, 17, ["42"]),
            (4, 14, ["label `loop`", "word 3", "line 3"]),
            (2, 1, ["label `loop`", "word 3"]),
        ]
        for line, character, texts in cases:
            with self.subTest(line=line, character=character):
                text = self.hover_text(line, character)
                for expected in texts:
                    self.assertIn(expected, text)
        self.assertIsNone(self.hover_text(0, 3))   # a comment
        self.assertIsNone(self.hover_text(2, 6))   # blanks

    def test_definition_references_and_highlights(self):
        definition = [{"uri": URI, "range": span(2, 0, 4)}]
        self.assertEqual(self.server.result("textDocument/definition", self.at(4, 14)), definition)
        self.assertEqual(self.server.result("textDocument/definition", self.at(2, 2)), definition)
        self.assertEqual(self.server.result("textDocument/definition", self.at(2, 9)), [])
        with_declaration = self.server.result("textDocument/references", self.at(4, 14, context={"includeDeclaration": True}))
        self.assertEqual(with_declaration, definition + [{"uri": URI, "range": span(4, 13, 17)}])
        without = self.server.result("textDocument/references", self.at(2, 0, context={"includeDeclaration": False}))
        self.assertEqual(without, [{"uri": URI, "range": span(4, 13, 17)}])
        highlights = self.server.result("textDocument/documentHighlight", self.at(4, 14))
        self.assertEqual(highlights, [{"range": span(2, 0, 4), "kind": 3}, {"range": span(4, 13, 17), "kind": 2}])

    def test_rename(self):
        self.assertEqual(self.server.result("textDocument/prepareRename", self.at(4, 15)),
                         {"range": span(4, 13, 17), "placeholder": "loop"})
        self.assertIsNone(self.server.result("textDocument/prepareRename", self.at(3, 10)))
        edit = self.server.result("textDocument/rename", self.at(4, 15, newName="again"))
        self.assertEqual(apply_edits(DEMO, edit["changes"][URI]), DEMO.replace("loop", "again"))
        for refused in ["two words", "a,b", "x:", "", "n" * 64, "start"]:
            with self.subTest(refused=refused):
                response = self.server.request("textDocument/rename", self.at(4, 15, newName=refused))
                self.assertEqual(response["error"]["code"], -32803)
        self.assertEqual(self.server.request("textDocument/rename", self.at(3, 10, newName="x"))["error"]["code"], -32803)

    def test_document_symbols(self):
        symbols = self.server.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
        self.assertEqual([(s["name"], s["detail"], s["range"], s["selectionRange"]) for s in symbols],
                         [("start", "word 0", span(1, 0, 5), span(1, 0, 5)), ("loop", "word 3", span(2, 0, 4), span(2, 0, 4))])

    def completion_labels(self, text, line, character):
        self.change(2, [{"text": text}])
        result = self.server.result("textDocument/completion", self.at(line, character))
        return [item["label"] for item in result["items"]], result["items"]

    def test_completion(self):
        labels, items = self.completion_labels("loop: NOP\n        ad", 1, 10)
        self.assertIn("add", labels)
        self.assertIn("add_sat", labels)
        self.assertIn("set", labels)
        self.assertNotIn("ADD", labels)
        self.assertEqual(items[labels.index("add")]["textEdit"]["range"], span(1, 8, 10))
        self.assertIn("family 8", items[labels.index("add")]["documentation"]["value"])
        labels, _ = self.completion_labels("        Ad", 0, 10)
        self.assertIn("ADD", labels)
        labels, _ = self.completion_labels("        add.k", 0, 13)
        self.assertEqual(sorted(labels), ["add.kernel", "add.system", "add.user"])
        labels, items = self.completion_labels("loop: NOP\nend: NOP\n        JMP @", 2, 13)
        self.assertEqual(labels, ["loop", "end"])
        self.assertEqual(items[0]["textEdit"]["range"], span(2, 13, 13))
        labels, items = self.completion_labels("        ADD %", 0, 13)
        self.assertEqual(len(labels), 256)
        self.assertEqual(labels[:2], ["%r0", "%r1"])
        self.assertEqual(items[0]["textEdit"]["range"], span(0, 12, 13))
        labels, _ = self.completion_labels("        ADD %h", 0, 14)
        self.assertEqual(labels[-1], "%h255")
        self.assertEqual(self.completion_labels("        ADD 1", 0, 13)[0], [])
        self.assertEqual(self.completion_labels("        ; ad", 0, 12)[0], [])

    def test_inlay_hints(self):
        hints = self.server.result("textDocument/inlayHint", {"textDocument": {"uri": URI}, "range": WHOLE})
        labels = [(h["position"], h["label"]) for h in hints]
        self.assertEqual(labels[0], (position(1, 8), "0000:"))
        self.assertEqual(labels[1][0], position(1, 19))
        self.assertIn("[0x30410303] XOR %r3, %r3", labels[1][1])
        self.assertIn("[0x5442032A] LDI %r3, 42", labels[1][1])
        self.assertEqual(labels[2:], [(position(2, 8), "0003:"), (position(3, 8), "0004:"), (position(4, 8), "0005:"),
                                      (position(5, 8), "0006:")])
        some = self.server.result("textDocument/inlayHint", {"textDocument": {"uri": URI}, "range": span(3, 0, 0, end_line=4)})
        self.assertEqual([h["label"] for h in some], ["0004:"])

    def code_actions(self, text, line):
        self.change(2, [{"text": text}])
        diagnostics = self.server.diagnostics(URI, 2)
        actions = self.server.result("textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": span(line, 0, 0, end_line=line + 1),
            "context": {"diagnostics": diagnostics["diagnostics"]}})
        return {a["title"]: a for a in actions}

    def check_fixed(self, text, action, expected_text, version=3):
        fixed = apply_edits(text, action["edit"]["changes"][URI])
        self.assertEqual(fixed, expected_text)
        self.change(version, [{"text": fixed}])
        return self.server.diagnostics(URI, version)["diagnostics"]

    def test_code_actions_apply_the_fixes(self):
        cases = [  # (source, line, title, text after the fix)
            ("        ADD %r1, 0x10\n", 0, "Replace '0x10' with '16'", "        ADD %r1, 16\n"),
            ("loop: NOP\n        JMP @Loop\n", 1, "Replace 'Loop' with 'loop'", "loop: NOP\n        JMP @loop\n"),
            ("foo : NOP\n", 0, "Remove ' '", "foo: NOP\n"),
        ]
        for text, line, title, expected in cases:
            with self.subTest(title):
                actions = self.code_actions(text, line)
                self.assertIn(title, actions)
                self.assertEqual(actions[title]["kind"], "quickfix")
                self.assertTrue(actions[title]["isPreferred"])
                self.assertEqual(self.check_fixed(text, actions[title], expected), [])
        bom = "\ufeffstart: NOP\n"
        fixes = [a for a in self.code_actions(bom, 0).values() if a["isPreferred"]]
        self.assertEqual(len(fixes), 1)
        self.assertEqual(self.check_fixed(bom, fixes[0], "start: NOP\n"), [])

    def test_code_actions_add_the_suppression_comment(self):
        cases = [  # (source, line, code, text after the action)
            ("    ADD %r1, 0x10\r\n", 0, "not-a-number", "    ; hoxen-check: disable=not-a-number\r\n    ADD %r1, 0x10\r\n"),
            ("; hoxen-check: disable=value-cut\n        ADD %r1, 0x10 300\n", 1, "not-a-number",
             "; hoxen-check: disable=value-cut,not-a-number\n        ADD %r1, 0x10 300\n"),
        ]
        for text, line, code, expected in cases:
            with self.subTest(code):
                actions = self.code_actions(text, line)
                title = "Disable %s on this line" % code
                self.assertIn(title, actions)
                remaining = self.check_fixed(text, actions[title], expected)
                self.assertNotIn(code, [d["code"] for d in remaining])
        # Errors cannot be silenced: no suppression for them.
        actions = self.code_actions("        FOO\n", 0)
        self.assertEqual([t for t in actions if t.startswith("Disable")], [])

    def test_semantic_tokens(self):
        self.change(2, [{"text": "loop: add.kernel %r5, 7 ; note\n        JMP @loop\n"}])
        data = self.server.result("textDocument/semanticTokens/full", {"textDocument": {"uri": URI}})["data"]
        self.assertEqual(semantic_tokens(data, self.capabilities), [
            (0, 0, 4, "label"), (0, 6, 3, "keyword"), (0, 9, 7, "modifier"), (0, 17, 3, "variable"),
            (0, 22, 1, "number"), (0, 24, 6, "comment"), (1, 8, 3, "keyword"), (1, 12, 5, "label")])
        self.assertEqual([data[i + 4] for i in range(0, len(data), 5)], [1, 0, 0, 0, 0, 0, 0, 0])


class FormattingTest(ServerTest):
    """Formatting gives the formatter's text as edits; a range changes only
    the lines it touches, in UTF-16 positions past a wide character."""
    SOURCE = "\u00e9t\u00e9: ADD %r1,%r2 ; \U0001F600 sum\n  NOP\nHALT"
    FORMATTED = "\u00e9t\u00e9:    ADD %r1, %r2            ; \U0001F600 sum\n        NOP\n        HALT\n"
    OPTIONS = {"tabSize": 4, "insertSpaces": True}

    def setUp(self):
        super().setUp()
        self.open(self.SOURCE)

    def test_formatting_gives_the_formatters_text(self):
        edits = self.server.result("textDocument/formatting", {"textDocument": {"uri": URI}, "options": self.OPTIONS})
        self.assertEqual(apply_edits(self.SOURCE, edits), self.FORMATTED)
        if hoxen is not None:
            self.assertEqual(self.FORMATTED, hoxen.format(self.SOURCE))
        self.change(2, [{"text": self.FORMATTED}])
        self.assertEqual(self.server.result("textDocument/formatting", {"textDocument": {"uri": URI},
                                                                        "options": self.OPTIONS}), [])

    def test_range_formatting_changes_the_lines_it_touches(self):
        cases = [  # (range, text after the edits)
            (span(1, 1, 1), "\u00e9t\u00e9: ADD %r1,%r2 ; \U0001F600 sum\n        NOP\nHALT"),
            (span(0, 20, 20), "\u00e9t\u00e9:    ADD %r1, %r2            ; \U0001F600 sum\n  NOP\nHALT"),
            ({"start": position(1, 0), "end": position(2, 2)}, "\u00e9t\u00e9: ADD %r1,%r2 ; \U0001F600 sum\n"
                                                               "        NOP\n        HALT\n"),
            # The first line selected whole ends at the start of the second, which stays.
            ({"start": position(0, 0), "end": position(1, 0)}, "\u00e9t\u00e9:    ADD %r1, %r2            ; \U0001F600 sum\n"
                                                               "  NOP\nHALT"),
        ]
        for selection, expected in cases:
            with self.subTest(selection=selection):
                edits = self.server.result("textDocument/rangeFormatting", {
                    "textDocument": {"uri": URI}, "range": selection, "options": self.OPTIONS})
                self.assertEqual(apply_edits(self.SOURCE, edits), expected)


class FixAllTest(ServerTest):
    """The source action source.fixAll.hoxen, given only when asked for,
    makes the text hoxen-check --fix writes as one edit of whole lines."""
    FIX_ALL = "source.fixAll.hoxen"
    # README: --fix writes a mode suffix read as user mode '.user'.
    USR = "; fixed on save\nloop:   ADD.usr %r1, %r2\n        JMP @loop\n"

    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.opened = 0

    def actions(self, text, only, line=0, settings=None):
        """The file holding text, in a folder of its own with settings as its
        .hoxen-check file unless it is None, and the actions asked for line
        of it, with only as the context's only unless it is None."""
        self.opened += 1
        folder = os.path.join(self.folder, str(self.opened))
        os.mkdir(folder)
        if settings is not None:
            with open(os.path.join(folder, ".hoxen-check"), "w") as rc:
                rc.write(settings)
        path = os.path.join(folder, "p.hasm")
        with open(path, "w", newline="") as source:
            source.write(text)
        uri = "file://" + path
        self.open(text, uri=uri)
        context = {"diagnostics": []} if only is None else {"diagnostics": [], "only": only}
        return path, self.server.result("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": span(line, 0, 0, end_line=line + 1), "context": context})

    @staticmethod
    def fixed_by_hoxen_check(path):
        subprocess.run([HOXEN_CHECK, "--fix", path], capture_output=True, timeout=20)
        with open(path, newline="") as fixed:
            return fixed.read()

    def test_fix_all_writes_what_hoxen_check_fix_writes(self):
        cases = [  # (source, the edit's range, or None where only hoxen-check tells the text)
            (self.USR, span(1, 0, 0, end_line=2)),
            ("NOP.usr", span(0, 0, 7)),
            ("start:  NOP.usr\r\n        ADD %r1, %r2, %r3\r\n        NOP ; hoxen-check: disable=value-cutt\r\n"
             "        ADD.usr %r1, 0x10\r\n        JMP @start\r\n", None),
        ]
        for text, replaced in cases:
            with self.subTest(text=text):
                path, actions = self.actions(text, [self.FIX_ALL])
                self.assertEqual([(a["title"], a["kind"]) for a in actions], [("Apply every safe fix", self.FIX_ALL)])
                edits = next(iter(actions[0]["edit"]["changes"].values()))
                self.assertEqual(len(edits), 1)
                if replaced is not None:
                    self.assertEqual(edits[0]["range"], replaced)
                fixed = apply_edits(text, edits)
                self.assertIn(".user", fixed)
                self.assertEqual(fixed, self.fixed_by_hoxen_check(path))

    def test_fix_all_is_given_only_when_asked_for(self):
        cases = [  # (context.only, the kinds of the actions for the line of ADD.usr)
            (None, {"quickfix"}),
            (["quickfix"], {"quickfix"}),
            (["source.organizeImports"], set()),
            (["refactor", "source.fixAll.hoxen.more"], set()),
            (["source.fixAll.hoxen"], {self.FIX_ALL}),
            (["source.fixAll"], {self.FIX_ALL}),
            (["source"], {self.FIX_ALL}),
            (["quickfix", "source"], {"quickfix", self.FIX_ALL}),
        ]
        for only, kinds in cases:
            with self.subTest(only=only):
                self.assertEqual({a["kind"] for a in self.actions(self.USR, only, line=1)[1]}, kinds)

    def test_no_fix_all_where_no_safe_fix_changes_the_text(self):
        cases = [  # (source, the settings file)
            ("loop: NOP\n        JMP @loop\n", None),
            ("        ADD %r1, 0x10\n", None),  # '16' is an unsafe fix
            ("        FOO\n", None),
            (self.USR, "disable=unknown-mode\n"),  # as hoxen-check, the warnings not shown are not fixed
            (self.USR, "severity=error\n"),
        ]
        for text, settings in cases:
            with self.subTest(text=text, settings=settings):
                path, actions = self.actions(text, [self.FIX_ALL], settings=settings)
                self.assertEqual(actions, [])
                self.assertEqual(self.fixed_by_hoxen_check(path), text)


@unittest.skipIf(hoxen is None, "the Python package is not importable here")
class SameAsTheLibraryTest(ServerTest):
    """The server renders the library's answers: hovers and code actions
    equal hoxen.hover and hoxen.actions for the same source and place."""
    SOURCE = ("loop: ADD %r1, 0x10, %r3\n"
              "; hoxen-check: disable=value-cut\n"
              "  set.kernel %r300, 4294967296\n"
              "foo : NOP.usr 300\n"
              "  JMP @loop\n")

    def setUp(self):
        super().setUp()
        self.open(self.SOURCE)
        starts = [0] + [m.end() for m in re.finditer("\n", self.SOURCE)]
        self.places = [(line, offset - start) for line, start in enumerate(starts)
                       for offset in range(start, starts[line + 1] if line + 1 < len(starts) else start)]

    def test_hovers(self):
        for offset, (line, character) in enumerate(self.places):
            with self.subTest(line=line, character=character):
                result = self.server.result("textDocument/hover", self.at(line, character))
                self.assertEqual(None if result is None else result["contents"]["value"], hoxen.hover(self.SOURCE, offset))

    def test_code_actions(self):
        for offset, (line, character) in enumerate(self.places):
            with self.subTest(line=line, character=character):
                actions = self.server.result("textDocument/codeAction", {
                    "textDocument": {"uri": URI}, "range": span(line, character, character), "context": {"diagnostics": []}})
                served = [(a["title"], a["isPreferred"], apply_edits(self.SOURCE, a["edit"]["changes"][URI]))
                          for a in actions]
                library = [(a.title, a.preferred, hoxen.apply_edits(self.SOURCE, a.edits))
                           for a in hoxen.actions(self.SOURCE, offset, offset)]
                self.assertEqual(served, library)


class CodesAndSettingsTest(ServerTest):
    """Each diagnostic links to its code's entry on the installed page; a
    document's folder's .hoxen-check settings choose what is published."""

    SOURCE = "JMP loop\nloop: ADD %r1, 300\nFOO\n"  # not-a-number and its note, value-cut, unknown-mnemonic

    def test_every_diagnostic_links_to_its_code(self):
        relative = os.environ.get("HOXEN_CODES_PAGE_FROM_BINDIR")
        diagnostics = self.open(self.SOURCE)["diagnostics"]
        self.assertEqual(len(diagnostics), 4)
        for d in diagnostics:
            if relative is None:
                self.assertNotIn("codeDescription", d)
                continue
            page = os.path.normpath(os.path.join(os.path.dirname(os.path.realpath(SERVER)), relative))
            self.assertEqual(d["codeDescription"], {"href": "file://" + page + "#" + d["code"]})

    def test_the_nearest_settings_file_chooses(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "sub", "deeper"))
            with open(os.path.join(folder, ".hoxen-check"), "w") as settings:
                settings.write("# the project's\ndisable = value-cut\n")
            codes = lambda uri: [(d["code"], d["severity"]) for d in self.open(self.SOURCE, uri=uri)["diagnostics"]]
            self.assertEqual(codes("file://" + folder + "/sub/deeper/p.hasm"),
                             [("not-a-number", 2), ("not-a-number", 3), ("unknown-mnemonic", 1)])
            with open(os.path.join(folder, "sub", ".hoxen-check"), "w") as settings:
                settings.write("severity=error\n")
            self.assertEqual(codes("file://" + folder + "/sub/deeper/q.hasm"), [("unknown-mnemonic", 1)])
            with open(os.path.join(folder, "sub", ".hoxen-check"), "w") as settings:
                settings.write("ignore=value-cut\n")
            self.assertEqual(len(codes("file://" + folder + "/sub/r.hasm")), 4, "no line of a bad file applies")
            self.assertEqual(len(codes("untitled:Untitled-1")), 4)

    def test_formatting_takes_the_layout_of_the_settings_file(self):
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, ".hoxen-check"), "w") as settings:
                settings.write("indent=2\nmnemonic-case=upper\n")
            uri = "file://" + folder + "/p.hasm"
            self.open("  nop ; x\n", uri=uri)
            edits = self.server.result("textDocument/formatting", {"textDocument": {"uri": uri},
                                                                   "options": {"tabSize": 8, "insertSpaces": True}})
            self.assertEqual(apply_edits("  nop ; x\n", edits), "  NOP                           ; x\n")


class BadSettingsFileTest(ServerTest):
    """A .hoxen-check file with a bad line: hoxen-check and hoxen-format
    refuse the files it governs (status 2, the file, line and reason); the
    server tells the same to the user once for each text of the file,
    applies none of its lines (every diagnostic is published, nothing is
    formatted or fixed) and, when the file is open, marks its bad line."""
    BAD = "severity=error\ndisable=not-a-numbr\nindent=4\n"
    SOURCE = "  nop ; x\n        ADD.usr %r1, 0x10\n"  # unknown-mode (with a safe fix) and not-a-number

    def setUp(self):
        super().setUp()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = os.path.realpath(folder.name)
        self.rc = os.path.join(self.folder, ".hoxen-check")
        self.write(self.rc, self.BAD)
        self.write(os.path.join(self.folder, "p.hasm"), self.SOURCE)
        self.uri = "file://" + os.path.join(self.folder, "p.hasm")

    @staticmethod
    def write(path, text):
        with open(path, "w") as out:
            out.write(text)

    def published(self, version):
        """The codes published for a version of the source (opened at 1, changed
        after), and the messages shown to the user before them."""
        if version == 1:
            diagnostics = self.open(self.SOURCE, uri=self.uri)
        else:
            self.change(version, [{"text": self.SOURCE}], uri=self.uri)
            diagnostics = self.server.diagnostics(self.uri, version)
        codes = [d["code"] for d in diagnostics["diagnostics"]]
        shown = [m["params"] for m in self.server.held if m.get("method") == "window/showMessage"]
        self.server.held = [m for m in self.server.held if m.get("method") != "window/showMessage"]
        return codes, shown

    def tool_reason(self, tool):
        run = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(HOXEN_CHECK)), tool), "p.hasm"], cwd=self.folder,
                             capture_output=True, text=True, timeout=20)
        self.assertEqual((run.returncode, run.stdout), (2, ""), run.stderr)
        prefix = tool + ": .hoxen-check:"
        self.assertTrue(run.stderr.startswith(prefix) and run.stderr.endswith("\n"), run.stderr)
        return run.stderr[len(prefix):-1]

    def test_the_server_tells_and_applies_what_the_tools_apply(self):
        reason = self.tool_reason("hoxen-check")
        self.assertEqual(self.tool_reason("hoxen-format"), reason)
        self.assertTrue(reason.startswith("2: no warning is called 'not-a-numbr'"), reason)
        told = self.rc + ":" + reason
        codes, shown = self.published(1)
        self.assertEqual(codes, ["unknown-mode", "not-a-number"])  # severity=error on line 1 does not hold either
        self.assertEqual(len(shown), 1)
        self.assertEqual(shown[0]["type"], 1)
        self.assertTrue(shown[0]["message"].startswith(told + " (this settings file is not applied"), shown[0])
        response = self.server.request("textDocument/formatting", {"textDocument": {"uri": self.uri},
                                                                   "options": {"tabSize": 8, "insertSpaces": True}})
        self.assertEqual(response["error"]["code"], -32803)
        self.assertTrue(response["error"]["message"].startswith("not formatted: " + told), response)
        self.assertEqual(self.server.result("textDocument/codeAction", {
            "textDocument": {"uri": self.uri}, "range": span(1, 0, 0, end_line=2),
            "context": {"diagnostics": [], "only": ["source.fixAll.hoxen"]}}), [])

    def test_told_once_for_each_text_of_the_file(self):
        cases = [  # (the settings file's text, the codes published, the lines told of the file)
            (self.BAD, ["unknown-mode", "not-a-number"], [":2: no warning is called 'not-a-numbr'"]),
            (self.BAD, ["unknown-mode", "not-a-number"], []),
            ("severity=error\ndisable=value-cutt\n", ["unknown-mode", "not-a-number"],
             [":2: no warning is called 'value-cutt'"]),
            ("severity=error\n", [], []),
            ("severity=error\nindent=-4\n", ["unknown-mode", "not-a-number"], [":2: invalid value '-4' for indent"]),
        ]
        for version, (settings, codes, told) in enumerate(cases, start=1):
            with self.subTest(version=version, settings=settings):
                self.write(self.rc, settings)
                published, shown = self.published(version)
                self.assertEqual(published, codes)
                self.assertEqual(len(shown), len(told), shown)
                for message, line in zip(shown, told):
                    self.assertTrue(message["message"].startswith(self.rc + line), message)

    def test_the_open_settings_file_shows_its_bad_line(self):
        rc_uri = "file://" + self.rc
        cases = [  # (the text in the editor, the diagnostics of the file)
            (self.BAD, [(span(1, 0, 19), 1, "no warning is called 'not-a-numbr'")]),
            ("# a comment\r\n\n  exclude = gen\r\nindent=x # four\n", [(span(3, 0, 15), 1, "invalid value 'x' for indent")]),
            ("severity=error\n", []),
        ]
        for version, (text, expected) in enumerate(cases, start=1):
            with self.subTest(text=text):
                if version == 1:
                    diagnostics = self.open(text, uri=rc_uri)
                else:
                    self.change(version, [{"text": text}], uri=rc_uri)
                    diagnostics = self.server.diagnostics(rc_uri, version)
                found = [(d["range"], d["severity"], d["message"]) for d in diagnostics["diagnostics"]]
                self.assertEqual(len(found), len(expected), found)
                for (where, severity, message), (want_where, want_severity, want_start) in zip(found, expected):
                    self.assertEqual((where, severity), (want_where, want_severity))
                    self.assertTrue(message.startswith(want_start), message)
        # Saved, it governs the open source at once: severity=error holds.
        self.assertEqual(self.published(1)[0], ["unknown-mode", "not-a-number"])
        self.write(self.rc, "severity=error\n")
        self.server.notify("textDocument/didSave", {"textDocument": {"uri": rc_uri}})
        self.assertEqual(self.server.diagnostics(self.uri, 1)["diagnostics"], [])
        # No source request finds anything in it.
        self.assertIsNone(self.server.result("textDocument/hover", self.at(0, 3, uri=rc_uri)))
        self.assertEqual(self.server.result("textDocument/formatting", {"textDocument": {"uri": rc_uri},
                                                                        "options": {"tabSize": 8}}), [])
        self.assertIsNone(self.server.result("textDocument/semanticTokens/full", {"textDocument": {"uri": rc_uri}}))


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    HOXEN_CHECK = os.environ.get("HOXEN_CHECK", os.path.join(os.path.dirname(SERVER), "hoxen-check"))
    unittest.main()
