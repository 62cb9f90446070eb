// The library's C API, as the WebAssembly module exports it, in JavaScript
// terms. Records are read from the module's memory at the offsets the module
// itself reports (hoxen_playground_layout), so nothing here restates the
// header; byte offsets into the source are mapped to the editor's UTF-16
// positions by SourceText.
import createHoxen from './hoxen.mjs';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Reads one field kind of the layout at an address.
function fieldReader(module, offset, kind) {
  switch (kind) {
    case 'u8': return (base) => module.HEAPU8[base + offset];
    case 'u32': return (base) => module.HEAPU32[(base + offset) >> 2];
    case 'i32': return (base) => module.HEAP32[(base + offset) >> 2];
    case 'i64': return (base) => {
      const low = module.HEAPU32[(base + offset) >> 2];
      const high = module.HEAP32[(base + offset + 4) >> 2];
      return high * 2 ** 32 + low;
    };
    case 'u32[3]': return (base) => Array.from(module.HEAPU32.subarray((base + offset) >> 2, ((base + offset) >> 2) + 3));
    case 'string': return (base) => {
      const pointer = module.HEAPU32[(base + offset) >> 2];
      return pointer === 0 ? null : module.UTF8ToString(pointer);
    };
    default: throw new Error(`the module reports a field kind the page cannot read: ${kind}`);
  }
}

// A function that copies the record at an address into a plain object.
function recordReader(module, description) {
  const fields = Object.entries(description)
    .filter(([name]) => name !== 'size')
    .map(([name, [offset, kind]]) => [name, fieldReader(module, offset, kind)]);
  return (base) => {
    const record = {};
    for (const [name, read] of fields) record[name] = read(base);
    return record;
  };
}

// The source as bytes, with the map between byte offsets and UTF-16 positions.
export class SourceText {
  constructor(text) {
    this.text = text;
    this.bytes = encoder.encode(text);
    this.ascii = this.bytes.length === text.length;
    if (!this.ascii) this.buildMaps();
  }

  buildMaps() {
    this.charOfByte = new Uint32Array(this.bytes.length + 1);
    this.byteOfChar = new Uint32Array(this.text.length + 1);
    let byte = 0;
    for (let char = 0; char < this.text.length; ++char) {
      const code = this.text.codePointAt(char);
      const width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      this.byteOfChar[char] = byte;
      for (let i = 0; i < width; ++i) this.charOfByte[byte + i] = char;
      if (code >= 0x10000) this.byteOfChar[++char] = byte; // the low surrogate
      byte += width;
    }
    this.byteOfChar[this.text.length] = byte;
    this.charOfByte[byte] = this.text.length;
  }

  toChar(byteOffset) { return this.ascii ? byteOffset : this.charOfByte[byteOffset]; }
  toByte(charOffset) { return this.ascii ? charOffset : this.byteOfChar[charOffset]; }
}

export class Hoxen {
  constructor(module) {
    this.module = module;
    const layout = JSON.parse(module.UTF8ToString(module._hoxen_playground_layout()));
    this.constants = layout.constants;
    this.read = {};
    for (const type of ['hoxen_diagnostic', 'hoxen_token', 'hoxen_statement', 'hoxen_label', 'hoxen_mnemonic_info'])
      this.read[type] = recordReader(module, layout[type]);
    this.lineBuffer = module._malloc(this.constants.HOXEN_LINE_MAX);
    this.scratch = module._malloc(8);
  }

  version() { return this.module.UTF8ToString(this.module._hoxen_version()); }
  strerror(status) { return this.module.UTF8ToString(this.module._hoxen_strerror(status)); }
  severityName(severity) { return this.module.UTF8ToString(this.module._hoxen_severity_name(severity)); }
  categoryName(category) { return this.optionalString(this.module._hoxen_category_name(category)); }
  modeName(mode) { return this.optionalString(this.module._hoxen_mode_name(mode)); }
  optionalString(pointer) { return pointer === 0 ? null : this.module.UTF8ToString(pointer); }

  mnemonics() {
    const rows = [];
    const count = this.module._hoxen_mnemonic_count();
    for (let i = 0; i < count; ++i) rows.push(this.read.hoxen_mnemonic_info(this.module._hoxen_mnemonic(i)));
    return rows;
  }

  // Copies bytes into the module's memory; the caller frees the pointer.
  copyIn(bytes) {
    const pointer = this.module._malloc(Math.max(bytes.length, 1));
    if (pointer === 0) throw new Error(this.strerror(this.constants.HOXEN_ERROR_NO_MEMORY));
    this.module.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  copyInString(text) { return this.copyIn(encoder.encode(`${text}\0`)); }

  // Runs hoxen_check on a SourceText: the assembly and every diagnostic.
  check(source, path) {
    const sourcePointer = this.copyIn(source.bytes);
    const pathPointer = this.copyInString(path);
    try {
      const status = this.module._hoxen_check(sourcePointer, source.bytes.length, pathPointer, this.scratch);
      if (status !== this.constants.HOXEN_OK) throw new Error(this.strerror(status));
      return new Assembly(this, this.module.HEAPU32[this.scratch >> 2], source, path);
    } finally {
      this.module._free(pathPointer);
      this.module._free(sourcePointer);
    }
  }

  // hoxen_disassemble: { text } for a listable object file, else { message },
  // the disassembler's message for that file.
  disassemble(bytes, path) {
    const dataPointer = this.copyIn(bytes);
    const pathPointer = this.copyInString(path);
    try {
      const status = this.module._hoxen_disassemble(dataPointer, bytes.length, pathPointer, this.scratch);
      if (status !== this.constants.HOXEN_OK) return { message: this.strerror(status) };
      const listing = this.module.HEAPU32[this.scratch >> 2];
      const textPointer = this.module._hoxen_listing_text(listing, this.scratch);
      const length = this.module.HEAPU32[this.scratch >> 2];
      const text = decoder.decode(this.module.HEAPU8.subarray(textPointer, textPointer + length));
      this.module._hoxen_listing_free(listing);
      return { text };
    } finally {
      this.module._free(pathPointer);
      this.module._free(dataPointer);
    }
  }

  // hoxen_list_word: the listing text of a word, and the words it took.
  listWord(word, valueWord) {
    const module = this.module;
    const valuePointer = valueWord === undefined ? 0 : this.scratch;
    if (valueWord !== undefined) module.HEAPU32[this.scratch >> 2] = valueWord;
    const takenPointer = this.scratch + 4;
    const status = module._hoxen_list_word(word >>> 0, valuePointer, this.lineBuffer,
      this.constants.HOXEN_LINE_MAX, 0, takenPointer);
    if (status !== this.constants.HOXEN_OK) throw new Error(this.strerror(status));
    return { text: module.UTF8ToString(this.lineBuffer), taken: module.HEAPU32[takenPointer >> 2] };
  }
}

// One hoxen_check handle; free() releases it. Records are read on demand,
// so a large program costs only what the page looks at.
export class Assembly {
  constructor(hoxen, handle, source, path) {
    this.hoxen = hoxen;
    this.module = hoxen.module;
    this.handle = handle;
    this.source = source;
    this.path = path;
    this.ok = this.module._hoxen_assembly_ok(handle) === 1;
    this.tokenCount = this.module._hoxen_assembly_token_count(handle);
    this.statementCount = this.module._hoxen_assembly_statement_count(handle);
    this.labelCount = this.module._hoxen_assembly_label_count(handle);
    this.extCount = this.module._hoxen_assembly_ext_count(handle);
    this.diagnostics = this.readDiagnostics();
  }

  free() {
    this.module._hoxen_assembly_free(this.handle);
    this.handle = 0;
  }

  readDiagnostics() {
    const count = this.module._hoxen_assembly_diagnostic_count(this.handle);
    const diagnostics = [];
    for (let i = 0; i < count; ++i) {
      const record = this.hoxen.read.hoxen_diagnostic(this.module._hoxen_assembly_diagnostic(this.handle, i));
      record.severityName = this.hoxen.severityName(record.severity);
      diagnostics.push(record);
    }
    return diagnostics;
  }

  words() {
    const count = this.scratchCall(this.module._hoxen_assembly_words);
    return count.pointer === 0 ? new Uint32Array(0) : this.module.HEAPU32.slice(count.pointer >> 2, (count.pointer >> 2) + count.size);
  }

  wordCount() { return this.scratchCall(this.module._hoxen_assembly_words).size; }

  object() {
    const object = this.scratchCall(this.module._hoxen_assembly_object);
    return object.pointer === 0 ? null : this.module.HEAPU8.slice(object.pointer, object.pointer + object.size);
  }

  // Calls f(handle, &size) and returns the pointer it gave with the size.
  scratchCall(f) {
    const pointer = f(this.handle, this.hoxen.scratch);
    return { pointer, size: this.module.HEAPU32[this.hoxen.scratch >> 2] };
  }

  token(index) { return this.hoxen.read.hoxen_token(this.module._hoxen_assembly_token(this.handle, index)); }
  statement(index) { return this.hoxen.read.hoxen_statement(this.module._hoxen_assembly_statement(this.handle, index)); }
  label(index) { return this.hoxen.read.hoxen_label(this.module._hoxen_assembly_label(this.handle, index)); }

  // The index of the first token that ends after the byte offset (tokens
  // come in source order), or tokenCount.
  firstTokenEndingAfter(byteOffset) {
    let low = 0;
    let high = this.tokenCount;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.token(middle).end_offset <= byteOffset) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  // The token that holds the byte offset, or null.
  tokenAt(byteOffset) {
    const index = this.firstTokenEndingAfter(byteOffset);
    if (index >= this.tokenCount) return null;
    const token = this.token(index);
    return token.offset <= byteOffset ? token : null;
  }
}

export async function loadHoxen() {
  return new Hoxen(await createHoxen());
}
