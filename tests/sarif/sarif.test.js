// hoxen-check --format=sarif as code scanning reads it: one log valid
// against the SARIF 2.1.0 schema (the copy @microsoft/jest-sarif ships,
// checked with ajv), a rule for each code, and for the same files the same
// results as --format=json: its errors and warnings, their notes and related
// places as related locations, every fix among them as a fix.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const Ajv = require('ajv');

const checker = process.env.HOXEN_CHECK;
const schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');

const SOURCES = {
  'errors.hasm': 'Loop: NOP\nJMP @loop\nADDD %r1, %r2\nset %r1\n',
  'warnings.hasm': 'x: NOP\n  x: ADD %r1, 0x10, %r3\nloop: JMP loop\nADD r1, 300 ; hoxen-check: disable=valuecut\n',
  'sub/wide.hasm': '\u00e9: ADD %r1, 0x10\n\u4e2d: JMP @\u00e8\n',
  'clean.hasm': 'start: NOP\nJMP @start\n',
};

function run(folder, args) {
  const result = spawnSync(checker, args, { cwd: folder, encoding: 'utf8' });
  assert.equal(result.stderr, '');
  return result;
}

function validator() {
  const ajv = new Ajv({ schemaId: 'id', allErrors: true, logger: false });
  ajv.addMetaSchema(require('ajv/lib/refs/json-schema-draft-04.json'));
  return ajv.compile(schema);
}

function withSources(work) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hoxen-sarif-'));
  try {
    for (const [name, text] of Object.entries(SOURCES)) {
      fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
      fs.writeFileSync(path.join(folder, name), text);
    }
    work(folder, Object.keys(SOURCES));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The SARIF rendering of the JSON report, by the documented mapping.
function expectedResults(report, sources) {
  const region = (file, line, column, endColumn, offset, endOffset) => {
    // Columns count code points: the bytes of the line before each place, decoded.
    const bytes = Buffer.from(sources[file]);
    const lineStart = offset - (column - 1);
    const points = (end) => [...bytes.subarray(lineStart, end).toString('utf8')].length + 1;
    return { startLine: line, startColumn: points(offset), endColumn: points(endOffset), byteOffset: offset, byteLength: endOffset - offset };
  };
  const location = (file, place) => ({
    artifactLocation: { uri: file, uriBaseId: '%SRCROOT%' },
    region: region(file, place.line, place.column, place.end_column, place.offset, place.end_offset),
  });
  const fixOf = (d) => ({
    description: { text: d.fix.title },
    artifactChanges: [{
      artifactLocation: { uri: d.path, uriBaseId: '%SRCROOT%' },
      replacements: [{ deletedRegion: { byteOffset: d.fix.offset, byteLength: d.fix.end_offset - d.fix.offset },
        insertedContent: { text: d.fix.text } }],
    }],
    properties: { applicability: d.fix.applicability },
  });
  const results = [];
  report.forEach((d, index) => {
    if (d.severity === 'note') {
      const parent = results[results.length - 1];
      assert.equal(report[d.note_of], parent.from, 'a note follows the diagnostic it names');
      parent.relatedLocations.push({ physicalLocation: location(d.path, d), message: { text: d.message } });
      if (d.fix) parent.fixes.push(fixOf(d));
      return;
    }
    const result = { ruleId: d.code, level: d.severity, message: { text: d.message },
      locations: [{ physicalLocation: location(d.path, d) }], relatedLocations: [], fixes: [], from: report[index] };
    if (d.fix) result.fixes.push(fixOf(d));
    if (d.related) {
      // The related place is the first definition of a label: its name runs to the colon.
      const text = Buffer.from(sources[d.path]);
      let offset = 0;
      for (let line = 1; line < d.related.line; ++line) offset = text.indexOf(10, offset) + 1;
      offset += d.related.column - 1;
      const end = text.indexOf(58, offset);
      result.relatedLocations.push({
        physicalLocation: location(d.path, { line: d.related.line, column: d.related.column,
          end_column: d.related.column + end - offset, offset, end_offset: end }),
        message: { text: d.related.message },
      });
    }
    results.push(result);
  });
  return results.map(({ from, relatedLocations, fixes, ...rest }) => ({
    ...rest,
    ...(relatedLocations.length ? { relatedLocations: relatedLocations.map((r, id) => ({ id, ...r })) } : {}),
    ...(fixes.length ? { fixes } : {}),
  }));
}

test('the log is valid SARIF 2.1.0 and holds the JSON report\'s results', () => {
  withSources((folder, files) => {
    const sarifRun = run(folder, ['--format=sarif', ...files]);
    const jsonRun = run(folder, ['--format', 'json', ...files]);
    assert.equal(sarifRun.status, 1);
    assert.equal(sarifRun.status, jsonRun.status);
    const log = JSON.parse(sarifRun.stdout);
    const validate = validator();
    assert.ok(validate(log), JSON.stringify(validate.errors, null, 2));

    assert.equal(log.version, '2.1.0');
    assert.equal(log.runs.length, 1);
    const [only] = log.runs;
    assert.equal(only.columnKind, 'unicodeCodePoints');
    const { driver } = only.tool;
    assert.equal(driver.name, 'hoxen-check');
    assert.equal(driver.version, run(folder, ['--version']).stdout.trim().split(' ')[1]);
    const listed = run(folder, ['--list-codes']).stdout.trim().split('\n').map((line) => line.split(/ +/));
    assert.deepEqual(driver.rules.map((rule) => [rule.id, rule.defaultConfiguration.level]),
      listed.map(([code, severity]) => [code, severity]));
    for (const rule of driver.rules) {
      assert.ok(rule.shortDescription.text && rule.fullDescription.text && rule.help.text, rule.id);
      assert.ok(rule.help.text.includes(rule.fullDescription.text), rule.id);
      // Where the build made the codes' page, each rule links to its entry there.
      if (rule.helpUri !== undefined) assert.match(rule.helpUri, new RegExp(`^file://.*/hoxen-check\\.html#${rule.id}$`));
    }
    // Every result has a fingerprint of its line: a hash, and the how-manieth such line.
    for (const result of only.results) {
      assert.match(result.partialFingerprints.primaryLocationLineHash, /^[0-9a-f]{16}:[1-9][0-9]*$/);
      delete result.partialFingerprints;
    }

    const sources = Object.fromEntries(Object.entries(SOURCES).map(([name, text]) => [name, text]));
    const report = JSON.parse(jsonRun.stdout).diagnostics;
    assert.ok(report.some((d) => d.severity === 'note') && report.some((d) => d.fix) && report.some((d) => d.related));
    assert.deepEqual(only.results, expectedResults(report, sources));
  });
});

test('a fingerprint survives an edit above its line, and tells two alike lines apart', () => {
  withSources((folder) => {
    const fingerprints = () => JSON.parse(run(folder, ['--format=sarif', 'alike.hasm']).stdout).runs[0].results
      .map((r) => r.partialFingerprints.primaryLocationLineHash);
    fs.writeFileSync(path.join(folder, 'alike.hasm'), 'ADD %r1, 0x10\n  ADD %r1,  0x10\n');
    const before = fingerprints();
    assert.equal(before.length, 2);
    assert.equal(before[0].split(':')[0], before[1].split(':')[0], 'the blanks of a line are not its words');
    assert.deepEqual(before.map((f) => f.split(':')[1]), ['1', '2']);
    fs.writeFileSync(path.join(folder, 'alike.hasm'), '; a line above\nNOP\nADD %r1, 0x10\n  ADD %r1,  0x10\n');
    assert.deepEqual(fingerprints(), before);
  });
});

test('a column past characters of several bytes counts them once', () => {
  withSources((folder) => {
    const [result] = JSON.parse(run(folder, ['--format=sarif', 'sub/wide.hasm']).stdout).runs[0].results;
    assert.equal(result.ruleId, 'not-a-number');
    // "é: ADD %r1, 0x10": the operand starts at byte column 14, character 13.
    assert.deepEqual(result.locations[0].physicalLocation.region,
      { startLine: 1, startColumn: 13, endColumn: 17, byteOffset: 13, byteLength: 4 });
  });
});

test('a clean run, an absolute path and the options that filter hold to the schema', () => {
  withSources((folder) => {
    const validate = validator();
    const clean = run(folder, ['--format=sarif', 'clean.hasm']);
    assert.equal(clean.status, 0);
    const cleanLog = JSON.parse(clean.stdout);
    assert.ok(validate(cleanLog), JSON.stringify(validate.errors));
    assert.deepEqual(cleanLog.runs[0].results, []);

    const absolute = path.join(folder, 'sub', 'wide.hasm');
    const errorsOnly = run(folder, ['--format=sarif', '--severity=error', absolute]);
    const log = JSON.parse(errorsOnly.stdout);
    assert.ok(validate(log), JSON.stringify(validate.errors));
    assert.deepEqual(log.runs[0].results.map((r) => r.ruleId), ['undefined-label']);
    // Below the project's root (here the current folder), relative to it, however named.
    assert.deepEqual(log.runs[0].results[0].locations[0].physicalLocation.artifactLocation,
      { uri: 'sub/wide.hasm', uriBaseId: '%SRCROOT%' });
    // Outside it, where it is.
    const outside = JSON.parse(run(folder, ['--format=sarif', '--severity=error', '--project-root=sub', 'errors.hasm']).stdout);
    assert.equal(outside.runs[0].originalUriBaseIds['%SRCROOT%'].uri,
      'file://' + path.join(folder, 'sub').split('/').map(encodeURIComponent).join('/') + '/');
    assert.deepEqual(outside.runs[0].results[0].locations[0].physicalLocation.artifactLocation,
      { uri: 'file://' + path.join(folder, 'errors.hasm').split('/').map(encodeURIComponent).join('/') });
    assert.equal(log.runs[0].results[0].relatedLocations, undefined, 'no notes below --severity=note');
  });
});
