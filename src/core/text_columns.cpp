#include "core/text_columns.h"

#include <wchar.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

constexpr TextChar unprintable_byte{1, 1, false};

bool is_control_byte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// In a single-byte locale every byte is a character of one column, printable
// only where the locale defines it so: none from 0x80 up in the C locale.
// 0x80-0x9F are C1 controls on 8-bit terminals whatever the locale says.
TextChar single_byte_char(const char* text) { // a byte from 0x80 up
    unsigned char byte = *text;
    if (byte <= 0x9f)
        return unprintable_byte;
    wchar_t wide;
    std::mbstate_t state{};
    std::size_t decoded = std::mbrtowc(&wide, text, 1, &state);
    if (decoded != 1 || !std::iswprint(static_cast<wint_t>(wide)))
        return unprintable_byte;
    return {1, 1, true};
}

// Marks that reorder the text around them: a terminal that follows them
// would show a name other than it is.
bool is_direction_control(wchar_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

TextChar multibyte_char(const char* text, int length) { // from 0x80 up
    wchar_t wide;
    std::mbstate_t state{};
    std::size_t decoded = std::mbrtowc(&wide, text, static_cast<std::size_t>(length), &state);
    if (decoded == static_cast<std::size_t>(-1) || decoded == static_cast<std::size_t>(-2) ||
        decoded == 0)
        return unprintable_byte; // invalid or cut short: only this byte is lost
    int bytes = static_cast<int>(decoded);
    int width = wcwidth(wide); // POSIX: not in namespace std
    if (width < 0 || width > 2 || !std::iswprint(static_cast<wint_t>(wide)) ||
        is_direction_control(wide))
        return {bytes, 1, false};
    return {bytes, width, true};
}

} // namespace

TextChar next_text_char(const char* text, int length) {
    unsigned char byte = *text;
    if (byte < 0x80) // ASCII is the same in every locale folva can meet
        return is_control_byte(byte) ? unprintable_byte : TextChar{1, 1, true};
    if (MB_CUR_MAX == 1)
        return single_byte_char(text);
    return multibyte_char(text, length);
}

int text_width(const char* text, int length) {
    int width = 0;
    for (int offset = 0; offset < length;) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) { // ASCII: one column each
            ++width;
            ++offset;
            continue;
        }
        TextChar c = next_text_char(text + offset, length - offset);
        width += c.width;
        offset += c.bytes;
    }
    return width;
}

int text_width(const char* text) {
    return text_width(text, static_cast<int>(std::strlen(text)));
}

int bytes_in_columns(const char* text, int length, int columns) {
    int width = 0;
    int offset = 0;
    while (offset < length) {
        TextChar c = next_text_char(text + offset, length - offset);
        if (width + c.width > columns)
            break;
        width += c.width;
        offset += c.bytes;
    }
    return offset;
}

int char_start_before(const char* text, int length, int offset) {
    if (offset > length)
        offset = length;
    int start = 0;
    for (int at = 0; at < offset;) {
        start = at;
        at += next_text_char(text + at, length - at).bytes;
    }
    return start;
}

void append_shown_text(std::string& out, const char* text, int length) {
    for (int offset = 0; offset < length;) {
        TextChar c = next_text_char(text + offset, length - offset);
        if (c.printable)
            out.append(text + offset, static_cast<std::size_t>(c.bytes));
        else
            out += '?';
        offset += c.bytes;
    }
}

std::string shown_text(const char* text, int length) {
    std::string out;
    append_shown_text(out, text, length);
    return out;
}

std::string shown_text(const char* text) {
    return shown_text(text, static_cast<int>(std::strlen(text)));
}
