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

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define HOXEN_API __attribute__((visibility("default")))
#else
#define HOXEN_API
#endif

#define HOXEN_VERSION_MAJOR 0
#define HOXEN_VERSION_MINOR 1
#define HOXEN_VERSION_PATCH 0
#define HOXEN_VERSION_STRING "0.1.0"

/* The longest text of one listing line, its terminating zero included. */
#define HOXEN_LINE_MAX 96

typedef enum hoxen_status {
    HOXEN_OK = 0,
    HOXEN_ERROR_ARGUMENT = 1,     /* a null pointer, or a zero length, where data is needed */
    HOXEN_ERROR_NO_MEMORY = 2,    /* an allocation failed; nothing was returned */
    HOXEN_ERROR_SHORT_HEADER = 3, /* fewer than 20 bytes: "Failed to read header" */
    HOXEN_ERROR_BAD_MAGIC = 4,    /* the first 8 bytes are not HOXENOBJ: "Bad magic" */
    HOXEN_ERROR_SHORT_CODE = 5    /* fewer words than the header announces: "Failed to read code" */
} hoxen_status;

/* A constant text for status; for the three object file failures, exactly
 * the disassembler's message, without its line feed; "Unknown status" for
 * a value that is none of the above. */
HOXEN_API const char *hoxen_strerror(hoxen_status status);

/* "0.1.0", the version of the library and of both programs. */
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
 * with fix_text (has_fix set), which fix_title tells in a few words. */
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

/* Every code a diagnostic can carry, with its severity and a one-line
 * explanation: index 0 to hoxen_code_count() - 1, null past the end. */
typedef struct hoxen_code_info {
    const char *code;
    hoxen_severity severity; /* of its diagnostics; an error's note has the error's code */
    const char *summary;
} hoxen_code_info;

HOXEN_API size_t hoxen_code_count(void);
HOXEN_API const hoxen_code_info *hoxen_code(size_t index);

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

HOXEN_API void hoxen_listing_free(hoxen_listing *listing);

/* The whole listing text (not ended by a zero of its own count: length
 * excludes the terminating zero that follows it). */
HOXEN_API const char *hoxen_listing_text(const hoxen_listing *listing, size_t *length);

/* The text of one listing line after its "NNNN: " prefix, without the line
 * feed, as "[0x20010507] ADD %r5, %r7". A marker word of the LDI form takes
 * *value_word when value_word is not null (the word after it). out must hold
 * out_size bytes, at least HOXEN_LINE_MAX; the text is ended by a zero.
 * *words_taken (when not null) is 1, or 2 when the value word was used. */
HOXEN_API hoxen_status hoxen_list_word(uint32_t word, const uint32_t *value_word, char *out, size_t out_size,
                                       size_t *length, unsigned *words_taken);

#ifdef __cplusplus
}
#endif

#endif /* HOXEN_HOXEN_H */
