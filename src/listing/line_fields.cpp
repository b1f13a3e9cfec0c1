#include "listing/line_fields.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "listing/packed_line.h"

namespace {

constexpr std::string_view link_arrow = " -> ";

// White space at `at` that an odd number of backslashes escapes is part of a name.
bool is_escaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

int octal_digit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

char escaped_char(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    }
    return c; // a backslash, a blank, or any other character for itself
}

// Turns a name as the listing escapes it back into the name itself.
std::string unescape_name(std::string_view listed) {
    std::string name;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] != '\\' || i + 1 == listed.size()) {
            name += listed[i];
            continue;
        }
        char next = listed[++i];
        if (octal_digit(next) < 0) {
            name += escaped_char(next);
            continue;
        }
        int value = 0;
        for (int digits = 0; digits < 3 && i < listed.size() && octal_digit(listed[i]) >= 0;
             ++digits, ++i)
            value = value * 8 + octal_digit(listed[i]);
        --i;
        name += static_cast<char>(value);
    }
    return name;
}

} // namespace

int file_name_column(const char* line, int length) {
    std::string_view text(line, length);
    std::size_t arrow = text.find(link_arrow);
    std::size_t scan = arrow == std::string_view::npos ? text.size() : arrow;
    // A line without white space has its name from the first column.
    while (scan > 0 && (!std::isspace(static_cast<unsigned char>(text[scan - 1])) ||
                        is_escaped(text, scan - 1)))
        --scan;
    return static_cast<int>(scan);
}

std::vector<int> field_starts(const char* line, int name) {
    std::vector<int> starts{0};
    for (int at = 1; at < name; ++at) {
        if (std::isspace(static_cast<unsigned char>(line[at - 1])) &&
            !std::isspace(static_cast<unsigned char>(line[at])))
            starts.push_back(at);
    }
    if (name > 0)
        starts.push_back(name);
    return starts;
}

std::string_view file_name_in(const String& line) {
    std::string_view text(line.chars(), line.length());
    std::string_view name = text.substr(file_name_column(line.chars(), line.length()));
    return name.substr(0, name.find(link_arrow));
}

std::string unescaped_name(std::string_view listed) {
    return unescape_name(listed);
}

String file_name_of_line(const String& line) {
    return String(unescape_name(file_name_in(line)).c_str());
}

namespace {

// Whether the listed name that starts at `start` in text, as the file system
// knows it and with a blank before it, holds pattern.
bool listed_name_holds(std::string_view text, std::size_t start, const NamePattern& pattern) {
    std::string_view name = text.substr(start);
    // Most names need no unescaping: then the blank before them is in the line.
    if (start > 0 && text[start - 1] == ' ' && name.find('\\') == std::string_view::npos)
        return text_holds(pattern, text.substr(start - 1, name.size() + 1));
    // Appended rather than " " + name, which GCC 12 at -O3 wrongly takes for an
    // overlapping copy (-Wrestrict).
    std::string blank_and_name(" ");
    blank_and_name += unescape_name(name);
    return text_holds(pattern, blank_and_name);
}

} // namespace

bool name_text_holds(const String& line, const NamePattern& pattern) {
    std::string_view text(line.chars(), line.length());
    std::size_t start = file_name_column(line.chars(), line.length());
    std::size_t arrow = text.find(link_arrow, start);
    if (arrow == std::string_view::npos)
        return listed_name_holds(text, start, pattern);
    // A link by its own name and by its target, each on its own.
    return listed_name_holds(text.substr(0, arrow), start, pattern) ||
           listed_name_holds(text, arrow + link_arrow.size(), pattern);
}

namespace {

// Whether a blank and then text hold pattern, without making that string:
// it is held from the blank on or from within the text.
bool blank_and_text_hold(std::string_view text, const NamePattern& pattern) {
    if (pattern.text.empty())
        return true;
    if (pattern.text[0] == ' ' && text_holds(pattern, text, true, true))
        return true;
    return text_holds(pattern, text);
}

} // namespace

String line_file_name(const LineNode& line) {
    if (is_text_line(line))
        return file_name_of_line(text_of(line));
    return String(packed_name(line));
}

bool line_name_holds(const LineNode& line, const NamePattern& pattern) {
    if (is_text_line(line))
        return name_text_holds(text_of(line), pattern);
    // As the line shows it: a link's target only when it could be read.
    PackedNames names = packed_names(line);
    return blank_and_text_hold(names.name, pattern) ||
           (!names.target.empty() && blank_and_text_hold(names.target, pattern));
}

bool line_is_dotfile(const LineNode& line) {
    if (!is_text_line(line))
        return packed_name(line)[0] == '.';
    // An escape never begins with '.': the listed name begins as the name does.
    const String& text = text_of(line);
    const int start = file_name_column(text.chars(), text.length());
    return start < text.length() && text.chars()[start] == '.';
}

bool line_is_named(const LineNode& line, const char* name) {
    if (is_text_line(line))
        return std::strcmp(file_name_of_line(text_of(line)).chars(), name) == 0;
    return std::strcmp(packed_name(line), name) == 0;
}

FileIdentity line_identity(const LineNode& line) {
    if (is_text_line(line))
        return identity_of(line);
    FileStatus status = unpack_file(line).status;
    if (!(status.marks & status_read))
        return {};
    return {status.device, status.inode, true};
}

String current_file_name(const DirView& view) {
    return line_file_name(*view.current);
}

bool is_directory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_regular_file(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool can_enter(const char* path) {
    return access(path, R_OK | X_OK) == 0;
}
