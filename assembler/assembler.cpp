// The two-pass engine. The sizing pass records every label and counts the
// words each statement will take; the emitting pass reads the source again,
// encodes every statement and reports every error, so that forward
// references see the addresses of the sizing pass. Nearly every statement
// is of the common form the short way reads, which never reports an error:
// the sizing pass stores the words of those at once, a forward label's
// byte waiting for the label, until it meets the first statement of
// another form. The emitting pass starts there, or, when a label is never
// defined, at the first statement that waits for it.
#include "assembler.h"

#include "engine.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

using namespace asm_engine;

namespace {

// With values false (a listener of the layout alone), no number or label is read.
void describe_operand(asm_state& state, const source_token& token, bool read, bool as_number, bool values,
                      asm_operand& operand)
{
    operand.span = span_of(state, token.text, token.length);
    operand.text = token.text;
    operand.length = token.length;
    operand.form = as_number ? asm_operand_form::number : form_of_operand(token.text);
    operand.read = read;
    if (!values)
        return;
    operand.whole_number = true;
    operand.value = 0;
    operand.label = nullptr;
    switch (operand.form) {
    case asm_operand_form::reg:
        operand.value = read_decimal(token.text + 2);
        operand.whole_number = is_decimal_number(token.text + 2);
        break;
    case asm_operand_form::label:
        operand.label = find_label_in_block(state, token.text + 1, token.length - 1);
        operand.value = operand.label != nullptr ? operand.label->address : 0;
        break;
    case asm_operand_form::number:
        operand.value = read_decimal(token.text);
        operand.whole_number = is_decimal_number(token.text);
        break;
    }
}

// Reads the statement's tokens for the listener, before its words are made
// of them. Only the operands it has are filled in.
void describe_tokens(asm_state& state, assembly_call& call, bool is_set)
{
    asm_statement& statement = call.statement;
    const source_token* tokens = call.tokens;
    const mnemonic_token mnemonic = read_mnemonic(tokens[0]);
    statement.line = state.line_no;
    statement.is_set = is_set;
    statement.token = span_of(state, tokens[0].text, tokens[0].length);
    // The dot of ".set" opens the word, not a mode suffix.
    const bool dot_set = is_set && tokens[0].text[0] == '.';
    statement.mnemonic = dot_set ? statement.token : span_of(state, tokens[0].text, mnemonic.length);
    statement.has_suffix = !dot_set && mnemonic.length < mnemonic.kept;
    statement.suffix = statement.has_suffix ? span_of(state, tokens[0].text + mnemonic.length + 1,
                                                      mnemonic.kept - mnemonic.length - 1)
                                            : asm_span{statement.mnemonic.end_offset, statement.mnemonic.end_offset};
    statement.mode = is_set ? MODE_USER : mode_of(mnemonic);
    statement.statement = statement_span(state, tokens, call.token_count);
    statement.operand_count = call.token_count - 1;
    for (std::size_t i = 0; i < statement.operand_count; ++i)
        describe_operand(state, tokens[i + 1], i < 2, is_set && i == 1, !call.layout_only, statement.operands[i]);
    // A listener of the layout alone is told the row the mnemonic names, as
    // nothing is assembled for it.
    statement.row = call.layout_only && !is_set ? row_of(mnemonic) : nullptr;
}

// Tells the listener what the statement just assembled was read as: row is
// what it assembled by.
void describe_statement(asm_state& state, assembly_call& call, const mnemonic_def* row, std::uint32_t first_word)
{
    asm_statement& statement = call.statement;
    statement.row = row;
    if (!statement.is_set && row == nullptr)
        for (std::size_t i = 0; i < statement.operand_count; ++i)
            statement.operands[i].read = false; // an unknown mnemonic's operands are never read
    statement.word_index = call.sizing_count;
    statement.word_count = state.code_count - first_word;
    statement.words = state.code + first_word;
    state.listener->statement(state.listener->context, statement);
}

// The emitting pass's statement, described to the listener: read, assembled
// (unless the listener reads the layout alone) and told. Out of line, so
// that the plain assembler's loop stays as small as it was.
[[gnu::noinline]] void describe_and_assemble(asm_state& state, assembly_call& call, bool is_set)
{
    const std::uint32_t first_word = state.code_count;
    describe_tokens(state, call, is_set);
    const mnemonic_def* row = call.layout_only ? call.statement.row : assemble_statement(state, call, is_set);
    describe_statement(state, call, row, first_word);
}

// ---- Where the sizing pass found each statement, for the emitting pass.
// From the first statement it leaves to the emitting pass on, the sizing
// pass stores no words, so the slot that a statement's first word takes in
// the emitting pass holds until then where the statement stands: the bytes
// and the chunks from the statement before, and whether its line
// is plain (no colon, no comma first, as assemble_line tells) and whole (one
// chunk, ended by its line feed), or
// UNKNOWN_POSITION when either distance is too far to hold. No statement's
// words reach the slot of the statement after it, so each position is read
// before it is overwritten. The emitting pass takes a plain whole line
// without looking for its line feed, so it cannot start reading line by line
// after it: a line is marked whole only while the position after it is known
// too, which the next position's recording (or its lack) settles.
constexpr unsigned POSITION_LINE_BITS = 12;
constexpr unsigned POSITION_BYTES_SHIFT = POSITION_LINE_BITS + 1; // below the lines, the plain whole line's bit
constexpr std::uint32_t UNKNOWN_POSITION = 0xFFFFFFFFu;
constexpr std::size_t POSITION_BYTES_LIMIT = (std::size_t{1} << (32 - POSITION_BYTES_SHIFT)) - 1;
constexpr std::uint64_t POSITION_LINES_LIMIT = std::uint64_t{1} << POSITION_LINE_BITS;

// The first statement whose position is recorded is the first one the
// sizing pass did not store at once; its position is counted from itself.
void record_position(asm_state& state, assembly_call& call, bool plain_whole)
{
    if (call.encoding_at_once) {
        call.encoding_at_once = false;
        call.first_left = {state.line_offset, state.line_no, state.code_count};
        call.last_statement_offset = state.line_offset;
        call.last_statement_line = state.line_no;
    }
    const std::size_t bytes = state.line_offset - call.last_statement_offset;
    const std::uint64_t lines = state.line_no - call.last_statement_line;
    const bool known = state.code_count < ASM_CODE_WORDS && bytes < POSITION_BYTES_LIMIT && lines < POSITION_LINES_LIMIT;
    if (!known && call.last_position_slot < ASM_CODE_WORDS && state.code[call.last_position_slot] != UNKNOWN_POSITION)
        state.code[call.last_position_slot] &= ~std::uint32_t{1};
    if (state.code_count >= ASM_CODE_WORDS)
        return;
    state.code[state.code_count] = known ? static_cast<std::uint32_t>(bytes) << POSITION_BYTES_SHIFT |
                                               static_cast<std::uint32_t>(lines) << 1 | std::uint32_t{plain_whole}
                                         : UNKNOWN_POSITION;
    call.last_position_slot = state.code_count;
    call.last_statement_offset = state.line_offset;
    call.last_statement_line = state.line_no;
}

// Only the mnemonic token and two operands of a statement are ever used, and
// the sizing pass needs nothing but the mnemonic token; a listener hears of
// every token the assembler takes, at most eight.
constexpr std::size_t USED_TOKENS = 3;
constexpr std::size_t TAKEN_TOKENS = 1 + ASM_MAX_OPERANDS;

// Adds the statement's words to the counts of the pass.
void count_statement(asm_state& state, assembly_call& call, bool is_set)
{
    const std::uint32_t words = is_set ? SET_STATEMENT_WORDS : 1;
    if (state.pass == SIZING_PASS)
        state.code_count += words;
    call.sizing_count += words;
}

// The sizing pass's statement at text, on the current line, stored at once
// while the pass still does that and the short way takes it: true then,
// with its words counted. False for the caller to record its position.
bool store_at_once(asm_state& state, assembly_call& call, const char* text)
{
    if (!call.encoding_at_once)
        return false;
    const std::uint32_t words = store_common_statement(state, text);
    call.sizing_count += words;
    return words != 0;
}

// The sizing pass's statement at text, on a plain line: stored at once, or
// its position recorded (whole: its line is one chunk ended by its line
// feed) and its words counted.
void size_plain_statement(asm_state& state, assembly_call& call, const char* text, bool whole)
{
    if (store_at_once(state, call, text))
        return;
    record_position(state, call, whole);
    count_statement(state, call, is_set_statement(text));
}

// Whether the statement at rest, on a line that ends at end, is plain: see assemble_line.
bool is_plain(const char* rest, const char* end)
{
    return *rest != ',' && std::memchr(rest, ':', static_cast<std::size_t>(end - rest)) == nullptr;
}

// rest is the line's first character that is not white space.
void assemble_line(asm_state& state, assembly_call& call, char* rest)
{
    if (has_class(*rest, END))
        return;
    // Only a line with a colon can open with a label definition, and one
    // that opens with a comma has its first token further on. Nearly every
    // line is neither, plain: the statement starts here, the sizing pass
    // needs no more than whether it is a set statement, and the emitting
    // pass splits it as it stands. Going by positions, the emitting pass has
    // the sizing pass's verdict, given only for a line that is one chunk
    // ended by its line feed, which the emitting pass then takes whole from
    // the block (see whole_line). Any other line it takes as not plain, which
    // for a line without a colon reads the same.
    const bool plain = call.plain_known ? call.plain : is_plain(rest, state.line_text + call.source.chunk_length);
    if (plain && state.pass == SIZING_PASS) {
        size_plain_statement(state, call, rest, call.source.ends_with_line_feed);
        return;
    }
    if (plain && state.pass == EMITTING_PASS && !call.describing) {
        const std::uint32_t words = assemble_common_statement(state, rest);
        call.sizing_count += words;
        if (words != 0)
            return;
    }
    const std::size_t wanted = state.pass == SIZING_PASS ? 1 : call.describing ? TAKEN_TOKENS : USED_TOKENS;
    source_token tokens[TAKEN_TOKENS];
    if (!plain)
        rest = take_label_definition(state, call, rest);
    // Before the split, which ends each token with a zero.
    if (state.pass == SIZING_PASS && !has_class(*rest, DELIMITER | END) && store_at_once(state, call, rest))
        return;
    const std::size_t token_count = split_line(rest, tokens, wanted);
    if (token_count == 0)
        return;
    call.tokens = tokens;
    call.token_count = token_count;
    if (state.pass == SIZING_PASS)
        record_position(state, call, false);
    const bool is_set = is_set_statement(tokens[0].text);
    if (call.describing)
        describe_and_assemble(state, call, is_set);
    else if (state.pass == EMITTING_PASS)
        assemble_statement(state, call, is_set);
    count_statement(state, call, is_set);
}

// What the sizing pass left for the emitting pass: the statements from
// first_left on, and before them any that waits for a label never defined,
// which only the emitting pass reports. The first of those is then the
// emitting pass's first, and as it knows no position, it reads every line.
void settle_statements_stored_at_once(asm_state& state, assembly_call& call)
{
    if (call.encoding_at_once)
        call.first_left = {state.line_offset, state.line_no, state.code_count}; // every statement is stored
    call.encoding_at_once = false;
    settle_forward_labels(state);
    for (std::uint32_t i = 0; i < state.forward_count; ++i) {
        const asm_forward_label& label = state.forward_labels[i];
        if (label.address < 0 && label.first_use.slot < call.first_left.slot) {
            call.first_left = label.first_use;
            call.reads_every_line = true;
        }
    }
}

void start_pass(asm_state& state, assembly_call& call, std::int32_t pass)
{
    if (pass == EMITTING_PASS && call.may_resume)
        settle_statements_stored_at_once(state, call);
    state.pass = pass;
    state.line_no = 0;
    call.sized_words = state.code_count;
    if (pass == EMITTING_PASS)
        state.code_count = 0;
    call.last_statement_offset = 0;
    call.last_statement_line = 0;
    call.last_position_slot = ASM_CODE_WORDS;
    call.definitions = 0;
    call.sizing_count = 0;
    const bool describes = state.listener != nullptr && state.listener->statement != nullptr;
    call.describing = pass == EMITTING_PASS && describes;
    call.layout_only = call.describing && state.listener->layout_only;
    if (pass == SIZING_PASS) {
        call.may_resume = !describes;
        call.encoding_at_once = call.may_resume;
        call.reads_every_line = false;
        state.forward_count = 0;
        state.fixup_count = 0;
        std::memset(state.forward_slots, 0, sizeof state.forward_slots);
    }
}

// Where the emitting pass starts: at the first statement the sizing pass
// left to it, with the words before it as that pass stored them, or past
// the last, when it left none, reading nothing. Only where it reads the
// bytes the sizing pass read; otherwise it starts at the source's start.
void start_emitting(asm_state& state, assembly_call& call)
{
    if (!call.may_resume || !call.same_source)
        return;
    const asm_place& from = call.first_left;
    state.code_count = from.slot;
    call.sizing_count = from.slot;
    if (from.slot >= call.sized_words) {
        call.source.drained = true;
        return;
    }
    advance_to(call.source, from.offset);
    state.line_no = from.line - 1;
    call.last_statement_offset = from.offset;
    call.last_statement_line = from.line;
}

// Where the sizing pass found a statement: its line's offset and number,
// and whether that line is plain and whole.
struct statement_place {
    std::size_t offset;
    std::uint64_t line;
    bool plain_whole;
};

// The place of the statement after the last one, by the position the sizing
// pass left; false when that position is not known.
bool next_statement_place(const asm_state& state, const assembly_call& call, statement_place& place)
{
    const std::uint32_t position = call.sizing_count < ASM_CODE_WORDS ? state.code[call.sizing_count] : UNKNOWN_POSITION;
    if (position == UNKNOWN_POSITION)
        return false;
    place = {call.last_statement_offset + (position >> POSITION_BYTES_SHIFT),
             call.last_statement_line + ((position >> 1) & (POSITION_LINES_LIMIT - 1)), (position & 1) != 0};
    return true;
}

// Moves the emitting pass on to its next statement, by the position the
// sizing pass left, and counts the lines up to the one before it. Why it is
// fast: the chunks between two statements (blank lines, comments, lone label
// definitions) are never looked at, only read past; after the last statement
// nothing more is read. False, with the reader left where it stands, at the
// start of a chunk, when that position is not known.
bool advance_to_next_statement(asm_state& state, assembly_call& call)
{
    source_reader& source = call.source;
    if (call.sizing_count >= call.sized_words) {
        release_held(source);
        source.drained = true;
        source.begin = source.end;
        return true;
    }
    statement_place place{};
    if (!next_statement_place(state, call, place))
        return false;
    call.last_statement_offset = place.offset;
    call.last_statement_line = place.line;
    call.plain = place.plain_whole;
    advance_to(source, place.offset);
    state.line_no = place.line - 1;
    return true;
}

// The next statement, going by positions, when its line is plain and whole
// and the statement of the common form: true once its words are stored. Why
// it is fast: nothing of the general loop of read_lines runs for it, and
// everything it calls is compiled into it (flatten: the short way and the
// label lookup, which the compiler otherwise keeps as calls). False, with
// nothing counted, for that loop to take the statement its own way.
[[gnu::flatten]] bool take_common_statement(asm_state& state, assembly_call& call)
{
    statement_place place{};
    if (call.sizing_count >= call.sized_words || !next_statement_place(state, call, place) || !place.plain_whole)
        return false;
    char* text = nullptr;
    char* line = whole_line_at(call.source, place.offset, text);
    if (line == nullptr)
        return false;
    state.line_no = place.line;
    state.line_text = line;
    state.line_offset = place.offset;
    const std::uint32_t words = assemble_common_statement(state, text);
    if (words == 0)
        return false;
    call.last_statement_offset = place.offset;
    call.last_statement_line = place.line;
    call.sizing_count += words;
    return true;
}

// The sizing pass's lines while each is whole (one chunk, ended by its line
// feed) and holds nothing to assemble or a plain statement: counted and
// passed over, each statement's position recorded and its words counted.
// Why it is fast: nothing of the general loop of read_lines runs for them,
// and they are left as they stand. Returns at the first other line, with
// nothing of it read, for that loop to take it its own way.
[[gnu::flatten]] void size_whole_lines(asm_state& state, assembly_call& call)
{
    source_reader& source = call.source;
    for (std::size_t available = bytes_of_next_chunk(source); available != 0;) {
        char* text = nullptr;
        const char* line_feed = line_feed_of_chunk(source, available, text);
        if (line_feed == nullptr)
            return;
        const bool statement = !has_class(*text, QUIET);
        if (statement && !is_plain(text, line_feed))
            return;
        ++state.line_no;
        if (statement) {
            state.line_text = source.block + source.begin;
            state.line_offset = source.origin + source.begin;
            size_plain_statement(state, call, text, true);
        }
        available = pass_line(source, line_feed);
    }
}

// Every chunk of at most 511 characters of the source, each one a line.
void read_lines(asm_state& state, assembly_call& call)
{
    source_reader& source = call.source;
    if (state.pass == EMITTING_PASS)
        start_emitting(state, call);
    // A listener hears of every chunk, so none is passed over for it.
    bool by_positions = state.pass == EMITTING_PASS && !call.describing && call.same_source && !call.reads_every_line;
    for (;;) {
        if (by_positions)
            while (take_common_statement(state, call)) {
            }
        else if (state.pass == SIZING_PASS)
            size_whole_lines(state, call);
        by_positions = by_positions && advance_to_next_statement(state, call);
        call.plain_known = by_positions;
        char* text = nullptr;
        const bool whole = by_positions && call.plain;
        char* chunk = whole ? whole_line(source, text)
                      : call.describing          ? next_chunk(source)
                                                 : next_busy_chunk(source, !by_positions, state.line_no, text);
        if (chunk == nullptr)
            break;
        if (call.describing)
            text = skip_white(chunk);
        ++state.line_no;
        state.line_text = chunk;
        state.line_offset = source.origin + static_cast<std::size_t>(chunk - source.block);
        if (call.describing)
            state.listener->chunk(state.listener->context,
                                  {state.line_no, state.line_offset, chunk, source.chunk_length, source.ends_with_line_feed});
        const std::uint32_t statements_before = call.sizing_count;
        assemble_line(state, call, text);
        // A position that holds no statement means the bytes are not those
        // the sizing pass read: from here on, every line is read.
        by_positions = by_positions && call.sizing_count != statements_before;
        // A line taken whole and found empty is read again as a chunk.
        if (whole && !by_positions)
            --state.line_no;
    }
}

// Whether the file the emitting pass reads is, byte for byte, the one the
// sizing pass read, as far as the system tells: the same regular file, of
// the same size, not modified since. A FIFO or a device may give other bytes.
void note_source_file(const asm_state& state, assembly_call& call, std::FILE* file)
{
    struct stat now {};
    const bool known = fstat(fileno(file), &now) == 0 && S_ISREG(now.st_mode);
    if (state.pass == SIZING_PASS) {
        call.sized_file = now;
        call.same_source = known;
        return;
    }
    const struct stat& then = call.sized_file;
    call.same_source = call.same_source && known && now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
                       now.st_size == then.st_size && now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
                       now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// One pass over the source file, read in blocks of SOURCE_BUFFER_SIZE.
int run_pass(asm_state& state, assembly_call& call, const char* source_path, char* block)
{
    std::FILE* file = std::fopen(source_path, "r");
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot open: %s\n", source_path);
        return -1;
    }
    // The reader keeps its own block; the stream's buffer would only copy it once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    note_source_file(state, call, file);
    start_reading(call.source, file, block);
    read_lines(state, call);
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        std::fflush(stdout);
        std::fprintf(stderr, "Cannot read: %s\n", source_path);
        return -1;
    }
    return 0;
}

} // namespace

void asm_init(asm_state& state)
{
    std::memset(&state, 0, sizeof state);
    state.source_path = nullptr;
}

// Only what an assembly reads before it writes it is set here; the large
// arrays are left as they are. Every word of code that is read is written in
// the same assembly first: the sizing pass writes each statement's words or
// its position into the slot of its first word and the emitting pass reads
// only those slots, below the sizing pass's count; the words handed out,
// below the emitting pass's count, are each stored as they are counted. An
// entry of labels is written whole when it is recorded, below label_count,
// and so is one of forward labels or fixups, which each sizing pass starts
// empty; ext_slots is read for ext_count entries, which stays 0. Only the
// index of the labels is read before it is written, so it alone is cleared.
void asm_start(asm_state& state)
{
    state.code_count = 0;
    state.ext_count = 0;
    state.label_count = 0;
    state.pass = 0;
    state.error_count = 0;
    state.line_no = 0;
    state.source_path = nullptr;
    std::memset(state.label_slots, 0, sizeof state.label_slots);
    state.indexed_labels = 0;
    state.listener = nullptr;
    state.line_text = nullptr;
    state.line_offset = 0;
}

int asm_assemble(asm_state& state, const char* source_path)
{
    assembly_call call{};
    char block[ASM_READ_BLOCK_SIZE];
    state.source_path = source_path;
    state.listener = nullptr;
    for (const std::int32_t pass : {SIZING_PASS, EMITTING_PASS}) {
        start_pass(state, call, pass);
        if (run_pass(state, call, source_path, block) != 0)
            return -1;
    }
    if (state.error_count > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%" PRIu64 " error(s) in %s\n", state.error_count, source_path);
        return -1;
    }
    std::printf("Assembled %s: %u instructions, %u ext slots\n", source_path, state.code_count, state.ext_count);
    return 0;
}

void asm_describe_memory(asm_state& state, const char* source, std::size_t size, char* block, const asm_listener& listener)
{
    assembly_call call{};
    call.same_source = true;
    state.source_path = "";
    state.listener = &listener;
    start_pass(state, call, EMITTING_PASS);
    start_reading_memory(call.source, source, size, block);
    read_lines(state, call);
    state.listener = nullptr;
}

int asm_assemble_memory(asm_state& state, const char* source_path, const char* source, std::size_t size, char* block,
                        const asm_listener& listener)
{
    assembly_call call{};
    call.same_source = true; // the bytes in memory stay as they are
    state.source_path = source_path;
    state.listener = &listener;
    for (const std::int32_t pass : {SIZING_PASS, EMITTING_PASS}) {
        start_pass(state, call, pass);
        start_reading_memory(call.source, source, size, block);
        read_lines(state, call);
    }
    state.listener = nullptr;
    return state.error_count > 0 ? -1 : 0;
}
