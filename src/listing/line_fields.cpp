#include "listing/line_fields.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view link_arrow = " -> ";

} // namespace

int file_name_column(const char* line, int length) {
    std::string_view text(line, length);
    std::size_t arrow = text.find(link_arrow);
    std::size_t scan = arrow == std::string_view::npos ? text.size() : arrow;
    // A line without white space has its name from the first column.
    while (scan > 0 && !std::isspace(static_cast<unsigned char>(text[scan - 1])))
        --scan;
    return static_cast<int>(scan);
}

int file_name_column(const DirView& view) {
    const String& line = view.current->line;
    return file_name_column(line.chars(), line.length());
}

std::string_view file_name_in(const String& line) {
    std::string_view text(line.chars(), line.length());
    std::string_view name = text.substr(file_name_column(line.chars(), line.length()));
    return name.substr(0, name.find(link_arrow));
}

String file_name_of_line(const String& line) {
    return String(std::string(file_name_in(line)).c_str());
}

const char* current_file_name(const DirView& view) {
    static String file_name_text;
    file_name_text = file_name_of_line(view.current->line);
    return file_name_text.chars();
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
