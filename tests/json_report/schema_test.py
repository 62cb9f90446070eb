"""hoxen-check's JSON reports against hoxen-check-report.schema.json: real
reports of every kind the end-to-end tests make (fixes safe and unsafe,
related places, notes, the assembler's own line, several files, one
unreadable, strict UTF-8 of any bytes, standard input, a folder checked by
several jobs), as json and as json-lines, each valid under the schema and
holding no member it does not describe; the two formats hold the same
objects; and the schema refuses what breaks the format.

Run by CTest: HOXEN_CHECK=hoxen-check HOXEN_REPORT_SCHEMA=schema python3 schema_test.py
"""
import copy
import json
import os
import pathlib
import subprocess
import tempfile
import unittest

import jsonschema

CHECKER = os.environ["HOXEN_CHECK"]
SCHEMA = json.loads(pathlib.Path(os.environ["HOXEN_REPORT_SCHEMA"]).read_text(encoding="utf-8"))

DUPLICATE_AND_NOTED = "x: NOP\n  x: ADD %r1, 0x10\nloop: NOP\nJMP loop\n"
# name, files (a name of bytes is one that is not UTF-8), arguments, standard input
REPORTS = [
    ("an unsafe fix", {"p.hasm": "ADD %r1, 0x10\n"}, ["p.hasm"], None),
    ("nothing to report", {"p.hasm": "NOP\n"}, ["p.hasm"], None),
    ("several files, one unreadable", {"a.hasm": "FOO\n", "b.hasm": "BAR\n", "c.hasm": ""},
     ["b.hasm", "missing.hasm", "c.hasm", "a.hasm"], None),
    ("a related place, fixes and a note", {"p.hasm": DUPLICATE_AND_NOTED}, ["p.hasm"], None),
    ("a safe fix", {"p.hasm": "ADD.usr %r1\n"}, ["p.hasm"], None),
    ("the assembler's line", {"p.hasm": "x: NOP ;" + "c" * 503 + "; more\nx: NOP\nADD %r1, 0x10\n"}, ["p.hasm"], None),
    ("bytes that are not UTF-8, in the source and the path", {b"p\xed\xa0\x80.hasm": b"F\"\\\xff\x01\xc0\xaf\n"},
     [b"p\xed\xa0\x80.hasm"], None),
    ("standard input", {}, ["-"], b"JMP @Loop\nloop: NOP\n"),
    ("a folder by several jobs", {f"src/f{i}.hasm": "ADD %r1, 300\nJMP loop\nloop: FOO\n" for i in range(6)},
     ["--jobs=3", "src"], None),
]


def strict(schema):
    """The schema with no member beyond those it describes, at every level."""
    schema = copy.deepcopy(schema)

    def close(node):
        if isinstance(node, dict):
            if node.get("type") == "object" and "properties" in node:
                node["additionalProperties"] = False
            for value in node.values():
                close(value)
        elif isinstance(node, list):
            for value in node:
                close(value)

    close(schema)
    return schema


def run_reports():
    """Each case's json report and its json-lines objects."""
    reports = {}
    for name, files, arguments, standard_input in REPORTS:
        with tempfile.TemporaryDirectory() as folder:
            for path, text in files.items():
                target = pathlib.Path(os.fsdecode(path)) if isinstance(path, bytes) else pathlib.Path(path)
                target = pathlib.Path(folder) / target
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(text if isinstance(text, bytes) else text.encode("utf-8"))
            outputs = [
                subprocess.run([CHECKER, "--format=" + form, *arguments], cwd=folder, input=standard_input,
                               capture_output=True, check=False).stdout.decode("utf-8")
                for form in ("json", "json-lines")
            ]
        reports[name] = (json.loads(outputs[0]), [json.loads(line) for line in outputs[1].splitlines()])
    return reports


class ReportSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        jsonschema.Draft202012Validator.check_schema(SCHEMA)
        cls.validator = jsonschema.Draft202012Validator(SCHEMA)
        cls.strict = jsonschema.Draft202012Validator(strict(SCHEMA))
        cls.reports = run_reports()

    def assert_valid(self, document, what):
        for validator in (self.validator, self.strict):
            errors = [error.message for error in validator.iter_errors(document)]
            self.assertEqual(errors, [], what)

    def test_every_report_and_every_line_is_valid(self):
        for name, (report, lines) in self.reports.items():
            self.assert_valid(report, name)
            for line in lines:
                self.assert_valid(line, f"{name}: {line}")

    def test_json_lines_are_the_reports_objects_each_with_the_version(self):
        for name, (report, lines) in self.reports.items():
            self.assertEqual(report["version"], 1, name)
            self.assertEqual([line["version"] for line in lines], [1] * len(lines), name)
            self.assertEqual([{k: v for k, v in line.items() if k != "version"} for line in lines],
                             report["diagnostics"], name)

    def test_the_reports_hold_every_member_the_schema_describes(self):
        described = SCHEMA["$defs"]["diagnostic"]["properties"]
        inners = ("fix", "related")
        wanted = set(described) | {f"{inner}.{member}" for inner in inners for member in described[inner]["properties"]}
        seen = set()
        for _, lines in self.reports.values():
            for line in lines:
                seen.update(line)
                seen.update(f"{inner}.{member}" for inner in inners for member in line.get(inner, {}))
        self.assertEqual(wanted - seen, set())

    def test_the_schema_refuses_what_breaks_the_format(self):
        report, lines = self.reports["a related place, fixes and a note"]
        note = next(index for index, d in enumerate(report["diagnostics"]) if d["severity"] == "note")

        def changed(document, change):
            document = copy.deepcopy(document)
            change(document)
            return document

        broken = {
            "a report without its version": changed(report, lambda r: r.pop("version")),
            "a report of another version": changed(report, lambda r: r.update(version=2)),
            "a bare array of diagnostics": report["diagnostics"],
            "a line without its version": changed(lines[0], lambda d: d.pop("version")),
            "a report's diagnostic with a version": changed(report, lambda r: r["diagnostics"][0].update(version=1)),
            "a diagnostic without its code": changed(report, lambda r: r["diagnostics"][0].pop("code")),
            "a severity of no kind": changed(report, lambda r: r["diagnostics"][0].update(severity="fatal")),
            "a note without note_of": changed(report, lambda r: r["diagnostics"][note].pop("note_of")),
            "a warning with note_of": changed(report, lambda r: r["diagnostics"][0].update(note_of=0)),
            "a column of 0": changed(report, lambda r: r["diagnostics"][0].update(column=0)),
            "a fix without its class": changed(report, lambda r: r["diagnostics"][1]["fix"].pop("applicability")),
            "a related place without its line": changed(report, lambda r: r["diagnostics"][0]["related"].pop("line")),
        }
        for what, document in broken.items():
            self.assertFalse(self.validator.is_valid(document), what)


if __name__ == "__main__":
    unittest.main()
