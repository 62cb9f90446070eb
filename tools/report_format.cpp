/*
 * Maps each output format to its maker; formats sharing one are told apart by a flag or by the
 * format itself.
 */
#include "report_format.h"

std::unique_ptr<report_format> make_format(output_format format, const format_choices& choices)
{
    switch (format) {
    case output_format::text:
    case output_format::gcc:
        return make_text_format(format == output_format::gcc, choices);
    case output_format::json:
    case output_format::json_lines:
        return make_json_format(format == output_format::json_lines);
    case output_format::github:
    case output_format::gitlab:
    case output_format::junit:
        return make_ci_format(format);
    case output_format::sarif:
        // Leaves the switch, so the final return covers every path.
        break;
    }
    return make_sarif_format(choices);
}
