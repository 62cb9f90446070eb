// How many columns a terminal gives the character that starts at a byte of
// a UTF-8 line, for the caret under a source line: two for the wide and
// full-width characters of East Asian scripts and for emoji, none for the
// bytes that continue a character, one for anything else, a byte that
// starts no well-formed character included.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace display_width {

struct code_point_range {
    char32_t first;
    char32_t last;
};

// The characters of East Asian width W or F (Unicode 14.0), runs joined over
// the unassigned code points between them; the two ideographic planes whole,
// as their unassigned code points are wide too.
inline constexpr std::array WIDE = std::to_array<code_point_range>({
    {0x01100, 0x0115F}, {0x0231A, 0x0231B}, {0x02329, 0x0232A}, {0x023E9, 0x023EC},
    {0x023F0, 0x023F0}, {0x023F3, 0x023F3}, {0x025FD, 0x025FE}, {0x02614, 0x02615},
    {0x02648, 0x02653}, {0x0267F, 0x0267F}, {0x02693, 0x02693}, {0x026A1, 0x026A1},
    {0x026AA, 0x026AB}, {0x026BD, 0x026BE}, {0x026C4, 0x026C5}, {0x026CE, 0x026CE},
    {0x026D4, 0x026D4}, {0x026EA, 0x026EA}, {0x026F2, 0x026F3}, {0x026F5, 0x026F5},
    {0x026FA, 0x026FA}, {0x026FD, 0x026FD}, {0x02705, 0x02705}, {0x0270A, 0x0270B},
    {0x02728, 0x02728}, {0x0274C, 0x0274C}, {0x0274E, 0x0274E}, {0x02753, 0x02755},
    {0x02757, 0x02757}, {0x02795, 0x02797}, {0x027B0, 0x027B0}, {0x027BF, 0x027BF},
    {0x02B1B, 0x02B1C}, {0x02B50, 0x02B50}, {0x02B55, 0x02B55}, {0x02E80, 0x0303E},
    {0x03041, 0x03247}, {0x03250, 0x04DBF}, {0x04E00, 0x0A4C6}, {0x0A960, 0x0A97C},
    {0x0AC00, 0x0D7A3}, {0x0F900, 0x0FAD9}, {0x0FE10, 0x0FE19}, {0x0FE30, 0x0FE6B},
    {0x0FF01, 0x0FF60}, {0x0FFE0, 0x0FFE6}, {0x16FE0, 0x1B2FB}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7F0},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAF6},
    {0x20000, 0x3FFFD},
});

constexpr bool ascending_and_apart()
{
    for (std::size_t i = 0; i < WIDE.size(); ++i)
        if (WIDE[i].first > WIDE[i].last || (i > 0 && WIDE[i - 1].last + 1 >= WIDE[i].first))
            return false;
    return true;
}
static_assert(ascending_and_apart(), "the ranges ascend, and two ranges that touch would be one");
static_assert(WIDE.front().first == 0x1100 && WIDE.back().last == 0x3FFFD);

constexpr bool is_wide(char32_t c)
{
    const auto after = std::upper_bound(WIDE.begin(), WIDE.end(), c,
                                        [](char32_t value, const code_point_range& range) { return value < range.first; });
    return after != WIDE.begin() && c <= (after - 1)->last;
}

constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The columns of the character starting at line[at]; one past the line's end,
// where a caret may point.
constexpr unsigned columns_at(std::string_view line, std::size_t at)
{
    if (at >= line.size())
        return 1;
    const auto lead = static_cast<unsigned char>(line[at]);
    if (is_continuation(lead))
        return 0;
    // Only characters of three and four bytes are wide.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : 1;
    if (length == 1 || line.size() - at < length)
        return 1;
    char32_t c = lead & (length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(line[at + k]);
        if (!is_continuation(next))
            return 1;
        c = c << 6 | (next & 0x3F);
    }
    const bool shortest = length == 3 ? c >= 0x800 : c >= 0x10000 && c <= 0x10FFFF;
    return shortest && is_wide(c) ? 2 : 1;
}

static_assert(columns_at("a", 0) == 1 && columns_at("", 0) == 1);
static_assert(columns_at("\xC3\xA9", 0) == 1 && columns_at("\xC3\xA9", 1) == 0);
static_assert(columns_at("\xE4\xB8\xAD", 0) == 2 && columns_at("\xE4\xB8", 0) == 1);
static_assert(columns_at("\xF0\x9F\x98\x80", 0) == 2 && columns_at("\xF0\x83\x80\x80", 0) == 1);

} // namespace display_width
