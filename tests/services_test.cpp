// The language services through the C API: what an editor is told about a
// checked source, and the property that every code action does what it
// says: applied, it removes its warning and adds none, and a safe one keeps
// the object file and the errors.
#include "fixes.h"
#include "library_handles.h"

#include <hoxen/hoxen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using hover_ptr = library_owned<hoxen_hover_info>;
using spans_ptr = library_owned<hoxen_span_list>;
using rename_ptr = library_owned<hoxen_rename_result>;
using completions_ptr = library_owned<hoxen_completion_list>;
using actions_ptr = library_owned<hoxen_action_list>;
using hints_ptr = library_owned<hoxen_inlay_hint_list>;
using symbols_ptr = library_owned<hoxen_symbol_list>;

// Checks source under the fixed name p.hasm and hands the handle to an owning pointer. The
// services below need a handle made by hoxen_check, since one from hoxen_assemble is refused, as
// AHandleWithoutItsSourceIsAnArgumentError shows.
assembly_ptr check(const std::string& source)
{
    hoxen_assembly* assembly = nullptr;
    // EXPECT and not ASSERT: a fatal assertion of GoogleTest returns without a value, so it fits
    // only functions that return void. The other helpers here that return something follow the
    // same rule.
    EXPECT_EQ(hoxen_check(source.data(), source.size(), "p.hasm", &assembly), HOXEN_OK);
    return assembly_ptr(assembly);
}

// The offset of the first needle in source, plus step.
std::size_t at(const std::string& source, const std::string& needle, std::size_t step = 0)
{
    // Only the first match counts, so a needle has to be long enough to pass over earlier ones. In
    // the hover demo the number 300 is reached with ", 300" and step 3, because a bare "300" would
    // be found inside "%r300" first.
    const std::size_t found = source.find(needle);
    EXPECT_NE(found, std::string::npos) << needle;
    return found + step;
}

// Turns "no hover" into the text "(none)", so that the table of cases can ask for it like for any
// other text. A place without a hover is no failure: the call still returns HOXEN_OK and leaves
// the pointer null. The returned string is built before the owners release the hover and the
// handle.
std::string hover_text(const std::string& source, std::size_t offset)
{
    const assembly_ptr checked = check(source);
    hoxen_hover_info* hover = nullptr;
    EXPECT_EQ(hoxen_hover(checked.get(), offset, &hover), HOXEN_OK);
    const hover_ptr owned_hover(hover);
    return hover != nullptr ? hover->markdown : "(none)";
}

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Services, HoverTellsWhatTheTokenIsAndWhatItsWordHolds)
{
    // The word numbers in the cases follow from this layout: set makes three words, XOR at 0 and
    // LDI at 1 with its value in word 2, so loop is word 3. A change to a line moves the listings
    // and numbers the cases expect.
    const std::string demo = "; demo\nstart: set %r3, 42\nloop:  ADD %r5, %r7\n        ADD.kernel %r300, 300\n        JMP @loop\n";
    const std::string far = "JMP @far\n" + repeat("NOP\n", 299) + "far: NOP\n"; // far at word 300
    // Two labels on both sides of the 8-bit limit. The jumps are words 0 and 1 and the 253 NOPs
    // are words 2 to 254, so e255 stands at word 255, which still fits, and e256 at word 256,
    // whose low 8 bits are 0.
    const std::string edge = "JMP @e255\nJMP @e256\n" + repeat("NOP\n", 253) + "e255: NOP\ne256: NOP\n";
    // Every text in holds must occur somewhere in the hover and none in lacks may. The lacks
    // column catches a note shown where it does not apply, such as the one about the low 8 bits
    // for a label at word 3.
    struct hover_case {
        std::string source;
        std::size_t offset;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    };
    // The offsets given as plain numbers are counted by hand. In "ADD   %r1" offset 4 has blanks
    // on both sides and touches no token, while in "ADD %r1" offset 3 is the end of ADD and still
    // belongs to it.
    const hover_case cases[] = {
        // The listing of set holds exactly its three words.
        {demo, at(demo, "set", 1), {"**set**", "```\n0000: [0x30410303] XOR %r3, %r3\n0001: [0x5442032A] LDI %r3, 42  ; [0x0000002A]\n```"},
         {"0003:", "0002:"}},
        {demo, at(demo, "ADD %r5"), {"**ADD**", "family 8, variant 0, category CMP, mode user", "0003: [0x20010507] ADD %r5, %r7"}, {}},
        {demo, at(demo, ".kernel", 2), {"mode suffix: mode kernel"}, {}},
        {demo, at(demo, "%r5"), {"register 5", "0003: [0x20010507] ADD %r5, %r7"}, {"cut"}},
        {demo, at(demo, "%r300"), {"register 44 (`%r300` is cut to its low 8 bits)"}, {}},
        {demo, at(demo, ", 300", 3), {"`300` becomes 44 (8 bits)"}, {}},
        {demo, at(demo, "42"), {"`42` loads 42 (0x0000002A)"}, {}},
        {demo, at(demo, "@loop", 2), {"label `loop`: word 3, defined on line 3"}, {"low 8 bits"}},
        {demo, at(demo, "loop:"), {"label `loop`: word 3"}, {}},
        {far, at(far, "@far"), {"word 300", "as an operand it becomes 44, the low 8 bits"}, {}},
        {edge, at(edge, "@e255"), {"word 255"}, {"low 8 bits"}},
        {edge, at(edge, "@e256"), {"word 256", "it becomes 0, the low 8 bits"}, {}},
        {"JMP @nowhere\n", 5, {"no label `nowhere` is defined"}, {}},
        {"FOO %r1\n", 1, {"`FOO` is no mnemonic of the opcode table"}, {}},
        {"ADD %r1, %r2, %r3\n", 15, {"ignored: a statement reads two operands"}, {}},
        {"loop: NOP\nloop: NOP\n", 11, {"defined again: references go to line 1"}, {}},
        {"ADD %r1 ; note\n", 10, {"(none)"}, {}},
        {"ADD   %r1\n", 4, {"(none)"}, {}},
        {"ADD %r1\n", 3, {"**ADD**"}, {}}, // just after the word, as a cursor stands
    };
    for (const hover_case& c : cases) {
        // Each case checks its source anew, so cases share no handle and can be added or reordered
        // freely.
        const std::string text = hover_text(c.source, c.offset);
        for (const std::string& expected : c.holds)
            EXPECT_NE(text.find(expected), std::string::npos) << "at " << c.offset << " of\n" << c.source.substr(0, 80) << "\nhover:\n" << text;
        for (const std::string& absent : c.lacks)
            EXPECT_EQ(text.find(absent), std::string::npos) << "at " << c.offset << "\nhover:\n" << text;
    }
}

// Copies the offsets out, so the result may outlive the list. The definition flags are added to
// what the counter already holds, so a caller sets it to 0 first. The list must not be null.
std::vector<std::pair<std::size_t, std::size_t>> spans(const hoxen_span_list* list, int* definitions = nullptr)
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < list->count; ++i) {
        found.emplace_back(list->items[i].offset, list->items[i].end_offset);
        if (definitions != nullptr)
            *definitions += list->items[i].definition;
    }
    return found;
}

TEST(Services, DefinitionReferencesAndHighlightsOfALabel)
{
    // Line one is 10 bytes long, so the '@' of the first reference is at 16 and its name at 17 to
    // 21. The second definition is at 22 to 26 and the second reference at 39 to 43. The "@loop"
    // in the comment on line four must not be found.
    const std::string source = "loop: NOP\n  JMP @loop\nloop: NOP\n  JMP @loop ; @loop\n  JMP @other\n";
    const assembly_ptr checked = check(source);
    using places = std::vector<std::pair<std::size_t, std::size_t>>;
    // A definition request gives the first definition alone, even when the cursor stands on the
    // second one, as offset 24 does.
    const places definitions{{0, 4}};
    const places all{{0, 4}, {17, 21}, {22, 26}, {39, 43}};
    // The start, inside and end of the first definition, then the '@', the first byte and the end
    // of a reference, then the repeated definition. All of them mean the same label, though the
    // spans returned leave the '@' out.
    const std::size_t offsets[] = {0, 2, 4, 16, 17, 21, 24};
    for (const std::size_t offset : offsets) {
        hoxen_span_list* list = nullptr;
        ASSERT_EQ(hoxen_definition(checked.get(), offset, &list), HOXEN_OK);
        // The temporary owner lives until the end of the whole statement, so the list is still
        // there while spans copies it and is freed before the next call reuses the pointer. The
        // ASSERT before it matters, because spans reads the list without a null test.
        EXPECT_EQ(spans(spans_ptr(list).get()), definitions) << offset;
        ASSERT_EQ(hoxen_references(checked.get(), offset, 1, &list), HOXEN_OK);
        EXPECT_EQ(spans(spans_ptr(list).get()), all) << offset;
        ASSERT_EQ(hoxen_references(checked.get(), offset, 0, &list), HOXEN_OK);
        EXPECT_EQ(spans(spans_ptr(list).get()), (places{{17, 21}, {39, 43}})) << offset;
        ASSERT_EQ(hoxen_highlights(checked.get(), offset, &list), HOXEN_OK);
        // Declared inside the loop so that the count starts from 0 for each offset; spans only
        // adds to it.
        int written = 0;
        EXPECT_EQ(spans(spans_ptr(list).get(), &written), all) << offset;
        EXPECT_EQ(written, 2) << "the two definitions are writes";
    }
    // A mnemonic, a label that is never defined, a word in a comment and an offset past the end of
    // the source. Each gives HOXEN_OK and a list with no items, neither a null pointer nor an
    // error, so an editor needs no special case.
    for (const std::size_t elsewhere : {std::size_t{6}, at(source, "@other", 2), at(source, "; @", 3), source.size() + 100}) {
        hoxen_span_list* list = nullptr;
        ASSERT_EQ(hoxen_references(checked.get(), elsewhere, 1, &list), HOXEN_OK);
        EXPECT_EQ(spans_ptr(list)->count, 0u) << elsewhere;
    }
}

TEST(Services, RenameGivesTheEditsOrSaysWhatIsWrongWithTheName)
{
    const std::string source = "loop: NOP\n  JMP @loop\nend: JMP @loop\n";
    const assembly_ptr checked = check(source);
    // The reason is matched as a part of the library's message, so its other words may change. An
    // empty reason matches any message.
    struct rename_case {
        std::string name;
        hoxen_rename_status status;
        const char* reason; // a part of it
    };
    // The limit is tested from both sides, with 63 and 64 bytes. The name with a NUL is built with
    // its length, since a string made from the bare literal would end after "a". Bytes outside
    // ASCII are allowed in a name.
    const rename_case cases[] = {
        {"again", HOXEN_RENAME_OK, ""},
        {"ünï", HOXEN_RENAME_OK, ""},
        {std::string(63, 'n'), HOXEN_RENAME_OK, ""},
        {std::string(64, 'n'), HOXEN_RENAME_TOO_LONG, "at most 63 bytes"},
        {"", HOXEN_RENAME_NOT_A_NAME, "at least one byte"},
        {"two words", HOXEN_RENAME_NOT_A_NAME, "white space"},
        {"a,b", HOXEN_RENAME_NOT_A_NAME, "','"},
        {"x:", HOXEN_RENAME_NOT_A_NAME, "':'"},
        {"a;b", HOXEN_RENAME_NOT_A_NAME, "';'"},
        {"a\tb", HOXEN_RENAME_NOT_A_NAME, "white space"},
        {std::string("a\0b", 3), HOXEN_RENAME_NOT_A_NAME, "cannot hold a NUL byte"},
        {"end", HOXEN_RENAME_TAKEN, "a label 'end' is already defined on line 3"},
    };
    for (const rename_case& c : cases) {
        hoxen_rename_result* result = nullptr;
        // The cursor is put inside the first reference, not on the definition: a rename started
        // there has to change the definition as well.
        ASSERT_EQ(hoxen_rename(checked.get(), at(source, "@loop", 3), c.name.data(), c.name.size(), &result), HOXEN_OK);
        const rename_ptr owned_result(result);
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_NE(std::string(result->reason).find(c.reason), std::string::npos) << result->reason;
        // The place of the old name is given for refused names too. Here it is 17 to 21, the name
        // without its '@'.
        EXPECT_EQ(result->offset, at(source, "@loop", 1)) << "the name's place, whatever the new name";
        EXPECT_EQ(result->end_offset, at(source, "@loop", 5));
        if (c.status != HOXEN_RENAME_OK) {
            EXPECT_EQ(result->count, 0u);
            continue;
        }
        std::string renamed = source;
        ASSERT_EQ(result->count, 3u);
        // The edits are made from the last to the first, because their offsets count in the old
        // source. With "again", one byte longer than "loop", changing 0 to 4 first would move the
        // reference at 17 to 18. This relies on the library listing edits in rising order.
        for (std::size_t i = result->count; i-- > 0;)
            renamed.replace(result->items[i].offset, result->items[i].end_offset - result->items[i].offset, result->items[i].text);
        EXPECT_EQ(renamed, c.name + ": NOP\n  JMP @" + c.name + "\nend: JMP @" + c.name + "\n");
    }
    // Offset 6 is on NOP, where there is nothing to rename. That is reported as a status in a
    // result, not as an error of the call.
    hoxen_rename_result* nothing = nullptr;
    ASSERT_EQ(hoxen_rename(checked.get(), 6, "x", 1, &nothing), HOXEN_OK);
    EXPECT_EQ(rename_ptr(nothing)->status, HOXEN_RENAME_NOTHING);
    // A null name with a length of 1 is a wrong argument. The pointer still holds the address of
    // the result just freed, so the null expected next shows that the call clears it even when it
    // fails.
    EXPECT_EQ(hoxen_rename(checked.get(), 0, nullptr, 1, &nothing), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(nothing, nullptr);
}

// Gives the labels in the library's order and checks that each item inserts just its label.
// replaced takes the range of the last item and is left as it was when the list is empty, so it
// says something only beside a list that has items.
std::vector<std::string> completion_labels(const std::string& source, std::size_t offset,
                                           std::pair<std::size_t, std::size_t>* replaced = nullptr)
{
    const assembly_ptr checked = check(source);
    hoxen_completion_list* list = nullptr;
    EXPECT_EQ(hoxen_complete(checked.get(), offset, &list), HOXEN_OK);
    const completions_ptr owned_list(list);
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < list->count; ++i) {
        labels.emplace_back(list->items[i].label);
        EXPECT_STREQ(list->items[i].edit.text, list->items[i].label);
        if (replaced != nullptr)
            *replaced = {list->items[i].edit.offset, list->items[i].edit.end_offset};
    }
    return labels;
}

bool holds(const std::vector<std::string>& labels, const std::string& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(Services, CompletionByWhatTheTextBeforeAllows)
{
    std::pair<std::size_t, std::size_t> replaced;
    // The source is 20 bytes long and "se" starts at 18, after a first line of 10 bytes and 8
    // blanks, hence the replaced range 18 to 20. The list is not narrowed to what was typed: "add"
    // is offered for "se" as well.
    auto labels = completion_labels("loop: NOP\n        se", 20, &replaced);
    EXPECT_TRUE(holds(labels, "set")) << "set starts a statement too";
    EXPECT_TRUE(holds(labels, "add"));
    EXPECT_FALSE(holds(labels, "ADD"));
    EXPECT_EQ(replaced, (std::pair<std::size_t, std::size_t>{18, 20}));
    // The case of the labels follows what was typed. "se" gave small letters, and "Se" gives
    // capitals although its second letter is small.
    labels = completion_labels("loop: Se", 8);
    EXPECT_TRUE(holds(labels, "SET"));
    EXPECT_TRUE(holds(labels, "ADD"));
    EXPECT_EQ(completion_labels(".s", 2), std::vector<std::string>{".set"});
    // All three modes come back for ".k", as the choice among them is left to the editor. They are
    // sorted because this check is about which labels there are; the next one is about order and
    // wants user mode first.
    labels = completion_labels("add.k", 5);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"add.kernel", "add.system", "add.user"}));
    EXPECT_EQ(completion_labels("ADD.K", 5).front(), "ADD.USER");
    // Right after the '@' nothing of a name is typed yet, so the range is empty, 25 to 25, and the
    // item is inserted. The labels come in the order of their definition, loop before end.
    EXPECT_EQ(completion_labels("loop: NOP\nend: NOP\n JMP @", 25, &replaced), (std::vector<std::string>{"loop", "end"}));
    EXPECT_EQ(replaced, (std::pair<std::size_t, std::size_t>{25, 25}));
    // The spelling of the prefix is kept: "%h" gives 256 registers ending in "%h255", not in
    // "%r255".
    labels = completion_labels("ADD %h", 6);
    EXPECT_EQ(labels.size(), 256u);
    EXPECT_EQ(labels.back(), "%h255");
    EXPECT_TRUE(completion_labels("ADD 1", 5).empty());
    EXPECT_TRUE(completion_labels("; ad", 4).empty());
}

// An action with its edits already made: result is the whole edited source, not only the changed
// part. The members are copies, so a list of these outlives the library's own list.
struct applied_action {
    std::string title;
    bool safe;
    bool preferred;
    std::string result;
};

// Makes the edits from the last to the first, so each offset still counts in the unedited source.
// The edits must come in rising order without overlapping. The bounds are checked against source
// and not against the string being changed, whose length moves with each edit.
std::string apply(const std::string& source, const hoxen_edit* edits, std::size_t count)
{
    std::string edited = source;
    for (std::size_t i = count; i-- > 0;) {
        EXPECT_LE(edits[i].offset, edits[i].end_offset);
        EXPECT_LE(edits[i].end_offset, source.size());
        edited.replace(edits[i].offset, edits[i].end_offset - edits[i].offset, edits[i].text);
    }
    return edited;
}

// Each action of the diagnostics that touch [begin, end], applied.
std::vector<applied_action> actions_of(const std::string& source, std::size_t begin, std::size_t end)
{
    const assembly_ptr checked = check(source);
    hoxen_action_list* list = nullptr;
    EXPECT_EQ(hoxen_actions(checked.get(), begin, end, &list), HOXEN_OK);
    const actions_ptr owned_list(list);
    std::vector<applied_action> found;
    for (std::size_t i = 0; i < list->count; ++i) {
        const hoxen_action& action = list->items[i];
        // The diagnostic of an action is an index into the diagnostics of the handle the actions
        // were asked of. The property test below uses that index to tell whose action it has.
        EXPECT_STREQ(action.code, hoxen_assembly_diagnostic(checked.get(), action.diagnostic)->code);
        found.push_back({action.title, action.safe != 0, action.preferred != 0, apply(source, action.edits, action.edit_count)});
    }
    return found;
}

// The pointer leads into the caller's vector and is good only as long as that vector. Callers that
// pass a temporary therefore do no more than compare it with null.
const applied_action* titled(const std::vector<applied_action>& actions, const std::string& title)
{
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const applied_action& a) { return a.title == title; });
    return found == actions.end() ? nullptr : &*found;
}

// One string with a blank after each code, meant for a search. A code that is part of a longer one
// would be found there too.
std::string codes_of(const std::string& source)
{
    const assembly_ptr checked = check(source);
    std::string codes;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(checked.get()); ++i)
        codes += std::string(hoxen_assembly_diagnostic(checked.get(), i)->code) + " ";
    return codes;
}

TEST(Services, ActionsRepairOrSilence)
{
    // "NOP ;" and 506 letters are 511 bytes, the length at which the assembler cuts a line. So the
    // ADD is a statement of its own on the next line it reads, although it seems to stand in the
    // comment.
    const std::string long_line = "NOP ;" + std::string(506, 'c') + "ADD %r1, 0x10\n";
    struct action_case {
        std::string source;
        std::string needle; // the range: empty, just after it
        std::string title;
        bool safe, preferred;
        std::string result;
    };
    // The cases also fix where a suppression goes. It joins the line's own comment or a
    // suppression comment on the line above; without either it gets a line of its own above, with
    // the same indentation and line ending. After a cut or a byte order mark it goes to the end of
    // the line instead.
    const action_case cases[] = {
        {"ADD %r1, 0x10\n", "0x", "Replace '0x10' with '16'", false, true, "ADD %r1, 16\n"},
        // An empty range at the token's end, as editors send for a cursor after it.
        {"ADD %r1, 0x10\n", "0x10", "Replace '0x10' with '16'", false, true, "ADD %r1, 16\n"},
        {"foo : NOP\n", "f", "Remove ' '", false, true, "foo: NOP\n"},
        // What the assembler reads, written down where something else was meant: offered, never safe or preferred.
        {"ADD %r1, %r2, %r3, 4\n", "%r3", "Keep the two operands read: Remove ', %r3, 4'", false, false, "ADD %r1, %r2\n"},
        // Every dropped operand goes, past the eight tokens the engine keeps too.
        {"ADD 1 42 1 2 3 4 5 6 7 8 ; n\n", "1 2", "Keep the two operands read: Remove ' 1 2 3 4 5 6 7 8'", false, false,
         "ADD 1 42 ; n\n"},
        {"set.kernel %r1, 2\n", ".k", "Keep user mode: Remove '.kernel'", false, false, "set %r1, 2\n"},
        {"NOP.kernal\n", ".k", "Keep user mode: Replace '.kernal' with '.user'", false, false, "NOP.user\n"},
        // The mode meant is preferred, unsafe: it changes the word.
        {"NOP.kernal\n", ".k", "Replace '.kernal' with '.kernel'", false, true, "NOP.kernel\n"},
        {"NOP.SYSTM\n", ".S", "Replace '.SYSTM' with '.SYSTEM'", false, true, "NOP.SYSTEM\n"},
        // What was meant is what is read: safe.
        {"NOP.usr\n", "NOP.u", "Replace '.usr' with '.user'", true, true, "NOP.user\n"},
        {"NOP ; hoxen-check: disable=value-cut\n", "value", "Remove ' ; hoxen-check: disable=value-cut'", true, true, "NOP\n"},
        {"ADD %r1, 300 ; hoxen-check: disable=not-a-number, value-cut\n", "not", "Remove 'not-a-number, '", true, true,
         "ADD %r1, 300 ; hoxen-check: disable=value-cut\n"},
        {"NOP ;hoxen-check: disable=all; the reason\n", "all", "Remove 'hoxen-check: disable=all; '", true, true,
         "NOP ;the reason\n"},
        // The line's own comment takes the suppression before its words.
        {"ADD %r1, 0x10 ; old\n", "0x", "Disable not-a-number on this line", true, false,
         "ADD %r1, 0x10 ; hoxen-check: disable=not-a-number; old\n"},
        {"    ADD %r1, 0x10\r\n", "0x", "Disable not-a-number on this line", true, false,
         "    ; hoxen-check: disable=not-a-number\r\n    ADD %r1, 0x10\r\n"},
        {"; hoxen-check: disable=value-cut\nADD %r1, 0x10 300\n", "0x", "Disable not-a-number on this line", true, false,
         "; hoxen-check: disable=value-cut,not-a-number\nADD %r1, 0x10 300\n"},
        // The comment before, read with the checker's own blanks: the code joins it.
        {";hoxen-check:disable=value-cut\nADD %r1, 0x10\n", "0x", "Disable not-a-number on this line", true, false,
         ";hoxen-check:disable=value-cut,not-a-number\nADD %r1, 0x10\n"},
        // Text after the codes: the code goes where the checker reads it.
        {"; hoxen-check: disable=value-cut because it is meant \nADD %r1, 0x10\n", "0x", "Disable not-a-number on this line",
         true, false, "; hoxen-check: disable=value-cut,not-a-number because it is meant \nADD %r1, 0x10\n"},
        {"ADD %r1, 0x10 ; hoxen-check: disable=value-cut \n", "0x", "Disable not-a-number on this line", true, false,
         "ADD %r1, 0x10 ; hoxen-check: disable=value-cut,not-a-number \n"},
        // A warning on the second line the assembler cuts a long line into: a comment at its end.
        {long_line, "0x", "Disable not-a-number on this line", true, false,
         "NOP ;" + std::string(506, 'c') + "ADD %r1, 0x10 ; hoxen-check: disable=not-a-number\n"},
        {"\xEF\xBB\xBFNOP:\n", "\xEF", "Disable byte-order-mark on this line", true, false,
         "\xEF\xBB\xBFNOP: ; hoxen-check: disable=byte-order-mark\n"},
    };
    for (const action_case& c : cases) {
        // An empty range just after the needle, as a cursor would stand. It has to touch the
        // diagnostic, so the needle picks which warning is asked about when a source has several.
        const std::size_t place = at(c.source, c.needle, c.needle.size());
        const auto actions = actions_of(c.source, place, place);
        const applied_action* action = titled(actions, c.title);
        ASSERT_NE(action, nullptr) << c.title << " for\n" << c.source;
        EXPECT_EQ(action->safe, c.safe) << c.title;
        EXPECT_EQ(action->preferred, c.preferred) << c.title;
        EXPECT_EQ(action->result, c.result) << c.title;
        // For "Disable not-a-number on this line" the code runs from byte 8 to the blank at 20,
        // which gives "not-a-number". Other titles give an empty code, which has to be left out
        // below: searching for an empty string succeeds at once and would fail the check.
        const std::string code = c.title.starts_with("Disable ") ? c.title.substr(8, c.title.find(' ', 8) - 8) : "";
        if (!code.empty()) {
            EXPECT_EQ(codes_of(action->result).find(code), std::string::npos) << "silenced: " << action->result;
        }
    }
    // Errors are never silenced; a range away from every diagnostic has no action.
    EXPECT_TRUE(actions_of("FOO\n", 0, 3).empty());
    EXPECT_TRUE(actions_of("NOP\nADD %r1, 0x10\n", 0, 2).empty());
    // No suppression of a warning about a suppression comment itself.
    for (const char* source : {"NOP ; hoxen-check: disable=value-cutt\n", "NOP ; hoxen-check: disable=value-cut\n",
                               "NOP ; hoxen-check: disable=unknown-mnemonic\n"})
        for (const applied_action& action : actions_of(source, 0, std::strlen(source)))
            EXPECT_FALSE(action.title.starts_with("Disable ")) << action.title << " for " << source;
    // A value its field would cut gets no fix that trades one warning for another.
    EXPECT_EQ(titled(actions_of("ADD %r1, 0x1FF\n", 9, 9), "Replace '0x1FF' with '511'"), nullptr);
}

TEST(Services, TheLiveListingSymbolsAndTokenClasses)
{
    // The first line is 18 bytes without its line feed, with set at offset 7. Its two hints stand
    // at those places: the word number before the statement and the words made after it. The ADD
    // line gets only its number, 0003, as set fills words 0 to 2.
    const std::string source = "start: set %r3, 42\nloop:  ADD %r5, %r7\n";
    const assembly_ptr checked = check(source);
    hoxen_inlay_hint_list* hints = nullptr;
    ASSERT_EQ(hoxen_inlay_hints(checked.get(), 0, source.size(), &hints), HOXEN_OK);
    const hints_ptr owned_hints(hints);
    ASSERT_EQ(hints->count, 3u);
    EXPECT_EQ(hints->items[0].offset, 7u);
    EXPECT_STREQ(hints->items[0].label, "0000:");
    EXPECT_EQ(hints->items[1].offset, 18u);
    EXPECT_EQ(hints->items[1].before, 0);
    EXPECT_STREQ(hints->items[1].label, "[0x30410303] XOR %r3, %r3  [0x5442032A] LDI %r3, 42  ; [0x0000002A]");
    EXPECT_STREQ(hints->items[2].label, "0003:");

    hoxen_symbol_list* symbols = nullptr;
    ASSERT_EQ(hoxen_symbols(checked.get(), &symbols), HOXEN_OK);
    const symbols_ptr owned_symbols(symbols);
    ASSERT_EQ(symbols->count, 2u);
    EXPECT_STREQ(symbols->items[1].name, "loop");
    EXPECT_STREQ(symbols->items[1].detail, "word 3");

    std::vector<std::string> classes;
    for (std::size_t i = 0; i < hoxen_token_class_count(); ++i)
        classes.emplace_back(hoxen_token_class_name(i));
    // The order is part of the contract, since hoxen_token_class answers with an index into this
    // list: the 4 expected below is "label". Asking for the name one past the end gives null, not
    // an error.
    EXPECT_EQ(classes, (std::vector<std::string>{"keyword", "modifier", "variable", "number", "label", "comment"}));
    EXPECT_EQ(hoxen_token_class_name(classes.size()), nullptr);
    // Starts at 7, a value the library would not give, so that the 1 and the 0 expected below must
    // really have been written. A null pointer is accepted by a caller who does not want the flag.
    int declaration = 7;
    EXPECT_EQ(hoxen_token_class(HOXEN_TOKEN_LABEL_DEFINITION, &declaration), 4);
    EXPECT_EQ(declaration, 1);
    EXPECT_EQ(hoxen_token_class(HOXEN_TOKEN_LABEL_REFERENCE, &declaration), 4);
    EXPECT_EQ(declaration, 0);
    EXPECT_EQ(hoxen_token_class(HOXEN_TOKEN_IGNORED, nullptr), -1);
    EXPECT_EQ(hoxen_token_class(static_cast<hoxen_token_kind>(99), nullptr), -1);
}

TEST(Services, AHandleWithoutItsSourceIsAnArgumentError)
{
    hoxen_assembly* assembled = nullptr;
    ASSERT_EQ(hoxen_assemble("NOP\n", 4, "p.hasm", &assembled), HOXEN_OK);
    const assembly_ptr owned_assembly(assembled);
    // A pointer that is not null and is never followed. If the call failed without touching it,
    // the check for null after it would notice.
    hoxen_hover_info* hover = reinterpret_cast<hoxen_hover_info*>(1);
    EXPECT_EQ(hoxen_hover(assembled, 0, &hover), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(hover, nullptr);
    hoxen_action_list* actions = reinterpret_cast<hoxen_action_list*>(1);
    EXPECT_EQ(hoxen_actions(nullptr, 0, 0, &actions), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(actions, nullptr);
    EXPECT_EQ(hoxen_symbols(assembled, nullptr), HOXEN_ERROR_ARGUMENT);
    hoxen_hover_info_free(nullptr);
    hoxen_action_list_free(nullptr);
}

TEST(ServicesActions, ASuffixCutByTheMnemonicLimitGetsNoRepair)
{
    // The engine reads a mnemonic token to its 63rd byte: rewriting the part
    // it read would join the rest of the token to the new suffix.
    const std::string long_suffix(70, 'x');
    // Nor does one that holds white space: without the vertical tab, ".kernel\v,a:b" would read a label "NOP.kernel,a".
    for (const std::string& source : {"set." + long_suffix + "kernel %r3, 42\n", "ADD." + long_suffix + "kernel %r1, %r2\n",
                                      std::string("NOP.kernel\v,a:b\n"), std::string("set.kernel\v %r1, 2\n")}) {
        // Warnings of these sources may still be silenced, so the list need not be empty. The
        // condition is that every title in it starts with "Disable ", which rules out a repair.
        const assembly_ptr checked = check(source);
        hoxen_action_list* list = nullptr;
        ASSERT_EQ(hoxen_actions(checked.get(), 0, source.size(), &list), HOXEN_OK);
        const actions_ptr owned_list(list);
        for (std::size_t i = 0; i < list->count; ++i)
            EXPECT_EQ(std::string(list->items[i].title).rfind("Disable ", 0), 0u) << list->items[i].title << " for " << source;
    }
}

TEST(ServicesActions, ARepairThatWouldMoveTheLineCutIsNotOffered)
{
    // The first 511 bytes are one line for the assembler and the statement
    // after them the next: shortening the first would pull the second's
    // bytes into its comment. Past the last cut of a line the repair stays.
    const auto crossing = [](const std::string& statement) {
        // Fills the comment so that the statement, " ;" and the letters make 511 bytes: for
        // "NOP.usr" that is 7, 2 and 502. The ADD then starts the next line read. The statement
        // may have at most 509 bytes, or the unsigned difference wraps round.
        return statement + " ;" + std::string(509 - statement.size(), 'c') + "ADD %r1, %r2\n";
    };
    struct cut_case {
        std::string source, needle, title;
        bool offered;
    };
    // A repair that lengthens the line does harm too. Writing ".user" for ".usr" puts 512 bytes
    // before the ADD, so the next line read would start with the last "c" and its mnemonic would
    // be another. In the last case the statement is in the final part of the line, and no cut
    // comes after it.
    const cut_case cases[] = {
        {crossing("ADD %r1, %r2, %r3"), "%r3", "Keep the two operands read: Remove ', %r3'", false},
        {crossing("set.kernel %r1, 5"), ".k", "Keep user mode: Remove '.kernel'", false},
        {crossing("ADD %r1, 0x10"), "0x", "Replace '0x10' with '16'", false},
        {crossing("NOP.usr"), ".u", "Replace '.usr' with '.user'", false},
        {std::string(511, ' ') + "ADD %r1, %r2, %r3\n", "%r3", "Keep the two operands read: Remove ', %r3'", true},
    };
    for (const cut_case& c : cases) {
        const std::size_t place = at(c.source, c.needle, c.needle.size());
        EXPECT_EQ(titled(actions_of(c.source, place, place), c.title) != nullptr, c.offered) << c.title;
    }
}

// The errors of a source, each as its line (unless lines move, as a
// suppression comment on a line of its own moves them), code and message.
std::vector<std::string> errors_of(const std::string& source, bool with_lines = true)
{
    // The errors stay in the order in which they are reported. Each string joins line, code and
    // message, so two of them are equal only if all three agree; without lines the string starts
    // with the blank.
    const assembly_ptr checked = check(source);
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(checked.get()); ++i)
        if (const hoxen_diagnostic* d = hoxen_assembly_diagnostic(checked.get(), i); d->severity == HOXEN_SEVERITY_ERROR)
            errors.push_back((with_lines ? std::to_string(d->line) : "") + " " + d->code + " " + d->message);
    return errors;
}

// The editor is offered no action whose result has an error the source had
// not; of those it is offered, one a diagnostic is preferred, and on a line
// the misread colon explains, the colon's alone.
TEST(ServicesActions, NoActionAddsAnErrorAndOneIsPreferred)
{
    struct preferred_case {
        std::string source;
        std::vector<std::string> preferred; // the titles, in order
    };
    // The actions are asked for over the whole source, so the titles of all its lines come in one
    // list. An empty list means that no action is preferred; others may still be offered.
    const preferred_case cases[] = {
        {"loop : FOO\n", {}},                      // the label would leave FOO an unknown mnemonic
        {"y: NOP\nx : ADD @p @q\n", {}},            // and here two undefined labels
        {"loop : ADD %r1, %r2\n", {"Remove ' '"}}, // the dropped operands' removal is not preferred beside it
        {"add: NOP\nloop : add\n", {"Remove ' '"}}, // nor '@add', which the colon's fix reads as a mnemonic
        {"NOP.kernal\nADD %r1, 0x10\n", {"Replace '.kernal' with '.kernel'", "Replace '0x10' with '16'"}},
    };
    for (const preferred_case& c : cases) {
        std::vector<std::string> preferred;
        for (const applied_action& action : actions_of(c.source, 0, c.source.size())) {
            // Equal numbers of line feeds mean that no suppression got a line of its own, so line
            // numbers can be compared. Otherwise both sides leave them out, or each error below
            // the new line would look like an added one.
            const bool lines_kept = std::count(action.result.begin(), action.result.end(), '\n') ==
                                    std::count(c.source.begin(), c.source.end(), '\n');
            const std::vector<std::string> errors = errors_of(c.source, lines_kept);
            for (const std::string& error : errors_of(action.result, lines_kept))
                EXPECT_NE(std::find(errors.begin(), errors.end(), error), errors.end())
                    << action.title << " for " << c.source << " adds " << error;
            if (action.preferred)
                preferred.push_back(action.title);
        }
        EXPECT_EQ(preferred, c.preferred) << c.source;
    }
}

// Unverified, the actions are as their kinds class them, none assembled: the
// colon's fix that leaves an unknown mnemonic is there; another flag is refused.
TEST(ServicesActions, UnverifiedActionsAreTheCandidates)
{
    const std::string source = "loop : FOO\n";
    const assembly_ptr checked = check(source);
    hoxen_action_list* list = nullptr;
    // The counterpart of the first case in the test before: the same source and range, but no
    // candidate is assembled to see what it does. The check after it shows that the ordinary call
    // drops this very action.
    ASSERT_EQ(hoxen_actions_with(checked.get(), 0, source.size(), HOXEN_ACTIONS_UNVERIFIED, &list), HOXEN_OK);
    const actions_ptr owned_list(list);
    ASSERT_GE(list->count, 1u);
    EXPECT_STREQ(list->items[0].title, "Remove ' '");
    EXPECT_EQ(titled(actions_of(source, 0, source.size()), "Remove ' '"), nullptr);
    // The flag value 2 is not HOXEN_ACTIONS_UNVERIFIED. An unknown flag is an argument error and
    // clears the list pointer, so it is not quietly passed over.
    hoxen_action_list* refused = reinterpret_cast<hoxen_action_list*>(1);
    EXPECT_EQ(hoxen_actions_with(checked.get(), 0, source.size(), 2u, &refused), HOXEN_ERROR_ARGUMENT);
    EXPECT_EQ(refused, nullptr);
}

// ---- The property over generated sources.

// A statement that raises each warning code, with names of its own.
std::string warning_piece(const std::string& code, unsigned serial)
{
    // The serial is the line's number in the generated source. It keeps the labels of different
    // pieces apart, so w3 and w5 do not raise a duplicate-label warning that nobody asked for.
    const std::string name = "w" + std::to_string(serial);
    static const std::map<std::string, std::string> pieces = {
        {"not-a-number", "ADD r1, 0x10"},
        {"value-cut", "ADD %r1, 300"},
        {"extra-operands", "ADD %r1, %r2, %r3"},
        {"register-expected", "set 5, 7"},
        {"unknown-mode", "ADD.kernal %r1, %r2"},
        {"unknown-mode-white", "NOP.kernel\v,x:y"}, // without the vertical tab, a label
        {"mode-ignored", "set.kernel %r1, 5"},
        {"not-listable", "FILE_OPEN %r1, %r2"},
        {"line-too-long", "NOP ; " + std::string(520, 'x')},
        {"nul-byte", std::string("NOP\0junk", 8)},
        {"bare-carriage-return", "ADD %r1,\r %r2"},
        {"unknown-code", "ADD %r1, 300 ; hoxen-check: disable=value-cutt"},
        {"bad-suppression", "ADD %r1, 300 ; hoxen-check: disable=value-cut because"},
    };
    // Odd lines use the second way to raise unknown-mode. The key with "-white" exists only in
    // this table and is not a code of the library.
    const std::string variant = code == "unknown-mode" && serial % 2 ? code + "-white" : code;
    if (const auto found = pieces.find(variant); found != pieces.end())
        return found->second;
    // The only piece of two lines, with a bare line feed in the middle even when the source ends
    // its lines with "\r\n". generated_source looks for that line feed before it appends a filler.
    if (code == "duplicate-label")
        return name + ": NOP\n" + name + ": NOP";
    if (code == "label-too-long")
        return std::string(70, 'a') + name + ": NOP";
    if (code == "space-before-colon")
        return name + " : NOP";
    if (code == "label-address-cut")
        return serial % 2 ? "JMP @far" : "JMP far"; // the name alone is not-a-number too, and no fix reaches far
    // A code without a piece gets a plain line here and has to be raised some other way, as the
    // byte order mark is by the start of the source. If none does, the property test fails on its
    // set of raised codes.
    return "NOP";
}

// A source of clean lines, comments and suppression comments, with the
// pieces of a few warning codes; every code appears in some source.
std::string generated_source(std::mt19937& random, const std::vector<std::string>& codes, unsigned round)
{
    // The remainder is used in place of a standard distribution: the numbers of mt19937 are fixed
    // by the C++ standard, while those of the distributions are not. A failing round is thus the
    // same round with every library. Adding a draw changes all sources after it.
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    static const char* const CLEAN[] = {"NOP", "loop: ADD %r1, %r2", "  JMP @loop", "; a comment", "set %r3, 42",
                                        "; hoxen-check: disable=value-cut", "ADD %r1, 5 ;hoxen-check:disable=mode-ignored",
                                        "", "\tHALT"};
    // The remainders of the round choose the shape of the file, so shapes meet in many mixtures.
    // Round 0 fits them all: "\r\n" endings, a byte order mark, the far label, the many labels and
    // no last line ending.
    const std::string ending = round % 3 == 0 ? "\r\n" : "\n";
    // Removing a byte order mark reads the first line anew, warnings and all: it starts with a plain one.
    std::string source = round % 7 == 0 ? "\xEF\xBB\xBFNOP" + ending : "";
    bool far_needed = false;
    for (int line = 0; line < 12; ++line) {
        std::string text = CLEAN[pick(std::size(CLEAN))];
        if (pick(3) == 0) {
            // Round and line together walk through the codes, so each of them gets its turn, while
            // the draw above decides whether the turn is used. With 12 lines a round, a code comes
            // up at neighbouring lines in rounds that follow each other.
            const std::string& code = codes[(round + static_cast<unsigned>(line)) % codes.size()];
            text = (pick(2) ? "  " : "") + warning_piece(code, static_cast<unsigned>(line));
            far_needed |= code == "label-address-cut";
            if (pick(4) == 0)
                text = std::string(511, ' ') + text; // onto the second line the assembler cuts
            else if (pick(4) == 0 && text.size() < 500 && text.find('\n') == std::string::npos)
                text += " ;" + std::string(509 - text.size(), 'c') + "ADD %r1, %r2"; // a statement after the cut
        }
        source += text + ending;
    }
    // Without this a "JMP @far" would be an undefined label, an error in place of the warning. The
    // 260 NOPs put far beyond word 255 whatever the lines before it make, so its address is cut.
    if (far_needed || round % 11 == 0)
        source += repeat("NOP" + ending, 260) + "far: NOP" + ending;
    if (round % 13 == 0)
        for (int i = 0; i < 258; ++i)
            source += "m" + std::to_string(i) + ":" + ending;
    // Takes off the whole ending, two bytes for "\r\n", so that no lone carriage return stays
    // behind as a warning of its own.
    return round % 5 == 0 ? source.substr(0, source.size() - ending.size()) : source; // without a last line feed
}

std::map<std::string, int> code_counts(const hoxen_assembly* checked)
{
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(checked); ++i)
        ++counts[hoxen_assembly_diagnostic(checked, i)->code];
    return counts;
}

std::string object_of(const hoxen_assembly* checked)
{
    std::size_t size = 0;
    const unsigned char* bytes = hoxen_assembly_object(checked, &size);
    // No object gives an empty string, so two sources that both fail to assemble compare as equal
    // here. That is why the callers compare the errors as well.
    return bytes == nullptr ? "" : std::string(reinterpret_cast<const char*>(bytes), size);
}

std::vector<std::string> error_messages(const hoxen_assembly* checked)
{
    // Messages without line numbers, since a suppression on a line of its own moves the errors
    // below it. Their order and number still count when two of these lists are compared.
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < hoxen_assembly_diagnostic_count(checked); ++i)
        if (hoxen_assembly_diagnostic(checked, i)->severity == HOXEN_SEVERITY_ERROR)
            messages.emplace_back(hoxen_assembly_diagnostic(checked, i)->message);
    return messages;
}

// The words of each line's statement, before its comment, as the engine
// splits them at blanks and commas.
std::vector<std::string> statement_words(const std::string& source)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < source.size()) {
        const std::size_t feed = std::min(source.find('\n', start), source.size());
        // The nearer of the next ';' and the line feed ends the statement. A ';' on a later line
        // lies beyond the feed and does not count, and when nothing is found the end of the source
        // takes its place.
        const std::string line = source.substr(start, std::min(feed, source.find(';', start)) - start);
        std::size_t at = 0;
        while ((at = line.find_first_not_of(" \t,\r", at)) != std::string::npos) {
            const std::size_t end = std::min(line.find_first_of(" \t,\r", at), line.size());
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        // For a last line without a line feed this is one past the size, which ends the loop.
        start = feed + 1;
    }
    return words;
}

// Folds the ASCII letters alone and does not depend on the locale, so the bytes of a name in UTF-8
// compare as they are.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The same word, or one a typing slip away: a character changed, added or
// removed, a letter's case aside.
bool same_word_meant(const std::string& a, const std::string& b)
{
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1)
        return false;
    // Steps over the common start, then skips the differing place. "NOP.usr" and "NOP.user" agree
    // up to index 6; the shorter goes on at 6 and the longer at 7, and both have "r" left. With
    // equal lengths both skip one character. Two letters swapped are two differences, and the
    // words count as different.
    std::size_t i = 0;
    while (i < shorter.size() && folded(shorter[i]) == folded(longer[i]))
        ++i;
    const std::size_t skip = shorter.size() == longer.size() ? 1 : 0;
    // The limits keep both starts inside their words when the words are equal or the longer one
    // only has a character more at its end. The two rests then have the same length, which this
    // form of std::equal needs.
    return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(std::min(i + skip, shorter.size())), shorter.end(),
                      longer.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, longer.size())),
                      [](char x, char y) { return folded(x) == folded(y); });
}

// A safe action keeps every word of every statement, or writes the one meant
// where one was mistyped.
bool keeps_the_words(const std::string& source, const std::string& edited)
{
    const std::vector<std::string> before = statement_words(source);
    const std::vector<std::string> after = statement_words(edited);
    // The sizes are compared first, because std::equal reads as many words of after as before has.
    // Words are paired by place, so joining two fails: "foo : NOP" has three words and "foo: NOP"
    // two, and that repair is indeed not marked safe.
    return before.size() == after.size() && std::equal(before.begin(), before.end(), after.begin(), same_word_meant);
}

TEST(ServicesProperty, EveryActionRemovesItsWarningAndASafeOneKeepsTheProgram)
{
    // The codes come from the library's own table, so a warning added there must also be raised by
    // generated_source, or the check of raised at the end fails.
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (hoxen_code(i)->severity == HOXEN_SEVERITY_WARNING)
            codes.emplace_back(hoxen_code(i)->code);
    std::set<std::string> raised;
    std::size_t applied = 0;
    std::mt19937 random(20261230);
    for (unsigned round = 0; round < 120; ++round) {
        const std::string source = generated_source(random, codes, round);
        const assembly_ptr checked = check(source);
        const auto before = code_counts(checked.get());
        for (std::size_t index = 0; index < hoxen_assembly_diagnostic_count(checked.get()); ++index) {
            const hoxen_diagnostic& warning = *hoxen_assembly_diagnostic(checked.get(), index);
            if (warning.severity != HOXEN_SEVERITY_WARNING)
                continue;
            raised.insert(warning.code);
            hoxen_action_list* list = nullptr;
            ASSERT_EQ(hoxen_actions(checked.get(), warning.offset, warning.end_offset, &list), HOXEN_OK);
            const actions_ptr owned_list(list);
            for (std::size_t i = 0; i < list->count; ++i) {
                const hoxen_action& action = list->items[i];
                // The range of one warning can touch others, whose actions come in the same list.
                // They are left to their own turn, as the counts below are about the code of this
                // warning.
                if (action.diagnostic != index)
                    continue;
                const std::string edited = apply(source, action.edits, action.edit_count);
                const assembly_ptr after_check = check(edited);
                // Not const, because the lookup below adds a count of 0 for a code that is gone.
                // In before the code is surely present, since this warning was counted there.
                auto after = code_counts(after_check.get());
                const std::string what = std::string(action.title) + " in round " + std::to_string(round);
                // Fewer and not none, as the same code may be raised elsewhere in the source. The
                // loop after it makes sure that no other count grew, so a repair cannot trade one
                // warning for another.
                EXPECT_LT(after[warning.code], before.at(warning.code)) << what << "\n" << edited;
                for (const auto& [code, count] : after)
                    EXPECT_LE(count, before.count(code) ? before.at(code) : 0) << what << ": added " << code << "\n" << edited;
                // Suppressions are marked safe as well, so they have to pass all three checks. The
                // words are compared besides the object because an edit could drop text that the
                // assembler ignores and still leave the object the same.
                if (action.safe) {
                    EXPECT_EQ(object_of(after_check.get()), object_of(checked.get())) << what;
                    EXPECT_EQ(error_messages(after_check.get()), error_messages(checked.get())) << what;
                    EXPECT_TRUE(keeps_the_words(source, edited)) << what << "\n" << edited;
                }
                ++applied;
            }
        }
    }
    EXPECT_EQ(raised, std::set<std::string>(codes.begin(), codes.end())) << "every warning code is raised";
    // Guards against a test that passes because hardly any action was offered.
    EXPECT_GT(applied, 500u);
}

// The fixes of a whole source as hoxen-check applies them: none adds an
// error, the safe ones keep the program and every word, suppressions keep it
// too, and a second run changes nothing.
TEST(ServicesProperty, FixingAWholeSourceAddsNoErrorAndASecondRunChangesNothing)
{
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < hoxen_code_count(); ++i)
        if (hoxen_code(i)->severity == HOXEN_SEVERITY_WARNING)
            codes.emplace_back(hoxen_code(i)->code);
    std::mt19937 random(20270102);
    std::size_t applied = 0;
    for (unsigned round = 0; round < 60; ++round) {
        const std::string source = generated_source(random, codes, round);
        const assembly_ptr checked = check(source);
        // Every kind starts from the generated source, not from the result of the kind before, so
        // a failure points to one kind.
        for (const fix_kind kind : {fix_kind::safe, fix_kind::unsafe, fix_kind::suppressions}) {
            const std::string what = "kind " + std::to_string(static_cast<int>(kind)) + " in round " + std::to_string(round);
            const fixed_source fixed = apply_fixes(source, "p.hasm", kind);
            ASSERT_EQ(fixed.refusal, "") << what << "\n" << source;
            applied += fixed.applied;
            const assembly_ptr after = check(fixed.text);
            // Only suppressions may put in lines of their own; the other two kinds must leave each
            // error on its line.
            const bool lines_kept = kind != fix_kind::suppressions;
            std::vector<std::string> before_errors = errors_of(source, lines_kept);
            std::vector<std::string> after_errors = errors_of(fixed.text, lines_kept);
            // std::includes needs both ranges sorted. It is asked whether the old errors contain
            // the new ones, so a fix may remove errors but add none, and an error that occurs
            // twice counts twice.
            std::sort(before_errors.begin(), before_errors.end());
            std::sort(after_errors.begin(), after_errors.end());
            EXPECT_TRUE(std::includes(before_errors.begin(), before_errors.end(), after_errors.begin(), after_errors.end()))
                << what << "\n" << fixed.text;
            // Unsafe fixes are left out, as they may change the words made and may repair an
            // error. The other two must keep the object and exactly the same errors.
            if (kind != fix_kind::unsafe) {
                EXPECT_EQ(object_of(after.get()), object_of(checked.get())) << what;
                EXPECT_EQ(after_errors, before_errors) << what;
            }
            if (kind == fix_kind::safe) {
                EXPECT_TRUE(keeps_the_words(source, fixed.text)) << what << "\n" << fixed.text;
            }
            // The text is compared and not the number of fixes, so fixes that undo each other
            // within the second run would pass, while two that swap back and forth between runs
            // would not.
            EXPECT_EQ(apply_fixes(fixed.text, "p.hasm", kind).text, fixed.text) << "a second run changes nothing: " << what;
        }
    }
    // Fixes of all three kinds count together here, so that the comparisons above have had real
    // edits to judge.
    EXPECT_GT(applied, 300u);
}

} // namespace
