// Every error goes out here: printed on standard error as the program's
// messages, or told to the listener.
#include "engine.h"

#include <cinttypes>
#include <cstdio>

namespace asm_engine {

namespace {

// A listener without an error callback hears of no error, and no message is made for it.
bool errors_unheard(const asm_state& state) { return state.listener != nullptr && state.listener->error == nullptr; }

void report_message(asm_state& state, asm_error_code code, asm_span span, const char* message, std::size_t length)
{
    ++state.error_count;
    if (errors_unheard(state))
        return;
    if (state.listener == nullptr) {
        std::fflush(stdout); // so that what went to standard output before stands before the error
        std::fprintf(stderr, "%s:%" PRIu64 ": %.*s\n", state.source_path, state.line_no, static_cast<int>(length), message);
        return;
    }
    const asm_error error{code, state.line_no, state.line_offset, span, message, length};
    state.listener->error(state.listener->context, error);
}

} // namespace

void report(asm_state& state, asm_error_code code, asm_span span, const char* what)
{
    report_message(state, code, span, what, std::strlen(what));
}

void report_name(asm_state& state, asm_error_code code, asm_span span, const char* what, const char* name,
                 std::size_t length)
{
    if (errors_unheard(state)) {
        ++state.error_count;
        return;
    }
    char message[64 + ASM_CHUNK_MAX];
    const int written = std::snprintf(message, sizeof message, "%s '%.*s'", what, static_cast<int>(length), name);
    const std::size_t used = written < 0 ? 0 : static_cast<std::size_t>(written);
    report_message(state, code, span, message, used < sizeof message ? used : sizeof message - 1);
}

void report_undefined_label(asm_state& state, const char* token)
{
    const std::size_t length = std::strlen(token + 1);
    report_name(state, asm_error_code::undefined_label, span_of(state, token, length + 1), "undefined label", token + 1,
                length);
}

} // namespace asm_engine
