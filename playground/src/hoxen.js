// The library's C API, as the WebAssembly module exports it, in JavaScript
// terms. Records are read from the module's memory at the offsets the module
// itself reports (hoxen_playground_layout), so nothing here restates the
// header; byte offsets into the source are mapped to the editor's UTF-16
// positions by SourceText.
import createHoxen from './hoxen.mjs';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Reads one field kind of the layout at an address; readConstant reads a
// pointer to one of the library's constant texts.
function fieldReader(module, offset, kind, readConstant) {
  switch (kind) {
    case 'u8': return (base) => module.HEAPU8[base + offset];
    case 'u32':
    case 'pointer': return (base) => module.HEAPU32[(base + offset) >> 2];
    case 'i32': return (base) => module.HEAP32[(base + offset) >> 2];
    case 'i64': return (base) => {
      const low = module.HEAPU32[(base + offset) >> 2];
      const high = module.HEAP32[(base + offset + 4) >> 2];
      return high * 2 ** 32 + low;
    };
    case 'u32[3]': return (base) => Array.from(module.HEAPU32.subarray((base + offset) >> 2, ((base + offset) >> 2) + 3));
    case 'constant': return (base) => {
      const pointer = module.HEAPU32[(base + offset) >> 2];
      return pointer === 0 ? null : readConstant(pointer);
    };
    case 'string': return (base) => {
      const pointer = module.HEAPU32[(base + offset) >> 2];
      return pointer === 0 ? null : module.UTF8ToString(pointer);
    };
    default: throw new Error(`the module reports a field kind the page cannot read: ${kind}`);
  }
}

// A function that copies the record at an address into a plain object; the
// fields named in constantFields point to constant texts of the library.
function recordReader(module, description, readConstant, constantFields = []) {
  const fields = Object.entries(description)
    .filter(([name]) => name !== 'size')
    .map(([name, [offset, kind]]) =>
      [name, fieldReader(module, offset, constantFields.includes(name) ? 'constant' : kind, readConstant)]);
  return (base) => {
    const record = {};
    for (const [name, read] of fields) record[name] = read(base);
    return record;
  };
}

// The number of bytes the UTF-8 form of text takes from a character on; a
// lone surrogate takes the three of the replacement character the encoder
// writes for it.
export function utf8Length(text, from = 0) {
  let bytes = 0;
  for (let i = from; i < text.length; ++i) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      ++i;
    } else bytes += 3;
  }
  return bytes;
}

// The source text, with the map between the library's byte offsets and the
// editor's UTF-16 positions (built only for a source beyond ASCII, which
// takes more bytes than it has characters).
export class SourceText {
  constructor(text, bytes) {
    this.text = text;
    this.ascii = bytes === text.length;
    if (!this.ascii) this.buildMaps(bytes);
  }

  buildMaps(bytes) {
    this.charOfByte = new Uint32Array(bytes + 1);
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
    const constantFields = {
      hoxen_diagnostic: ['code'], hoxen_code_info: ['code', 'summary'], hoxen_action: ['code'],
    };
    const readConstant = (pointer) => this.constantString(pointer);
    this.read = {};
    const types = ['hoxen_diagnostic', 'hoxen_token', 'hoxen_code_info',
      'hoxen_hover_info', 'hoxen_edit', 'hoxen_completion', 'hoxen_completion_list', 'hoxen_action', 'hoxen_action_list'];
    for (const type of types) this.read[type] = recordReader(module, layout[type], readConstant, constantFields[type]);
    this.sizes = Object.fromEntries(types.map((type) => [type, layout[type].size]));
    this.scratch = module._malloc(8);
    this.constantStrings = new Map();
    const offsetsOf = (type) => Object.fromEntries(Object.entries(layout[type]).map(([name, field]) => [name, field[0]]));
    this.diagnosticFields = offsetsOf('hoxen_diagnostic');
    this.tokenFields = offsetsOf('hoxen_token');
  }

  version() { return this.module.UTF8ToString(this.module._hoxen_version()); }
  strerror(status) { return this.module.UTF8ToString(this.module._hoxen_strerror(status)); }
  severityName(severity) { return this.constantString(this.module._hoxen_severity_name(severity)); }

  // Every code a diagnostic can carry: code, severity and one-line summary.
  codes() {
    const rows = [];
    const count = this.module._hoxen_code_count();
    for (let i = 0; i < count; ++i) rows.push(this.read.hoxen_code_info(this.module._hoxen_code(i)));
    return rows;
  }

  // Memory of the module for the page's own use; the caller frees it.
  allocate(size) {
    const pointer = this.module._malloc(size);
    if (pointer === 0) throw new Error(this.strerror(this.constants.HOXEN_ERROR_NO_MEMORY));
    return pointer;
  }

  // Copies bytes into the module's memory; the caller frees the pointer.
  copyIn(bytes) {
    const pointer = this.allocate(Math.max(bytes.length, 1));
    this.module.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  copyInString(text) { return this.copyIn(encoder.encode(`${text}\0`)); }

  // A text encoded straight into the module's memory, into as many bytes as
  // it has characters: enough for ASCII, and grown to its UTF-8 length only
  // when it holds more. { pointer, written }; the caller frees the pointer.
  copyInSource(text) {
    const module = this.module;
    let room = Math.max(text.length, 1);
    let pointer = this.allocate(room);
    let { read, written } = encoder.encodeInto(text, module.HEAPU8.subarray(pointer, pointer + room));
    if (read < text.length) {
      room = written + utf8Length(text, read);
      const grown = module._realloc(pointer, room);
      if (grown === 0) {
        module._free(pointer);
        throw new Error(this.strerror(this.constants.HOXEN_ERROR_NO_MEMORY));
      }
      pointer = grown;
      written += encoder.encodeInto(text.slice(read), module.HEAPU8.subarray(pointer + written, pointer + room)).written;
    }
    return { pointer, written };
  }

  // hoxen_format with the layout's defaults: the one edit that makes the
  // formatted text, { from, to, insert } in the text's UTF-16 positions, or
  // null when the text is laid out already.
  formatEdit(text) {
    const module = this.module;
    const { pointer, written } = this.copyInSource(text);
    try {
      const status = module._hoxen_format(pointer, written, 0, this.scratch);
      if (status !== this.constants.HOXEN_OK) throw new Error(this.strerror(status));
      const formatted = module.HEAPU32[this.scratch >> 2];
      try {
        if (module._hoxen_formatted_changed(formatted) === 0) return null;
        const edit = module._malloc(16);
        try {
          module._hoxen_formatted_edit(formatted, edit, edit + 4, edit + 8, edit + 12);
          const [offset, endOffset, textPointer, length] = module.HEAPU32.subarray(edit >> 2, (edit >> 2) + 4);
          const source = new SourceText(text, written);
          return { from: source.toChar(offset), to: source.toChar(endOffset),
            insert: decoder.decode(module.HEAPU8.subarray(textPointer, textPointer + length)) };
        } finally {
          module._free(edit);
        }
      } finally {
        module._hoxen_formatted_free(formatted);
      }
    } finally {
      module._free(pointer);
    }
  }

  // Runs hoxen_check on a text: the assembly and every diagnostic.
  check(text, path) {
    const module = this.module;
    const { pointer: sourcePointer, written } = this.copyInSource(text);
    let pathPointer = 0;
    try {
      pathPointer = this.copyInString(path);
      const status = module._hoxen_check(sourcePointer, written, pathPointer, this.scratch);
      if (status !== this.constants.HOXEN_OK) throw new Error(this.strerror(status));
      const source = new SourceText(text, written);
      return new Assembly(this, module.HEAPU32[this.scratch >> 2], source, path);
    } finally {
      module._free(pathPointer);
      module._free(sourcePointer);
    }
  }

  // A constant text of the library (a code, a severity's name), read once.
  constantString(pointer) {
    let text = this.constantStrings.get(pointer);
    if (text === undefined) this.constantStrings.set(pointer, (text = this.module.UTF8ToString(pointer)));
    return text;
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
    this.diagnosticCount = this.module._hoxen_assembly_diagnostic_count(handle);
    this.diagnosticCache = new Map();
  }

  free() {
    this.module._hoxen_assembly_free(this.handle);
    this.handle = 0;
  }

  // Diagnostics are read when asked for: a program can have tens of
  // thousands, and the page shows few of them at a time.
  diagnostic(index) {
    let record = this.diagnosticCache.get(index);
    if (record === undefined) {
      record = this.hoxen.read.hoxen_diagnostic(this.diagnosticAddress(index));
      record.severityName = this.hoxen.severityName(record.severity);
      this.diagnosticCache.set(index, record);
    }
    return record;
  }

  diagnosticAddress(index) { return this.module._hoxen_assembly_diagnostic(this.handle, index); }

  // One u32 field of a diagnostic, without reading the rest of it.
  diagnosticField(index, name) {
    return this.module.HEAPU32[(this.diagnosticAddress(index) + this.hoxen.diagnosticFields[name]) >> 2];
  }

  // The counts of errors, warnings and notes, by severity name.
  severityCounts() {
    const counts = { error: 0, warning: 0, note: 0 };
    for (let i = 0; i < this.diagnosticCount; ++i) counts[this.hoxen.severityName(this.diagnosticField(i, 'severity'))] += 1;
    return counts;
  }

  // The diagnostics of one severity, in order.
  diagnosticsOf(severity) {
    const found = [];
    for (let i = 0; i < this.diagnosticCount; ++i)
      if (this.diagnosticField(i, 'severity') === severity) found.push(this.diagnostic(i));
    return found;
  }

  // The diagnostics that start from byte offset from up to before offset to
  // (the library sorts them by position).
  diagnosticsBetween(from, to) {
    let low = 0;
    let high = this.diagnosticCount;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.diagnosticField(middle, 'offset') < from) low = middle + 1;
      else high = middle;
    }
    const found = [];
    for (let i = low; i < this.diagnosticCount && this.diagnosticField(i, 'offset') < to; ++i)
      found.push({ ...this.diagnostic(i), index: i });
    return found;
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

  // Asks a language service of the handle: call(handle, ...args, &answer).
  // The answer is read by read and freed; null when the library gives none.
  ask(call, free, read, ...args) {
    const { scratch } = this.hoxen;
    const status = call(this.handle, ...args, scratch);
    if (status !== this.hoxen.constants.HOXEN_OK) throw new Error(this.hoxen.strerror(status));
    const answer = this.module.HEAPU32[scratch >> 2];
    if (answer === 0) return null;
    try {
      return read(answer);
    } finally {
      free(answer);
    }
  }

  // The records a list answer holds: count of them at items.
  itemsOf(list, listType, itemType) {
    const { count, items } = this.hoxen.read[listType](list);
    const size = this.hoxen.sizes[itemType];
    return Array.from({ length: count }, (_, i) => this.hoxen.read[itemType](items + i * size));
  }

  // The hover at a byte offset: { offset, end_offset, markdown }, or null.
  hover(byteOffset) {
    return this.ask(this.module._hoxen_hover, this.module._hoxen_hover_info_free, this.hoxen.read.hoxen_hover_info, byteOffset);
  }

  // What may be typed at a byte offset: { label, kind, detail, documentation, edit }.
  complete(byteOffset) {
    return this.ask(this.module._hoxen_complete, this.module._hoxen_completion_list_free,
      (list) => this.itemsOf(list, 'hoxen_completion_list', 'hoxen_completion').map((item) => ({
        label: item.label, kind: item.kind, detail: item.detail, documentation: item.documentation,
        edit: { offset: item['edit.offset'], end_offset: item['edit.end_offset'], text: item['edit.text'] },
      })), byteOffset);
  }

  // The code actions of the diagnostics that touch the bytes from to to:
  // { title, code, diagnostic, safe, preferred, edits }.
  actions(from, to) {
    const size = this.hoxen.sizes.hoxen_edit;
    return this.ask(this.module._hoxen_actions, this.module._hoxen_action_list_free,
      (list) => this.itemsOf(list, 'hoxen_action_list', 'hoxen_action').map((action) => ({
        title: action.title, code: action.code, diagnostic: action.diagnostic, safe: action.safe !== 0,
        preferred: action.preferred !== 0,
        edits: Array.from({ length: action.edit_count }, (_, i) => this.hoxen.read.hoxen_edit(action.edits + i * size)),
      })), from, to);
  }

  // The index of the first token that ends after the byte offset, or
  // tokenCount. The tokens lie in one array in source order (hoxen(3)), so
  // their ends are searched where the library keeps them.
  firstTokenEndingAfter(byteOffset) {
    if (this.tokenCount === 0) return 0;
    const heap = this.module.HEAPU32;
    const first = this.module._hoxen_assembly_token(this.handle, 0) + this.hoxen.tokenFields.end_offset;
    const size = this.hoxen.sizes.hoxen_token;
    let low = 0;
    let high = this.tokenCount;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (heap[(first + middle * size) >> 2] <= byteOffset) low = middle + 1;
      else high = middle;
    }
    return low;
  }
}

export async function loadHoxen() {
  return new Hoxen(await createHoxen());
}
