/*
 * Answers an editor's questions about one analysed source: hover, label navigation and renaming,
 * completion, hints, fixes and highlighting. Nothing is kept between calls and the Analysis is
 * only read; positions are byte offsets into its text. Most answers start from the token at an
 * offset and go from there to its statement or label. A label is identified by the index of its
 * first definition, which is how definition, occurrences and rename agree when a name is defined
 * twice. Where there is nothing to say the result is empty, but rename throws
 * std::invalid_argument with the reason.
 */
#include "language.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace hoxen_lsp {

namespace {

// The one statement the opcode table does not hold.
constexpr std::string_view set_keyword = "set";
// A comment of this form silences the warnings it names on the next line.
constexpr std::string_view suppression_prefix = "; hoxen-check: disable=";
// Mode suffixes select modes 0 to 2; no suffix selects the last mode.
constexpr unsigned suffix_modes = 3;
// A register operand keeps eight bits, so the numbers run from 0 to 255.
constexpr unsigned register_count = 256;

// Semantic token type and modifiers of each token kind, indexed by kind.
struct TokenStyle {
    // Holds the row's own index again, so that the check below can prove the order.
    hoxen_token_kind kind;
    int type; // index into semantic_token_types; -1: not highlighted
    unsigned modifiers;
};
// Modifiers are a bit set: bit 0 stands for the first entry of semantic_token_modifiers.
constexpr unsigned declaration = 1;
constexpr std::array<TokenStyle, 8> token_styles{{
    {HOXEN_TOKEN_MNEMONIC,         0, 0},
    {HOXEN_TOKEN_MODE,             1, 0},
    {HOXEN_TOKEN_REGISTER,         2, 0},
    {HOXEN_TOKEN_NUMBER,           3, 0},
    {HOXEN_TOKEN_LABEL_DEFINITION, 4, declaration},
    {HOXEN_TOKEN_LABEL_REFERENCE,  4, 0},
    {HOXEN_TOKEN_COMMENT,          5, 0},
    {HOXEN_TOKEN_IGNORED,         -1, 0},
}};
// semantic_tokens picks a row by the kind's number, so a row out of order would highlight the
// wrong tokens. This stops the build instead.
static_assert([] {
    for (std::size_t kind = 0; kind < token_styles.size(); ++kind)
        if (token_styles[kind].kind != static_cast<hoxen_token_kind>(kind))
            return false;
    return true;
}(), "token_styles is indexed by token kind");

// The disassembler's text of a word (and of the value word after a marker
// word), and how many of the two words it took.
struct ListedWord {
    std::string text;
    unsigned taken = 1;
};

ListedWord listed(std::uint32_t word, const std::uint32_t* value_word)
{
    char out[HOXEN_LINE_MAX];
    std::size_t length = 0;
    ListedWord result;
    // When the library refuses the word, text stays empty and the caller shows a line without it.
    if (hoxen_list_word(word, value_word, out, sizeof out, &length, &result.taken) == HOXEN_OK)
        result.text.assign(out, length);
    return result;
}

std::string word_index_text(std::uint32_t index)
{
    // Pads to four digits, so 7 becomes 0007, and widens past 9999. A 32-bit index has at most ten
    // digits, which fits with the ending zero.
    char out[16];
    std::snprintf(out, sizeof out, "%04u", static_cast<unsigned>(index));
    return out;
}

std::string hex(std::uint32_t value)
{
    char out[16];
    std::snprintf(out, sizeof out, "0x%08X", static_cast<unsigned>(value));
    return out;
}

// The listing lines of a statement's words, as the disassembler prints them.
std::vector<std::string> listing_of(const hoxen_statement& statement)
{
    std::vector<std::string> lines;
    for (std::uint32_t at = 0; at < statement.word_count;) {
        // The last word has none after it, so null is passed rather than a pointer past the
        // statement's words.
        const std::uint32_t* value_word = at + 1 < statement.word_count ? &statement.words[at + 1] : nullptr;
        const ListedWord word = listed(statement.words[at], value_word);
        lines.push_back(word_index_text(statement.word_index + at) + ": " + word.text);
        // A marker word takes its value word along: three words taken as 1 and then 2 give two
        // lines. Counting at least one word keeps the loop moving should taken come back as 0.
        at += std::max(word.taken, 1u);
    }
    return lines;
}

std::string code_block(const std::vector<std::string>& lines)
{
    std::string block = "```\n";
    for (const std::string& line : lines)
        block += line + "\n";
    return block + "```";
}

const char* category_name(unsigned category)
{
    // The library's null for a number it has no name for must not reach std::string, which cannot
    // be built from null.
    const char* name = hoxen_category_name(category);
    return name ? name : "?";
}

const char* mode_name(unsigned mode)
{
    const char* name = hoxen_mode_name(mode);
    return name ? name : "?";
}

std::string row_description(unsigned family, unsigned variant, unsigned category)
{
    return "family " + std::to_string(family) + ", variant " + std::to_string(variant) + ", category " +
           category_name(category);
}

std::string mnemonic_hover(const hoxen_statement& statement)
{
    std::string text;
    if (statement.kind == HOXEN_STATEMENT_SET)
        text = "**set**: loads a 32-bit value into a register in three words";
    else
        text = "**" + std::string(statement.mnemonic ? statement.mnemonic : "?") + "**: " +
               row_description(statement.family, statement.variant, statement.category) + ", mode " +
               mode_name(statement.mode);
    // Without encoded words there is no listing to show, but the word index is still known.
    if (statement.word_count == 0)
        return text + "\n\nword " + std::to_string(statement.word_index) + " (not encoded: the source has errors)";
    return text + "\n\n" + code_block(listing_of(statement));
}

std::string label_summary(const Analysis& analysis, const hoxen_label& label)
{
    std::string text = "label `" + std::string(label.name) + "`: word " + std::to_string(label.word_index) +
                       ", defined on line " + std::to_string(label.line);
    // Word 300, for example, is 0x12C, and its low 8 bits are 44.
    if (label.word_index > 255)
        text += "\n\nas an operand it becomes " + std::to_string(label.word_index & 0xFF) + ", the low 8 bits";
    // first is an index into labels(). A label that is its own first definition has the same
    // address as the element found there, so a different address means the name was defined
    // before.
    const hoxen_label& first = analysis.labels()[static_cast<std::size_t>(label.first)];
    if (&first != &label)
        text += "\n\ndefined again: references go to line " + std::to_string(first.line);
    if (!label.recorded)
        text += "\n\nnot recorded: past the 256th label";
    return text;
}

std::optional<std::string> token_hover(const Analysis& analysis, const hoxen_token& token)
{
    // A token outside any statement has a negative index. The pointer is then null, and the cases
    // below test it before use.
    const hoxen_statement* statement =
        token.statement >= 0 ? &analysis.statements()[static_cast<std::size_t>(token.statement)] : nullptr;
    const std::string written(analysis.text_of(token));
    switch (token.kind) {
    case HOXEN_TOKEN_MNEMONIC:
        if (!statement || statement->kind == HOXEN_STATEMENT_UNKNOWN)
            return std::nullopt;
        return mnemonic_hover(*statement);
    case HOXEN_TOKEN_MODE:
        if (statement && statement->kind == HOXEN_STATEMENT_SET)
            return "mode suffix: set takes none, the words of set are in user mode";
        return "mode suffix: mode " + std::string(statement ? mode_name(statement->mode) : "?");
    case HOXEN_TOKEN_REGISTER:
        // Shows the register actually encoded: 260 is cut to register 4, and the text as written
        // is quoted to explain the difference.
        return "register " + std::to_string(token.value & 0xFF) +
               (token.value > 255 ? " (`" + written + "` is cut to its low 8 bits)" : "");
    case HOXEN_TOKEN_NUMBER:
        // Only the second operand of set (index 1) keeps 32 bits. Any other number is cut to
        // eight, so 300 becomes 44.
        if (statement && statement->kind == HOXEN_STATEMENT_SET && analysis.operand_index(token) == 1) {
            const auto value = static_cast<std::uint32_t>(token.value);
            return "`" + written + "` loads " + std::to_string(value) + " (" + hex(value) + ")";
        }
        return "`" + written + "` becomes " + std::to_string(token.value & 0xFF) + " (8 bits)";
    case HOXEN_TOKEN_LABEL_DEFINITION:
        if (const hoxen_label* label = analysis.label_defined_at(token))
            return label_summary(analysis, *label);
        return std::nullopt;
    case HOXEN_TOKEN_LABEL_REFERENCE:
        if (token.label < 0)
            return std::nullopt;
        return label_summary(analysis, analysis.labels()[static_cast<std::size_t>(token.label)]);
    case HOXEN_TOKEN_IGNORED:
        return "ignored: a statement reads two operands";
    case HOXEN_TOKEN_COMMENT:
        return std::nullopt;
    }
    // Each case above returns, so this is reached only by a kind value outside those listed.
    return std::nullopt;
}

Span name_span(const hoxen_token& token)
{
    // Renaming replaces this span, so leaving out the @ keeps the reference a reference. An @loop
    // at offsets 10 to 15 gives 11 to 15.
    const std::size_t skip = token.kind == HOXEN_TOKEN_LABEL_REFERENCE ? 1 : 0; // the @
    return {token.offset + skip, token.end_offset};
}

// The label a definition or a resolved reference names (its first definition), or -1.
int32_t label_under(const Analysis& analysis, std::size_t offset)
{
    const hoxen_token* token = analysis.token_at(offset);
    if (!token || (token->kind != HOXEN_TOKEN_LABEL_DEFINITION && token->kind != HOXEN_TOKEN_LABEL_REFERENCE))
        return -1;
    // This is negative too for a reference that resolves to no label, so callers test for less
    // than 0 and need not tell the cases apart.
    return token->label;
}

bool has_upper(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool has_lower(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string in_case(std::string_view text, bool lower)
{
    // Changes ASCII letters only, whatever the locale; digits, dots and other bytes stay as they
    // are.
    std::string cased(text);
    for (char& c : cased)
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!lower && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return cased;
}

// The start of the word that ends at offset: the bytes a label name may hold.
std::size_t word_start(std::string_view text, std::size_t offset)
{
    // Each byte is tested as a name of its own, so a blank, comma, colon or semicolon ends the
    // word. completion counts on '@', '%' and '.' passing, since it looks for them in the word.
    while (offset > 0 && hoxen_label_name_valid(&text[offset - 1], 1))
        --offset;
    return offset;
}

// The start of the line holding offset, as the assembler counts lines.
std::size_t line_start(std::string_view text, std::size_t offset)
{
    // The search starts one byte before offset, so an offset on a line feed belongs to the line
    // that feed ends. In "ab\ncd", offset 2 gives 0 and offset 4 gives 3. Offset 0 is handled
    // apart, or a text that begins with a line feed would give 1.
    const std::size_t feed = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return feed == std::string_view::npos || offset == 0 ? 0 : feed + 1;
}

void add_label_items(const Analysis& analysis, Completion& completion)
{
    for (std::size_t index = 0; index < analysis.labels().size(); ++index) {
        const hoxen_label& label = analysis.labels()[index];
        // Offers a repeated name once, at the definition that references go to, and leaves out
        // labels that were not recorded.
        if (!label.recorded || label.first != static_cast<int32_t>(index))
            continue;
        completion.items.push_back({label.name, CompletionItem::Kind::label, "word " + std::to_string(label.word_index),
                                    "label defined on line " + std::to_string(label.line)});
    }
}

void add_register_items(char letter, Completion& completion)
{
    // The letter is used as typed, so %R offers %R0 to %R255. The items carry the % themselves,
    // and the span they replace includes it.
    for (unsigned number = 0; number < register_count; ++number)
        completion.items.push_back({std::string("%") + letter + std::to_string(number),
                                    CompletionItem::Kind::register_name, "register " + std::to_string(number),
                                    "register " + std::to_string(number) + ", the operand's 8 bits"});
}

void add_mnemonic_items(bool lower, Completion& completion)
{
    for (std::size_t index = 0; index < hoxen_mnemonic_count(); ++index) {
        const hoxen_mnemonic_info* row = hoxen_mnemonic(index);
        std::string documentation = row_description(row->family, row->variant, row->category);
        if (!row->listable)
            documentation += "; the disassembler lists its word as an unmatched word";
        completion.items.push_back({in_case(row->name, lower), CompletionItem::Kind::mnemonic,
                                    category_name(row->category), documentation});
    }
    completion.items.push_back({in_case(set_keyword, lower), CompletionItem::Kind::keyword, "set %rN, VALUE",
                                "loads a 32-bit decimal value into a register in three words"});
}

// "add.k" offers add.kernel, add.system, add.user, when add is a mnemonic.
void add_mode_items(const Analysis& analysis, std::size_t start, std::string_view word, Completion& completion)
{
    // The word must begin at a mnemonic whose statement the analysis recognised. An unknown name
    // has another statement kind, and so has set, which takes no mode; neither gets an offer.
    const hoxen_token* token = analysis.token_at(start);
    if (!token || token->kind != HOXEN_TOKEN_MNEMONIC || token->statement < 0 ||
        analysis.statements()[static_cast<std::size_t>(token->statement)].kind != HOXEN_STATEMENT_MNEMONIC)
        return;
    // The caller has already found a dot in word, so dot is not npos here.
    const std::size_t dot = word.find('.');
    const std::string_view typed_suffix = word.substr(dot + 1);
    // Follows the case typed after the dot: "add.K" offers add.KERNEL, while "add.k" and a bare
    // "add." offer add.kernel. An empty suffix has no upper case letter and so counts as lower.
    const bool upper = has_upper(typed_suffix) && !has_lower(typed_suffix);
    for (unsigned mode = 0; mode < suffix_modes; ++mode)
        completion.items.push_back({std::string(word.substr(0, dot + 1)) + in_case(mode_name(mode), !upper),
                                    CompletionItem::Kind::mode, "mode " + std::to_string(mode),
                                    std::string("runs in ") + mode_name(mode) + " mode"});
}

bool operand_position(const Analysis& analysis, std::size_t start)
{
    // Looks only at the part of the line before start. The mnemonic must have ended by then, so
    // the word now being typed does not count as one that comes before itself.
    const auto before = analysis.tokens_in(line_start(analysis.text(), start), start);
    return std::any_of(before.begin(), before.end(), [&](const hoxen_token& token) {
        return token.kind == HOXEN_TOKEN_MNEMONIC && token.end_offset <= start;
    });
}

bool printable_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

std::string fix_title(const Analysis& analysis, const hoxen_diagnostic& diagnostic)
{
    // The old text is read from the source at the fix's offsets, so the title shows what the edit
    // will really replace.
    const std::string_view old_text =
        analysis.text().substr(diagnostic.fix_offset, diagnostic.fix_end_offset - diagnostic.fix_offset);
    const std::string new_text = diagnostic.fix_text;
    // Line breaks, control bytes and non-ASCII text would make a poor title, so the diagnostic's
    // message stands in. Empty text passes this test, which lets insertions and removals reach
    // their own wording below.
    if (!printable_ascii(old_text) || !printable_ascii(new_text))
        return "Fix: " + std::string(diagnostic.message);
    if (new_text.empty())
        return "Remove '" + std::string(old_text) + "'";
    if (old_text.empty())
        return "Insert '" + new_text + "'";
    return "Replace '" + std::string(old_text) + "' with '" + new_text + "'";
}

// Names code in the suppression comment of the line before the diagnostic's
// line, or in a new comment line there.
Edit suppression(const Analysis& analysis, const hoxen_diagnostic& diagnostic)
{
    const std::string_view text = analysis.text();
    const std::size_t start = line_start(text, diagnostic.offset);
    const std::string code = diagnostic.code;
    // The first line has no line before it, so it goes straight to a new comment line.
    if (start > 0) {
        const std::size_t previous = line_start(text, start - 1);
        // start - 1 is the line feed that ends the previous line, which leaves that feed out of
        // line. A carriage return is dropped as well, so that the added code lands before the line
        // ending and not inside it.
        std::string_view line = text.substr(previous, start - 1 - previous);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t comment = line.find_first_not_of(" \t");
        // Extends the existing list in place: a comment ending in "disable=A" becomes
        // "disable=A,B". Indentation before the comment is allowed.
        if (comment != std::string_view::npos && line.substr(comment).starts_with(suppression_prefix))
            return {{previous + line.size(), previous + line.size()}, "," + code};
    }
    // If nothing but blanks follows up to the end of the text, the search gives npos, and the min
    // below stops the indent at the end.
    const std::size_t indent_end = text.find_first_not_of(" \t", start);
    const std::string indent(text.substr(start, std::min(indent_end, text.size()) - start));
    // The new line copies the line ending of the diagnostic's line. The test feed > start keeps
    // the look at the byte before the feed within this line. A last line without a feed gets a
    // plain "\n".
    const std::size_t feed = text.find('\n', start);
    const bool crlf = feed != std::string_view::npos && feed > start && text[feed - 1] == '\r';
    return {{start, start}, indent + std::string(suppression_prefix) + code + (crlf ? "\r\n" : "\n")};
}

} // namespace

// The type numbers in token_styles index this list, 4 being "label", so the order here and the
// numbers there must change together.
const std::vector<std::string> semantic_token_types{"keyword", "modifier", "variable", "number", "label", "comment"};
const std::vector<std::string> semantic_token_modifiers{"declaration"};

std::optional<Hover> hover(const Analysis& analysis, std::size_t offset)
{
    const hoxen_token* token = analysis.token_at(offset);
    if (!token)
        return std::nullopt;
    std::optional<std::string> text = token_hover(analysis, *token);
    if (!text)
        return std::nullopt;
    // The span is the whole token, so a reference's @ is included, unlike in a rename.
    return Hover{{token->offset, token->end_offset}, std::move(*text)};
}

std::vector<Span> definition(const Analysis& analysis, std::size_t offset)
{
    const int32_t label = label_under(analysis, offset);
    if (label < 0)
        return {};
    // On a repeated definition this leads to the first one, as references do.
    const hoxen_label& first = analysis.labels()[static_cast<std::size_t>(label)];
    return {{first.offset, first.end_offset}};
}

std::vector<Occurrence> occurrences(const Analysis& analysis, std::size_t offset)
{
    const int32_t label = label_under(analysis, offset);
    if (label < 0)
        return {};
    std::vector<Occurrence> found;
    // Repeated definitions share the same first, so all of them are found, not just the one
    // references go to.
    for (const hoxen_label& definition : analysis.labels())
        if (definition.first == label)
            found.push_back({{definition.offset, definition.end_offset}, true});
    for (const hoxen_token& token : analysis.tokens())
        if (token.kind == HOXEN_TOKEN_LABEL_REFERENCE && token.label == label)
            found.push_back({name_span(token), false});
    // Definitions and references were gathered in two passes; sorting puts them in the order of
    // the text.
    std::sort(found.begin(), found.end(), [](const Occurrence& a, const Occurrence& b) { return a.span.begin < b.span.begin; });
    return found;
}

std::optional<Span> rename_target(const Analysis& analysis, std::size_t offset)
{
    if (label_under(analysis, offset) < 0)
        return std::nullopt;
    // The token is known to exist here, as label_under returns a label only when it found one.
    return name_span(*analysis.token_at(offset));
}

std::vector<Edit> rename(const Analysis& analysis, std::size_t offset, const std::string& new_name)
{
    const int32_t label = label_under(analysis, offset);
    if (label < 0)
        throw std::invalid_argument("no label here to rename");
    if (!hoxen_label_name_valid(new_name.data(), new_name.size()))
        throw std::invalid_argument("'" + new_name +
                                    "' is no label name: 1 to 63 bytes, without blanks, commas, colons or semicolons");
    // Definitions of the label itself are passed over, so renaming it to its present name is
    // allowed. Labels that were not recorded do not block a name either.
    for (const hoxen_label& other : analysis.labels())
        if (other.recorded && other.first != label && new_name == other.name)
            throw std::invalid_argument("a label '" + new_name + "' is already defined on line " +
                                        std::to_string(other.line));
    std::vector<Edit> edits;
    // Every definition of the name is edited along with its references, so repeated definitions
    // still share one name afterwards.
    for (const Occurrence& occurrence : occurrences(analysis, offset))
        edits.push_back({occurrence.span, new_name});
    return edits;
}

std::vector<Symbol> symbols(const Analysis& analysis)
{
    std::vector<Symbol> found;
    for (const hoxen_label& label : analysis.labels()) {
        std::string detail = "word " + std::to_string(label.word_index);
        if (!label.recorded)
            detail += ", not recorded";
        // The name is taken from the source text as written. Repeated and unrecorded definitions
        // each get a symbol of their own.
        found.push_back({std::string(analysis.text().substr(label.offset, label.end_offset - label.offset)),
                         {label.offset, label.end_offset}, detail});
    }
    return found;
}

Completion completion(const Analysis& analysis, std::size_t offset)
{
    const std::string_view text = analysis.text();
    // An offset past the end is taken as the end, which keeps the substr calls below in range.
    offset = std::min(offset, text.size());
    const hoxen_token* token = analysis.token_at(offset);
    // Nothing is offered inside a comment, but just before its first byte completion still works.
    if (token && token->kind == HOXEN_TOKEN_COMMENT && offset > token->offset)
        return {};
    const std::size_t start = word_start(text, offset);
    const std::string_view word = text.substr(start, offset - start);
    // Only the part of the word before the cursor is replaced; what follows the cursor stays.
    Completion completion{{start, offset}, {}};
    if (word.starts_with('@')) {
        // Label items are bare names, so the @ already typed must stay outside the replaced span.
        completion.replace.begin = start + 1;
        add_label_items(analysis, completion);
    } else if (word.starts_with('%')) {
        // Keeps the register letter when it is one of r, R, h and H: "%H1" offers the %H
        // registers. A lone "%" or another letter falls back to r.
        add_register_items(word.size() > 1 && std::string_view("rRhH").find(word[1]) != std::string_view::npos ? word[1] : 'r',
                           completion);
    } else if (operand_position(analysis, start)) {
        // Past the mnemonic only words that begin with @ or % are completed, so those two tests
        // have to come before this one.
        return {};
    } else if (word.starts_with('.')) {
        // This branch must stand before the search for a dot anywhere, or ".s" would be treated as
        // a mnemonic with a mode suffix.
        completion.items.push_back({"." + std::string(set_keyword), CompletionItem::Kind::keyword, "set %rN, VALUE",
                                    "loads a 32-bit decimal value into a register in three words"});
    } else if (word.find('.') != std::string_view::npos) {
        add_mode_items(analysis, start, word, completion);
    } else {
        // Lower case is offered only when the letters typed are all lower: "ad" gives lower case
        // names, while "AD", "Ad" and an empty word give upper case ones.
        add_mnemonic_items(has_lower(word) && !has_upper(word), completion);
    }
    return completion;
}

std::vector<InlayHint> inlay_hints(const Analysis& analysis, std::size_t begin, std::size_t end)
{
    std::vector<InlayHint> hints;
    for (const hoxen_statement& statement : analysis.statements_in(begin, end)) {
        hints.push_back({statement.offset, word_index_text(statement.word_index) + ":", true});
        // The count must be checked before words is read, since a set in a source with errors may
        // have no words. The first word is listed alone, the second together with the third as its
        // value.
        if (statement.kind == HOXEN_STATEMENT_SET && statement.word_count == 3)
            hints.push_back({statement.end_offset,
                             listed(statement.words[0], nullptr).text + "  " + listed(statement.words[1], &statement.words[2]).text,
                             false});
    }
    return hints;
}

std::vector<CodeAction> code_actions(const Analysis& analysis, std::size_t begin, std::size_t end)
{
    std::vector<CodeAction> actions;
    const auto diagnostics = analysis.diagnostics();
    for (std::size_t index = 0; index < diagnostics.size(); ++index) {
        const hoxen_diagnostic& diagnostic = diagnostics[index];
        // Both ends count as touching, so a diagnostic from 10 to 14 is found by a cursor standing
        // at 10 or at 14, where begin equals end.
        if (diagnostic.offset > end || diagnostic.end_offset < begin)
            continue;
        // The two tests are independent: a warning with a fix yields both actions. index is the
        // diagnostic's place in diagnostics(), which ties each action to it.
        if (diagnostic.has_fix)
            actions.push_back({fix_title(analysis, diagnostic), index,
                               {{{diagnostic.fix_offset, diagnostic.fix_end_offset}, diagnostic.fix_text}}, true});
        // Suppression is offered for warnings alone; a diagnostic of another severity gets at most
        // its fix.
        if (diagnostic.severity == HOXEN_SEVERITY_WARNING)
            actions.push_back({"Disable " + std::string(diagnostic.code) + " on this line", index,
                               {suppression(analysis, diagnostic)}, false});
    }
    return actions;
}

std::vector<SemanticToken> semantic_tokens(const Analysis& analysis)
{
    std::vector<SemanticToken> found;
    // Each token adds at most one entry, so the list is not reallocated while it grows.
    found.reserve(analysis.tokens().size());
    for (const hoxen_token& token : analysis.tokens()) {
        // A kind beyond the table makes at() throw std::out_of_range instead of reading past the
        // last row.
        const TokenStyle& style = token_styles.at(static_cast<std::size_t>(token.kind));
        // The test has to precede the cast, as -1 would turn into a huge type index.
        if (style.type >= 0)
            found.push_back({{token.offset, token.end_offset}, static_cast<unsigned>(style.type), style.modifiers});
    }
    return found;
}

} // namespace hoxen_lsp
