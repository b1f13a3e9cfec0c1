#include "commands/compress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/failure_report.h"
#include "commands/file_operations.h"
#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "listing/directory_lister.h"
#include "listing/line_fields.h"
#include "listing/read_listing.h"
#include "listing/shell_quote.h"
#include "listing/shown_line.h"
#include "screen/child_process.h"
#include "screen/message.h"
#include "screen/one_key.h"
#include "screen/paint.h"
#include "screen/signals.h"

namespace {

// One direction of gzip's work on the current file.
struct Transform {
    bool decompress;
    const char* working;
    const char* done;
    const char* failure;
};

const Transform compressing = {false, "Compressing ... ", "Compressing ... done", "`gzip' failed"};
const Transform uncompressing = {true, "Uncompressing ... ", "Uncompressing ... done",
                                 "`gunzip' failed"};

// gzip writes to the descriptor it is given, never to a file of its own
// choosing: it would shorten a name too long, and replace what has it.
bool run_gzip(const Transform& how, const char* name, int output) {
    char gzip[] = "gzip", decompress[] = "-d", to_output[] = "-c", options_end[] = "--";
    char* file = const_cast<char*>(file_operand(name));
    char* compress[] = {gzip, to_output, options_end, file, nullptr};
    char* uncompress[] = {gzip, decompress, to_output, options_end, file, nullptr};
    return run_program("gzip", how.decompress ? uncompress : compress, true, output);
}

bool name_too_long(const char* name) {
    long longest = pathconf(".", _PC_NAME_MAX);
    return std::strlen(name) > static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX);
}

// gzip has made output from the current file: its line takes the current
// line's place. An output that replaced a listed file leaves that file's
// old line behind, so then the whole directory is read again.
void show_result(Editor& editor, const char* name, const std::string& output, bool replaced,
                 const Transform& how) {
    show_message(how.working);
    if (replaced)
        reread_with_current(editor, output.c_str(), how.done);
    else if (relist_current_file(editor, output.c_str(), name))
        show_message(how.done);
}

// The output, whole, in a file of its own: takes its name, and replaces
// what has that name only after a yes (agreed: given before about that file,
// or asked now about a file that appeared meanwhile), and only while it is
// the file the yes was for. False when it did not (which is reported).
bool place_output(const DirView& view, const char* scratch, const char* output,
                  const struct stat* agreed, bool& replaced, const Transform& how) {
    struct stat there;
    int failed = agreed ? EEXIST : rename_without_replacing(scratch, output);
    if (failed == EEXIST && !agreed) {
        if (lstat(output, &there) != 0) {
            report_failure(how.failure, errno);
            return false;
        }
        if (!confirm(view, "overwrite `%'? (y|n) ", output))
            return false;
        agreed = &there;
    }
    if (agreed)
        failed = replace_agreed(scratch, output, *agreed);
    if (failed) {
        report_failure(how.failure, failed, output);
        return false;
    }
    replaced = agreed != nullptr;
    return true;
}

// Keeps the scratch file's name for the signal handlers while it is folva's.
struct ScratchName {
    explicit ScratchName(const char* name) { remember_scratch_file(name); }
    ~ScratchName() { forget_scratch_file(); }
    ScratchName(const ScratchName&) = delete;
    ScratchName& operator=(const ScratchName&) = delete;
};

// Runs gzip on name into a new file of its own, which then becomes output;
// name goes once output is in place. The listing follows.
void transform_file(Editor& editor, const char* name, const std::string& output,
                    const Transform& how) {
    const DirView& view = top_view(editor);
    if (output.empty()) {
        show_message(how.failure); // nothing would be left to name it
        return;
    }
    if (name_too_long(output.c_str())) {
        show_message("name too long: `%'", output.c_str());
        return;
    }
    // The name itself, which goes at the end, and the file gzip reads, whose
    // mode, owner and times the output takes: through a link, not the
    // link's own (every permission).
    struct stat source, data;
    if (lstat(name, &source) != 0 || stat(name, &data) != 0) {
        report_failure(how.failure, errno);
        return;
    }
    struct stat existing;
    bool agreed = lstat(output.c_str(), &existing) == 0;
    if (agreed && !confirm(view, "overwrite `%'? (y|n) ", output.c_str()))
        return;
    char scratch[32];
    int fd = open_scratch_file(scratch);
    if (fd < 0) {
        report_failure(how.failure, errno);
        return;
    }
    ScratchName kept(scratch);
    bool made = run_gzip(how, name, fd);
    struct stat written;
    // Compressed data is never empty: a gzip that wrote nothing did no work.
    if (made && !how.decompress && fstat(fd, &written) == 0 && written.st_size == 0)
        made = false;
    if (made)
        take_attributes(fd, data);
    int closed = close(fd);
    if (!made || closed != 0) {
        int why = errno;
        unlink(scratch);
        if (made)
            report_failure(how.failure, why);
        else
            report_failure(how.failure, program_complaint());
        return;
    }
    bool replaced = false;
    if (!place_output(view, scratch, output.c_str(), agreed ? &existing : nullptr, replaced, how)) {
        unlink(scratch);
        return;
    }
    // Only the file that was compressed goes, not one put there meanwhile.
    struct stat now;
    if (lstat(name, &now) == 0 && now.st_dev == source.st_dev && now.st_ino == source.st_ino)
        unlink(name);
    show_result(editor, name, output, replaced, how);
}

bool ends_with(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[name.size() - suffix.size() + i]);
        if (std::tolower(c) != suffix[i])
            return false;
    }
    return true;
}

} // namespace

bool is_compressed_name(const char* name) {
    std::size_t length = std::strlen(name);
    return length >= 2 && std::tolower(static_cast<unsigned char>(name[length - 1])) == 'z' &&
           name[length - 2] == '.';
}

std::string uncompressed_name(const char* name) {
    std::string text(name);
    struct Suffix {
        std::string_view compressed, plain;
    };
    for (const Suffix& suffix : {Suffix{".z", ""}, Suffix{".gz", ""}, Suffix{".tgz", ".tar"}}) {
        if (text.size() > suffix.compressed.size() && ends_with(text, suffix.compressed)) {
            text.resize(text.size() - suffix.compressed.size());
            return text + std::string(suffix.plain);
        }
    }
    return {};
}

Outcome compress_command(Editor& editor) {
    const DirView& view = top_view(editor);
    String name(current_file_name(view));
    if (shown_line(view, *view.current).is_link)
        show_message("compress'ing symbollically linked files not allowed");
    else if (is_compressed_name(name.chars()))
        show_message("file appears to already be compressed");
    else if (is_regular_file(name.chars()))
        transform_file(editor, name.chars(), name.chars() + std::string(".z"), compressing);
    else
        show_message("can only compress regular files");
    return Outcome::cursor_away;
}

Outcome uncompress_command(Editor& editor) {
    String name(current_file_name(top_view(editor)));
    if (is_compressed_name(name.chars()) || !uncompressed_name(name.chars()).empty())
        transform_file(editor, name.chars(), uncompressed_name(name.chars()), uncompressing);
    else
        show_message("can only uncompress compressed files");
    return Outcome::cursor_away;
}
