#include "commands/compress.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/paint.h"

namespace {

bool run_gzip(const char* options, const char* name) {
    String command = String("gzip ") + String(options) + String(" -- ") + shell_quote(name) +
                     String(" 1>/dev/null 2>&1");
    return run_shell_line(command.chars());
}

// gzip has made output from the current file: its line takes the current
// line's place. An output that replaced a listed file leaves that file's
// old line behind, so then the whole directory is read again.
void show_result(DirView& view, const char* name, const String& output, bool replaced,
                 const char* working, const char* done) {
    show_message(working);
    if (replaced)
        reread_with_current(view, output.chars(), done);
    else if (relist_current_file(view, output.chars(), name))
        show_message(done);
}

void compress_file(DirView& view, const char* name) {
    String output = String(name) + String(".z");
    // gzip may replace output only after the user said so: without -f it
    // would refuse (its standard input is no terminal to ask on).
    bool replaces = exists(output.chars());
    if (replaces && !confirm("overwrite `%'? (y|n) ", output.chars()))
        return;
    if (!run_gzip("-f -S .z", name)) {
        show_message("`gzip' failed");
        return;
    }
    show_result(view, name, output, replaces, "Compressing ... ", "Compressing ... done");
}

void uncompress_file(DirView& view, const char* name) {
    String output(std::string(name, std::strrchr(name, '.')).c_str());
    bool replaces = exists(output.chars());
    if (replaces && !confirm("overwrite `%'? (y|n) ", output.chars()))
        return;
    if (!run_gzip(replaces ? "-d -f" : "-d", name)) {
        show_message("`gunzip' failed");
        return;
    }
    show_result(view, name, output, replaces, "Uncompressing ... ", "Uncompressing ... done");
}

} // namespace

bool is_compressed_name(const char* name) {
    std::size_t length = std::strlen(name);
    return length >= 2 && std::tolower(static_cast<unsigned char>(name[length - 1])) == 'z' &&
           name[length - 2] == '.';
}

void compress_command(DirView& view) {
    String name(current_file_name(view));
    if (is_link_line(view.current->line))
        show_message("compress'ing symbollically linked files not allowed");
    else if (is_compressed_name(name.chars()))
        show_message("file appears to already be compressed");
    else if (is_regular_file(name.chars()))
        compress_file(view, name.chars());
    else
        show_message("can only compress regular files");
    finish_command(*dir_stack->top);
}

void uncompress_command(DirView& view) {
    String name(current_file_name(view));
    if (is_compressed_name(name.chars()))
        uncompress_file(view, name.chars());
    else
        show_message("can only uncompress compressed files");
    finish_command(*dir_stack->top);
}
