/* libhoxen: the HoxenOS toolchain as a library.
 *
 * Assembles a .hasm source held in memory, checks it for the mistakes the
 * assembler accepts in silence, and lists an object file held in memory,
 * with exactly the results of the assembler and disassembler programs.
 *
 * Every result lives in an opaque handle that the caller frees with the
 * matching hoxen_*_free call; nothing is global, so distinct handles may be
 * used from distinct threads at once. No function prints, exits or aborts.
 * Positions are byte offsets into the source as given and 1-based lines and
 * byte columns as the assembler counts them: every chunk of at most 511
 * bytes up to a line feed is a line. Lines are size_t, as lengths are, so
 * that a line number of any source is its true one. */
#ifndef HOXEN_HOXEN_H
#define HOXEN_HOXEN_H

#include <stddef.h>
#include <stdint.h>

/* HOXEN_VERSION_MAJOR, _MINOR, _PATCH and _STRING, the release's. */
#include <hoxen/version.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define HOXEN_API __attribute__((visibility("default")))
#else
#define HOXEN_API
#endif

/* The longest text of one listing line, its terminating zero included. */
#define HOXEN_LINE_MAX 96

typedef enum hoxen_status {
    HOXEN_OK = 0,
    HOXEN_ERROR_ARGUMENT = 1,     /* a null pointer, or a zero length, where data is needed */
    HOXEN_ERROR_NO_MEMORY = 2,    /* an allocation failed; nothing was returned */
    HOXEN_ERROR_SHORT_HEADER = 3, /* fewer than 20 bytes: "Failed to read header" */
    HOXEN_ERROR_BAD_MAGIC = 4,    /* the first 8 bytes are not HOXENOBJ: "Bad magic" */
    HOXEN_ERROR_SHORT_CODE = 5,   /* fewer words than the header announces: "Failed to read code" */
    HOXEN_STOPPED = 6             /* the caller's callback asked the call to stop */
} hoxen_status;

/* A constant text for status; for the three object file failures, exactly
 * the disassembler's message, without its line feed; "Unknown status" for
 * a value that is none of the above. */
HOXEN_API const char *hoxen_strerror(hoxen_status status);

/* HOXEN_VERSION_STRING of the library as built, the release's version. */
HOXEN_API const char *hoxen_version(void);

/* ---- Diagnostics ---- */

typedef enum hoxen_severity {
    HOXEN_SEVERITY_ERROR = 0,
    HOXEN_SEVERITY_WARNING = 1,
    HOXEN_SEVERITY_NOTE = 2
} hoxen_severity;

/* One message about a source. message is the text the assembler prints after
 * "PATH:LINE: " for an error; code is a stable name ("unknown-mnemonic",
 * "undefined-label", "program-too-large", "set-operands" and the checker's
 * warning codes). Columns and offsets cover the token at fault: end_column
 * and end_offset are one past its last byte. A note (a suggestion such as
 * "did you mean 'Loop'?") comes right after the error or warning it belongs
 * to and carries its code. A diagnostic with a related place (the first
 * definition of a duplicate label) has has_related set, with the place's
 * line, column, offsets and what it is (related_message); one whose intent
 * is plain carries a fix: replace the bytes fix_offset to fix_end_offset
 * with fix_text (has_fix set), which fix_title tells in a few words; none
 * that would move where the assembler cuts a long line. */
typedef struct hoxen_diagnostic {
    size_t line;
    uint32_t column;
    uint32_t end_column;
    size_t offset;
    size_t end_offset;
    hoxen_severity severity;
    const char *code;    /* constant text */
    const char *message; /* owned by the handle that holds the diagnostic */
    int has_related;
    size_t related_line;
    uint32_t related_column;
    size_t related_offset;
    size_t related_end_offset;
    const char *related_message; /* constant text; empty without a related place */
    int has_fix;
    size_t fix_offset;
    size_t fix_end_offset;
    const char *fix_text;  /* owned by the handle; empty to delete */
    const char *fix_title; /* owned by the handle; empty without a fix */
} hoxen_diagnostic;

/* "error", "warning" or "note". */
HOXEN_API const char *hoxen_severity_name(hoxen_severity severity);

/* 1 when the diagnostic's own fix is safe: it keeps the object file and
 * every error, and removes or rewords nothing written to mean something
 * (".usr" made ".user", a suppression's code that silences nothing
 * removed); 0 for a fix that writes what was plainly meant and changes the
 * program for it ("0x10" made "16", ".kernal" made ".kernel"), and for a
 * diagnostic without a fix or null. hoxen-check --fix applies the safe ones,
 * --unsafe-fixes the others too. */
HOXEN_API int hoxen_fix_safe(const hoxen_diagnostic *diagnostic);

/* Why the fixes of a code are of their class, in a sentence (the table of
 * hoxen-check(1)); null for a code whose diagnostics carry no fix. */
HOXEN_API const char *hoxen_fix_reason(const char *code);

/* Every code a diagnostic can carry, with its severity and a one-line
 * explanation: index 0 to hoxen_code_count() - 1, null past the end. */
typedef struct hoxen_code_info {
    const char *code;
    hoxen_severity severity; /* of its diagnostics; an error's note has the error's code */
    const char *summary;
} hoxen_code_info;

HOXEN_API size_t hoxen_code_count(void);
HOXEN_API const hoxen_code_info *hoxen_code(size_t index);

/* The code a name (length bytes) was most likely meant to be, by the rule of
 * every did-you-mean of the checker: the first code that differs from it in
 * case alone, else the first one character away, a letter's case aside;
 * null when none is that near. A name that is a code gives that code. */
HOXEN_API const hoxen_code_info *hoxen_code_near(const char *name, size_t length);

/* What the code at index means, in a paragraph, and a source line that
 * raises it, or a shell command after "$ " (the texts of hoxen-check(1));
 * null past the end. */
HOXEN_API const char *hoxen_code_explanation(size_t index);
HOXEN_API const char *hoxen_code_example(size_t index);

/* ---- Assembling ---- */

typedef struct hoxen_assembly hoxen_assembly;

/* Assembles length bytes of source (source may be null when length is 0: an
 * empty source); path is the name printed in messages and must not be null.
 * On HOXEN_OK, *out holds a new handle, whether or not the source assembled:
 * hoxen_assembly_ok tells. On any other status *out is set to null. */
HOXEN_API hoxen_status hoxen_assemble(const char *source, size_t length, const char *path, hoxen_assembly **out);

/* As hoxen_assemble, and also runs every check: the handle's diagnostics are
 * the assembler's errors and the checker's warnings and notes, sorted by
 * position, with the suppression comments of the source applied. */
HOXEN_API hoxen_status hoxen_check(const char *source, size_t length, const char *path, hoxen_assembly **out);

/* hoxen_check with a choice of what it gathers beside the diagnostics:
 * HOXEN_CHECK_SOURCE for the tokens and statements (hoxen_check's
 * choice), 0 for the diagnostics and labels alone, which a program that
 * only reports them needs. */
#define HOXEN_CHECK_SOURCE 1u
HOXEN_API hoxen_status hoxen_check_with(const char *source, size_t length, const char *path, unsigned flags,
                                        hoxen_assembly **out);

/* Checks as hoxen_check_with(..., 0, ...) does, but hands each diagnostic
 * to report as soon as its line has been read, in the same order, and keeps
 * none: however many it finds, a check then needs the memory of one line.
 * The record and its texts live until report returns. */
typedef void (*hoxen_report_fn)(void *context, const hoxen_diagnostic *diagnostic);
HOXEN_API hoxen_status hoxen_check_each(const char *source, size_t length, const char *path, hoxen_report_fn report,
                                        void *context);

HOXEN_API void hoxen_assembly_free(hoxen_assembly *assembly);

/* 1 when the source assembled without error, 0 otherwise (or for null). */
HOXEN_API int hoxen_assembly_ok(const hoxen_assembly *assembly);

/* The code words; null with *count 0 unless the source assembled. */
HOXEN_API const uint32_t *hoxen_assembly_words(const hoxen_assembly *assembly, size_t *count);

/* The ext slot count of the header (always 0 for this assembler). */
HOXEN_API uint32_t hoxen_assembly_ext_count(const hoxen_assembly *assembly);

/* The whole object file, byte for byte what the assembler writes; null with
 * *size 0 unless the source assembled. */
HOXEN_API const unsigned char *hoxen_assembly_object(const hoxen_assembly *assembly, size_t *size);

HOXEN_API size_t hoxen_assembly_diagnostic_count(const hoxen_assembly *assembly);

/* The diagnostic at index, or null past the end. The records of each kind
 * (diagnostics, tokens, statements, labels) lie in one array in index order:
 * the record at index 0 starts all count of them, valid until the handle is
 * freed. */
HOXEN_API const hoxen_diagnostic *hoxen_assembly_diagnostic(const hoxen_assembly *assembly, size_t index);

/* ---- The source as the assembler read it (filled by hoxen_check) ----
 * Labels are filled by every check; tokens and statements with HOXEN_CHECK_SOURCE.
 * Tokens, statements and labels each come in source order.
 * What an editor needs: every token with its kind, every statement with the
 * words it gave in the emitting pass, every label definition. */

typedef enum hoxen_token_kind {
    HOXEN_TOKEN_MNEMONIC = 0,  /* a mnemonic, set or .set included, or an unknown one */
    HOXEN_TOKEN_MODE = 1,      /* a mode suffix, its dot included */
    HOXEN_TOKEN_REGISTER = 2,  /* %rN or %hN */
    HOXEN_TOKEN_NUMBER = 3,    /* an operand read as a decimal number */
    HOXEN_TOKEN_LABEL_DEFINITION = 4, /* the name before the colon */
    HOXEN_TOKEN_LABEL_REFERENCE = 5,  /* @name, the @ included */
    HOXEN_TOKEN_COMMENT = 6,   /* from the semicolon to the end of the line */
    HOXEN_TOKEN_IGNORED = 7    /* an operand past the second, which nothing reads */
} hoxen_token_kind;

typedef struct hoxen_token {
    size_t offset;
    size_t end_offset;
    size_t line;
    hoxen_token_kind kind;
    int32_t statement; /* index of its statement, or -1 */
    int32_t label;     /* for a label definition or a reference that resolves: index of the
                          label it names (the first definition of the name); else -1 */
    int64_t value;     /* a register's number, a number operand's value as read (before it is cut) */
} hoxen_token;

typedef enum hoxen_statement_kind {
    HOXEN_STATEMENT_MNEMONIC = 0,
    HOXEN_STATEMENT_SET = 1,
    HOXEN_STATEMENT_UNKNOWN = 2 /* a mnemonic that matches no row */
} hoxen_statement_kind;

typedef struct hoxen_statement {
    size_t offset;     /* the mnemonic token */
    size_t end_offset; /* the end of the last token */
    size_t line;
    hoxen_statement_kind kind;
    uint32_t word_index; /* the index of its first word, as the sizing pass counted */
    uint32_t word_count; /* the words the emitting pass stored: 0 to 3 */
    uint32_t words[3];
    /* For a mnemonic statement, its row of the opcode table. */
    const char *mnemonic; /* constant upper-case name, or null */
    uint8_t family;
    uint8_t variant;
    uint8_t category;
    uint8_t mode;
} hoxen_statement;

typedef struct hoxen_label {
    const char *name; /* as recorded: at most 63 bytes, ended by a zero; owned by the handle */
    size_t offset;    /* the whole name as written, up to its colon */
    size_t end_offset;
    size_t line;
    uint32_t word_index;
    int32_t first; /* the index of the first definition of this name (itself when it is the first) */
    int recorded;  /* 0 for a definition past the 256th, which the assembler ignores */
} hoxen_label;

HOXEN_API size_t hoxen_assembly_token_count(const hoxen_assembly *assembly);
HOXEN_API const hoxen_token *hoxen_assembly_token(const hoxen_assembly *assembly, size_t index);
HOXEN_API size_t hoxen_assembly_statement_count(const hoxen_assembly *assembly);
HOXEN_API const hoxen_statement *hoxen_assembly_statement(const hoxen_assembly *assembly, size_t index);
HOXEN_API size_t hoxen_assembly_label_count(const hoxen_assembly *assembly);
HOXEN_API const hoxen_label *hoxen_assembly_label(const hoxen_assembly *assembly, size_t index);

/* ---- The language's tables ---- */

typedef struct hoxen_mnemonic_info {
    const char *name; /* upper case */
    uint8_t family;
    uint8_t variant;
    uint8_t category;
    uint8_t listable; /* 0 for the four mnemonics the disassembler lists as unmatched words */
} hoxen_mnemonic_info;

/* The opcode table's rows in table order, index 0 to hoxen_mnemonic_count() - 1;
 * null past the end. */
HOXEN_API size_t hoxen_mnemonic_count(void);
HOXEN_API const hoxen_mnemonic_info *hoxen_mnemonic(size_t index);

/* "MEM" ... "EXT2" for 0 to 7, "user" ... "reserved" for 0 to 3; null beyond. */
HOXEN_API const char *hoxen_category_name(unsigned category);
HOXEN_API const char *hoxen_mode_name(unsigned mode);

/* 1 when name (length bytes) defines a label that "@name" reaches as one
 * token: 1 to 63 bytes, none of them white space, a comma, a colon, a
 * semicolon or a zero. */
HOXEN_API int hoxen_label_name_valid(const char *name, size_t length);

/* ---- Listing ---- */

typedef struct hoxen_listing hoxen_listing;

/* Lists size bytes of an object file as the disassembler does when given a
 * file of those bytes under the name path. On HOXEN_OK *out holds the
 * listing; on HOXEN_ERROR_SHORT_HEADER, _BAD_MAGIC or _SHORT_CODE the bytes
 * are no listable object file and hoxen_strerror gives the disassembler's
 * message; *out is then null. Nothing larger than the data is allocated,
 * whatever count the header announces. */
HOXEN_API hoxen_status hoxen_disassemble(const void *data, size_t size, const char *path, hoxen_listing **out);

/* Lists as hoxen_disassemble does, but keeps no listing: hands it to each
 * a block at a time, in order, from the one buffer of at most 1 MiB that
 * it formats every block into, the block the disassembler writes. However
 * large the listing, the call needs the memory of that block. A block is
 * valid until each returns, is never empty, and ends at a line feed (but
 * where a path of over a block's size splits the heading); the blocks put
 * together are hoxen_disassemble's text. each returns 0 for the next block
 * and anything else to stop the listing there: the call then returns
 * HOXEN_STOPPED. A null each is HOXEN_ERROR_ARGUMENT; for data, size and
 * path the status is hoxen_disassemble's, and on any failure each is never
 * called. */
typedef int (*hoxen_block_fn)(void *context, const char *block, size_t length);
HOXEN_API hoxen_status hoxen_disassemble_each(const void *data, size_t size, const char *path, hoxen_block_fn each,
                                              void *context);

HOXEN_API void hoxen_listing_free(hoxen_listing *listing);

/* The whole listing text (not ended by a zero of its own count: length
 * excludes the terminating zero that follows it). */
HOXEN_API const char *hoxen_listing_text(const hoxen_listing *listing, size_t *length);

/* One listing line of a word at index of the code, without the line feed,
 * as "0003: [0x20010507] ADD %r5, %r7". A marker word of the LDI form takes
 * *value_word when value_word is not null (the word after it). out must hold
 * out_size bytes, at least HOXEN_LINE_MAX; the text is ended by a zero.
 * *words_taken (when not null) is 1, or 2 when the value word was used. */
HOXEN_API hoxen_status hoxen_list_word(uint32_t index, uint32_t word, const uint32_t *value_word, char *out,
                                       size_t out_size, size_t *length, unsigned *words_taken);

/* ---- Language services ----
 * The answers an editor asks for about one checked source: every call takes
 * a handle from hoxen_check (or hoxen_check_with and HOXEN_CHECK_SOURCE),
 * which keeps a copy of its source. Positions are byte offsets into that
 * source; an offset past its end means its end. Edits replace the bytes
 * offset to end_offset with text; the edits of a rename or of one action
 * never overlap and come in source order (each completion's one edit is an
 * alternative to the others'). Each answer is a record the library allocates and
 * the caller frees with the free call of its kind; every text it points to
 * lives until then. On a status other than HOXEN_OK, *out is null; a handle
 * without the source (hoxen_assemble, flags 0) is HOXEN_ERROR_ARGUMENT. */

typedef struct hoxen_span {
    size_t offset;
    size_t end_offset;
    int definition; /* 1 where the label is defined, 0 where it is named */
} hoxen_span;

typedef struct hoxen_edit {
    size_t offset;
    size_t end_offset;
    const char *text; /* ended by a zero; empty to delete */
} hoxen_edit;

/* The Markdown text of a hover over the token at offset (the token under
 * it, or the one that ends right at it): what the token is, what its word
 * holds, a value cut to 8 bits, the listing lines of its statement. *out is
 * null, with HOXEN_OK, where there is nothing to say (blanks, a comment). */
typedef struct hoxen_hover_info {
    size_t offset; /* the token */
    size_t end_offset;
    const char *markdown;
} hoxen_hover_info;

HOXEN_API hoxen_status hoxen_hover(const hoxen_assembly *assembly, size_t offset, hoxen_hover_info **out);
HOXEN_API void hoxen_hover_info_free(hoxen_hover_info *hover);

/* The places of the label defined or named at offset, in source order, the
 * names without their @: hoxen_definition its first definition (one span or
 * none), hoxen_references every definition of the name (unless
 * include_declaration is 0) and every reference that reaches it,
 * hoxen_highlights all of them. Nothing for any other offset. */
typedef struct hoxen_span_list {
    size_t count;
    const hoxen_span *items;
} hoxen_span_list;

HOXEN_API hoxen_status hoxen_definition(const hoxen_assembly *assembly, size_t offset, hoxen_span_list **out);
HOXEN_API hoxen_status hoxen_references(const hoxen_assembly *assembly, size_t offset, int include_declaration,
                                        hoxen_span_list **out);
HOXEN_API hoxen_status hoxen_highlights(const hoxen_assembly *assembly, size_t offset, hoxen_span_list **out);
HOXEN_API void hoxen_span_list_free(hoxen_span_list *list);

/* Renaming the label at offset to name (length bytes). The answer tells
 * the name's place whatever the new name (prepare a rename with a null name
 * and length 0), and either the edits or why there are none. */
typedef enum hoxen_rename_status {
    HOXEN_RENAME_OK = 0,
    HOXEN_RENAME_NOTHING = 1,     /* no label defined or named at the offset */
    HOXEN_RENAME_NOT_A_NAME = 2,  /* empty, or holding a blank, comma, colon, semicolon or NUL byte */
    HOXEN_RENAME_TOO_LONG = 3,    /* over 63 bytes, which the assembler would cut */
    HOXEN_RENAME_TAKEN = 4        /* another label already has the name */
} hoxen_rename_status;

typedef struct hoxen_rename_result {
    hoxen_rename_status status;
    const char *reason; /* empty for HOXEN_RENAME_OK, else a sentence to show */
    size_t offset;      /* the name at the offset, without its @; 0 for HOXEN_RENAME_NOTHING */
    size_t end_offset;
    size_t count; /* the edits, one for each definition and reference; none unless HOXEN_RENAME_OK */
    const hoxen_edit *items;
} hoxen_rename_result;

HOXEN_API hoxen_status hoxen_rename(const hoxen_assembly *assembly, size_t offset, const char *name, size_t length,
                                    hoxen_rename_result **out);
HOXEN_API void hoxen_rename_result_free(hoxen_rename_result *rename);

/* What may be typed at offset, by what the text before it allows: the
 * mnemonics and set where a statement starts (in the case the word is typed
 * in), the mode suffixes after a mnemonic's dot, the registers after %, the
 * labels after @; none in a comment or a number. Each item's edit replaces
 * the word typed so far. */
typedef enum hoxen_completion_kind {
    HOXEN_COMPLETION_MNEMONIC = 0,
    HOXEN_COMPLETION_KEYWORD = 1, /* set and .set */
    HOXEN_COMPLETION_MODE = 2,
    HOXEN_COMPLETION_LABEL = 3,
    HOXEN_COMPLETION_REGISTER = 4
} hoxen_completion_kind;

typedef struct hoxen_completion {
    const char *label;
    hoxen_completion_kind kind;
    const char *detail;        /* a few words */
    const char *documentation; /* Markdown */
    hoxen_edit edit;
} hoxen_completion;

typedef struct hoxen_completion_list {
    size_t count;
    const hoxen_completion *items;
} hoxen_completion_list;

HOXEN_API hoxen_status hoxen_complete(const hoxen_assembly *assembly, size_t offset, hoxen_completion_list **out);
HOXEN_API void hoxen_completion_list_free(hoxen_completion_list *list);

/* The code actions of the diagnostics that touch offset to end_offset (an
 * empty range at a token's end touches it), for each diagnostic in this
 * order: its own fix, the one action preferred (what the writer most likely
 * meant: ".kernel" for ".kernal", "16" for "0x10"), unless a misread colon
 * earlier on its line explains it; a repair that writes down what the
 * assembler reads where something else was meant ("Keep user mode: write
 * '.user'", "Keep the two operands read: remove ..."), never safe and never
 * preferred; and for a warning its suppression comment (in the line's own
 * comment where one stands there, else a comment line before it), edited
 * through the reader of suppression comments; none for the warnings about a
 * suppression comment itself.
 *
 * A safe action keeps the object file and every error byte for byte, and
 * removes or rewords nothing written to mean something (hoxen_fix_safe
 * tells a fix's class); the others change the program. Each action is
 * assembled before it is offered: one whose result has an error the source
 * had not is left out, and a safe one whose result changes the program is
 * offered as unsafe. An action's edits keep every line where the assembler
 * cuts it. */
typedef struct hoxen_action {
    const char *title;
    const char *code;  /* the diagnostic's code, a constant text */
    size_t diagnostic; /* the diagnostic's index in the handle */
    int safe;
    int preferred;     /* the diagnostic's own fix, which an editor may apply at once */
    size_t edit_count;
    const hoxen_edit *edits;
} hoxen_action;

typedef struct hoxen_action_list {
    size_t count;
    const hoxen_action *items;
} hoxen_action_list;

HOXEN_API hoxen_status hoxen_actions(const hoxen_assembly *assembly, size_t offset, size_t end_offset,
                                     hoxen_action_list **out);

/* hoxen_actions with a choice: HOXEN_ACTIONS_UNVERIFIED offers every action
 * as its kind classes it, none assembled, for a caller that applies many at
 * once and checks their sum (hoxen-check --fix does: it assembles each
 * round's result and leaves out what adds an error). Another bit is
 * HOXEN_ERROR_ARGUMENT. */
#define HOXEN_ACTIONS_UNVERIFIED 1u
HOXEN_API hoxen_status hoxen_actions_with(const hoxen_assembly *assembly, size_t offset, size_t end_offset,
                                          unsigned flags, hoxen_action_list **out);
HOXEN_API void hoxen_action_list_free(hoxen_action_list *list);

/* The live listing between offset and end_offset: before each statement
 * that starts there the index of its first word ("0003:"); after a set
 * statement the listing of its three words. */
typedef struct hoxen_inlay_hint {
    size_t offset;
    const char *label;
    int before; /* 1: stands before the text at offset; 0: after the text that ends there */
} hoxen_inlay_hint;

typedef struct hoxen_inlay_hint_list {
    size_t count;
    const hoxen_inlay_hint *items;
} hoxen_inlay_hint_list;

HOXEN_API hoxen_status hoxen_inlay_hints(const hoxen_assembly *assembly, size_t offset, size_t end_offset,
                                         hoxen_inlay_hint_list **out);
HOXEN_API void hoxen_inlay_hint_list_free(hoxen_inlay_hint_list *list);

/* Every label definition as a symbol of the document, in source order. */
typedef struct hoxen_symbol {
    const char *name; /* as written */
    size_t offset;
    size_t end_offset;
    const char *detail; /* "word 3", and "not recorded" past the 256th */
} hoxen_symbol;

typedef struct hoxen_symbol_list {
    size_t count;
    const hoxen_symbol *items;
} hoxen_symbol_list;

HOXEN_API hoxen_status hoxen_symbols(const hoxen_assembly *assembly, hoxen_symbol_list **out);
HOXEN_API void hoxen_symbol_list_free(hoxen_symbol_list *list);

/* The classes an editor colours tokens by, index 0 to
 * hoxen_token_class_count() - 1 ("keyword", "modifier", "variable",
 * "number", "label", "comment"); null past the end. */
HOXEN_API size_t hoxen_token_class_count(void);
HOXEN_API const char *hoxen_token_class_name(size_t index);

/* The class index of a token kind, or -1 for a token left plain (an ignored
 * operand) and for a value outside the kinds; *declaration (when not null)
 * is 1 for a label definition, 0 otherwise. */
HOXEN_API int hoxen_token_class(hoxen_token_kind kind, int *declaration);

/* ---- Formatting ----
 *
 * The layout: a label definition starts its line; statements start at one
 * column, the indent; one blank between a mnemonic and its operands and ", "
 * between operands; end-of-line comments start at one column within each
 * block of consecutive lines that hold code, at least at comment_column;
 * a comment alone on its line stays at the margin when it stands there and
 * takes the indent otherwise; trailing white space goes; the text ends with
 * one line feed, empty lines after the last that holds anything go.
 * Spelling stays as written unless the case options ask.
 *
 * What it keeps, whatever the source: the formatted text assembles to the
 * same object file and gives the same diagnostics on the same lines with the
 * same messages; every comment keeps its bytes but for white space at the end
 * of its line; every line keeps its number; formatting it again changes
 * nothing. A line whose reading a change of white space would change is left
 * as it is: one longer than 510 bytes, one holding a NUL byte or a carriage
 * return that ends no line, the first when it opens with a byte order mark,
 * and "name :", which the checker quotes as written. Each line keeps its line
 * end, CR LF or LF. */

typedef enum hoxen_case {
    HOXEN_CASE_KEEP = 0,
    HOXEN_CASE_UPPER = 1,
    HOXEN_CASE_LOWER = 2
} hoxen_case;

/* The largest indent and comment column (a formatted line holds at most 510 bytes). */
#define HOXEN_FORMAT_COLUMN_MAX 200

typedef struct hoxen_format_options {
    unsigned indent;          /* blanks before a statement: 8 */
    unsigned comment_column;  /* the least column, counted from 0, of an end-of-line comment: 32 */
    hoxen_case mnemonic_case; /* of a mnemonic the opcode table holds, and of set: kept */
    hoxen_case suffix_case;   /* of a mode suffix kernel, system or user after such a mnemonic: kept */
} hoxen_format_options;

/* Fills options with the defaults above. */
HOXEN_API void hoxen_format_defaults(hoxen_format_options *options);

typedef struct hoxen_formatted hoxen_formatted;

/* Formats length bytes of source (null when length is 0) by options (null
 * for the defaults). On HOXEN_OK *out holds the formatted text; an indent
 * or comment column above HOXEN_FORMAT_COLUMN_MAX or a case outside the
 * enum gives HOXEN_ERROR_ARGUMENT, and *out is null on any other status. */
HOXEN_API hoxen_status hoxen_format(const char *source, size_t length, const hoxen_format_options *options,
                                    hoxen_formatted **out);

/* As hoxen_format, but only the lines that hold a byte of offset to
 * end_offset (the line of offset when the two are equal) change, each as
 * hoxen_format lays it out; the comments of a block keep the column the
 * whole text gives them. The text holds every line. */
HOXEN_API hoxen_status hoxen_format_range(const char *source, size_t length, const hoxen_format_options *options,
                                          size_t offset, size_t end_offset, hoxen_formatted **out);

HOXEN_API void hoxen_formatted_free(hoxen_formatted *formatted);

/* The formatted text (ended by a zero that length does not count). */
HOXEN_API const char *hoxen_formatted_text(const hoxen_formatted *formatted, size_t *length);

/* 1 when the formatted text differs from the source, 0 otherwise. */
HOXEN_API int hoxen_formatted_changed(const hoxen_formatted *formatted);

/* The one edit that makes the formatted text of the source, from the first
 * line that changes to the last: replace the source's bytes *offset to
 * *end_offset with the *text_length bytes at *text (within the formatted
 * text). An empty edit at the end when nothing changes. Any out pointer may
 * be null. */
HOXEN_API void hoxen_formatted_edit(const hoxen_formatted *formatted, size_t *offset, size_t *end_offset,
                                    const char **text, size_t *text_length);

/* The same one edit of whole lines between any two texts (a fixed source and
 * the source, say): replace before's bytes *offset to *end_offset with the
 * *text_length bytes of after from *text_offset. 1 when the texts differ,
 * 0 (an empty edit at the end) when they are equal. A null text is an empty
 * one; any out pointer may be null. */
HOXEN_API int hoxen_lines_edit(const char *before, size_t before_length, const char *after, size_t after_length,
                               size_t *offset, size_t *end_offset, size_t *text_offset, size_t *text_length);

#ifdef __cplusplus
}
#endif

#endif /* HOXEN_HOXEN_H */
