"""A small client of the language server for tests and the benchmark: it
starts the server binary, frames messages, and reads the server's messages
on a thread so that a test can wait for the one it expects."""
import json
import queue
import subprocess
import threading


class ServerProcess:
    def __init__(self, binary, *args):
        self.process = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.messages = queue.Queue()
        self.held = []
        self.next_id = 1
        self.stderr_lines = []
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self.stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.stderr_reader.start()

    def _read_stdout(self):
        stream = self.process.stdout
        while True:
            length = None
            while True:
                line = stream.readline()
                if not line:
                    self.messages.put(None)
                    return
                if line == b"\r\n":
                    break
                name, _, value = line.decode("ascii").partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value)
            body = stream.read(length)
            self.messages.put(json.loads(body))

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line.decode("utf-8", "replace"))

    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    @staticmethod
    def frame(message):
        body = json.dumps(message).encode("utf-8")
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def send(self, message):
        self.send_bytes(self.frame(message))

    def notify(self, method, params=None):
        self.send({"jsonrpc": "2.0", "method": method, "params": params if params is not None else {}})

    def request_message(self, method, params=None):
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.next_id += 1
        return message

    def receive(self, timeout=20):
        message = self.messages.get(timeout=timeout)
        if message is None:
            raise EOFError("the server closed its output")
        return message

    def wait_for(self, predicate, timeout=20, skipped=None):
        """The first message, held back or new, that predicate accepts. The
        others are held back for later waits, and new ones also go to skipped."""
        for index, message in enumerate(self.held):
            if predicate(message):
                return self.held.pop(index)
        while True:
            message = self.receive(timeout)
            if predicate(message):
                return message
            self.held.append(message)
            if skipped is not None:
                skipped.append(message)

    def request(self, method, params=None, skipped=None):
        """The whole response (result or error) to a new request."""
        message = self.request_message(method, params)
        self.send(message)
        return self.wait_for(lambda m: m.get("id") == message["id"] and "method" not in m, skipped=skipped)

    def result(self, method, params=None):
        response = self.request(method, params)
        if "error" in response:
            raise AssertionError("%s failed: %s" % (method, response["error"]))
        return response["result"]

    def initialize(self):
        result = self.result("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        self.notify("initialized")
        return result

    def diagnostics(self, uri, version=None, timeout=20):
        return self.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                             and m["params"]["uri"] == uri
                             and (version is None or m["params"].get("version") == version), timeout)["params"]

    def close_input(self):
        self.process.stdin.close()

    def wait(self, timeout=20):
        """The exit status, once the server has ended and all it logged is read."""
        status = self.process.wait(timeout)
        self.stderr_reader.join(timeout)
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (BrokenPipeError, ValueError):
                pass
