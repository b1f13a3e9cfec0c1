#include "commands/compress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands/failure_report.h"
#include "commands/file_operations.h"
#include "commands/listing_update.h"
#include "commands/navigation.h"
#include "commands/paths.h"
#include "commands/tagged_set.h"
#include "commands/tags.h"
#include "commands/undo.h"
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

// How gzip's work on one file ended: done (the output in place, which
// replaced a file there when replaced), declined by the user, or failed:
// message says so for one file, why for a file of a set.
struct TransformEnd {
    bool done = false;
    bool replaced = false;
    bool interrupted = false; // gzip ended by Ctrl-C
    std::string message, why;
    // Why the file gzip read stays beside the output, when it does.
    std::string left;
    // The file that went, and its data, open, for `u' to write it again.
    struct stat source {};
    KeptFile kept;
};

TransformEnd failed_with(const Transform& how, const std::string& why) {
    TransformEnd end;
    end.why = why;
    end.message = why.empty() ? how.failure : std::string(how.failure) + ": " + why;
    return end;
}

TransformEnd failed_with(const Transform& how, int error, const char* path) {
    if (error == ESTALE)
        return failed_with(how, std::string("`") + path + "' changed meanwhile");
    return failed_with(how, std::strerror(error));
}

// Whether the file at output may be replaced: asked as the command asks.
using MayReplace = bool (*)(const DirView& view, const char* output, void* context);

// The output, whole, in a file of its own: takes its name, and replaces
// what has that name only after a yes (agreed: given before about that file,
// or asked now about a file that appeared meanwhile), and only while it is
// the file the yes was for.
TransformEnd place_output(const DirView& view, const char* scratch, const char* output,
                          const struct stat* agreed, const Transform& how, MayReplace ask,
                          void* context) {
    struct stat there;
    int failed = agreed ? EEXIST : rename_without_replacing(scratch, output);
    if (failed == EEXIST && !agreed) {
        if (lstat(output, &there) != 0)
            return failed_with(how, errno, output);
        if (!ask(view, output, context))
            return {};
        agreed = &there;
    }
    if (agreed)
        failed = replace_agreed(scratch, output, *agreed);
    if (failed)
        return failed_with(how, failed, output);
    TransformEnd end;
    end.done = true;
    end.replaced = agreed != nullptr;
    return end;
}

// Keeps the scratch file's name for the signal handlers while it is folva's.
struct ScratchName {
    explicit ScratchName(const char* name) { remember_scratch_file(name); }
    ~ScratchName() { forget_scratch_file(); }
    ScratchName(const ScratchName&) = delete;
    ScratchName& operator=(const ScratchName&) = delete;
};

// The data of the file about to go, open, when it is still the one looked at.
KeptFile keep_data(const char* name, const struct stat& source) {
    KeptFile kept(open(name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (kept.fd >= 0 && (fstat(kept.fd, &opened) != 0 || opened.st_dev != source.st_dev ||
                         opened.st_ino != source.st_ino))
        kept.close_kept();
    return kept;
}

// A file gzip made from another that went: `u' writes the other again.
void note_transform(Editor& editor, const Transform& how, const char* name,
                    const std::string& output, TransformEnd& end, uint32_t set) {
    if (!end.done || (how.decompress && end.kept.fd < 0) || !S_ISREG(end.source.st_mode))
        return;
    Change change;
    change.kind = how.decompress ? ChangeKind::uncompressed : ChangeKind::compressed;
    change.set = set;
    change.from = absolute_name(editor, name);
    change.to = absolute_name(editor, output.c_str());
    change.old = end.source;
    if (lstat(output.c_str(), &change.made) != 0)
        return;
    change.kept = std::move(end.kept);
    note_change(editor, std::move(change));
}

// Runs gzip on name into a new file of its own, which then becomes output;
// name goes once output is in place. Nothing is shown: the caller reports
// and keeps the listing in step.
TransformEnd transform(const DirView& view, const char* name, const std::string& output,
                       const Transform& how, MayReplace ask, void* context) {
    if (output.empty())
        return failed_with(how, ""); // nothing would be left to name it
    if (name_too_long(output.c_str())) {
        TransformEnd end = failed_with(how, "name too long");
        end.message = "name too long: `" + output + "'";
        return end;
    }
    // The name itself, which goes at the end, and the file gzip reads, whose
    // mode, owner and times the output takes: through a link, not the
    // link's own (every permission).
    struct stat source, data;
    if (lstat(name, &source) != 0 || stat(name, &data) != 0)
        return failed_with(how, std::strerror(errno));
    struct stat existing;
    bool agreed = lstat(output.c_str(), &existing) == 0;
    if (agreed && !ask(view, output.c_str(), context))
        return {};
    char scratch[32];
    int fd = open_scratch_file(scratch);
    if (fd < 0)
        return failed_with(how, std::strerror(errno));
    ScratchName kept(scratch);
    bool made = run_gzip(how, name, fd);
    bool interrupted = !made && program_interrupted();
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
        TransformEnd end =
            made ? failed_with(how, std::strerror(why)) : failed_with(how, program_complaint());
        end.interrupted = interrupted;
        return end;
    }
    TransformEnd end = place_output(view, scratch, output.c_str(), agreed ? &existing : nullptr,
                                    how, ask, context);
    if (!end.done) {
        unlink(scratch);
        return end;
    }
    // gzip gives the data back from a compressed file, but no compressed
    // file back from its data: that is kept while `u' may want it.
    if (how.decompress && S_ISREG(source.st_mode))
        end.kept = keep_data(name, source);
    // Only the file that was compressed goes, as gzip read it: not one put
    // in its place meanwhile, nor one written since, whose output lacks what
    // was written. Then the output stays beside it, and nothing is noted
    // for `u' to take back.
    if (int failed = remove_agreed_unwritten(name, source)) {
        end.kept.close_kept();
        if (failed != ENOENT) // gone by itself: nothing stays
            end.left = std::string("`") + name + "' stays: " +
                       (failed == ESTALE ? "it changed meanwhile" : std::strerror(failed));
        return end;
    }
    end.source = source;
    return end;
}

// gzip has made output from the current file: its line takes the current
// line's place. An output that replaced a listed file leaves that file's
// old line behind, and a file gzip read that stayed keeps its line beside
// the output's: then the whole directory is read again.
void show_result(Editor& editor, const char* name, const std::string& output,
                 const TransformEnd& end, const Transform& how) {
    show_message(how.working);
    if (!end.left.empty())
        reread_with_current(editor, output.c_str(), (how.done + (", but " + end.left)).c_str());
    else if (end.replaced)
        reread_with_current(editor, output.c_str(), how.done);
    else if (relist_current_file(editor, output.c_str(), name))
        show_message(how.done);
}

bool confirm_overwrite(const DirView& view, const char* output, void*) {
    return confirm(view, "overwrite `%'? (y|n) ", output);
}

// One file, the current one: the message row says how it went, and the
// listing follows.
void transform_file(Editor& editor, const char* name, const std::string& output,
                    const Transform& how) {
    TransformEnd end = transform(top_view(editor), name, output, how, confirm_overwrite, nullptr);
    note_transform(editor, how, name, output, end, 0);
    if (end.done)
        show_result(editor, name, output, end, how);
    else if (!end.message.empty())
        show_message(end.message.c_str());
}

bool ask_in_set(const DirView&, const char* output, void* asking) {
    return may_replace(output, *static_cast<OverwriteAsking*>(asking));
}

// Why the file named cannot be the command's (a line of the set), or null.
using Refusal = const char* (*)(const DirView& view, const LineNode& line, const char* name);

// Each tagged file in turn, asking before each output that would replace a
// file; then the directory is read again, which lists the outputs and drops
// the files they came from, whose tags go with them.
Outcome transform_tagged(Editor& editor, const Transform& how, const char* verb,
                         const char* done_text, Refusal refusal,
                         std::string (*output_of)(const char* name)) {
    DirView& view = top_view(editor);
    std::vector<String> names = tagged_names(view);
    SetTally tally;
    tally.total = static_cast<int>(names.size());
    SetProgress progress{verb};
    OverwriteAsking asking;
    const uint32_t set = new_change_set(editor.changes);
    for (std::size_t i = 0; i < names.size() && !tally.stopped && !asking.stopped; ++i) {
        const char* name = names[i].chars();
        show_progress(progress, tally, static_cast<int>(i), name);
        const LineNode* line = line_named(view, name);
        if (const char* why = line ? refusal(view, *line, name) : "no longer listed") {
            note_failure(tally, name, why);
        } else {
            std::string output = output_of(name);
            TransformEnd end = transform(view, name, output, how, ask_in_set, &asking);
            note_transform(editor, how, name, output, end, set);
            if (end.done)
                ++tally.done;
            if (!end.left.empty())
                note_failure(tally, name, end.left.c_str()); // the output made all the same
            else if (end.interrupted)
                tally.stopped = true;
            else if (!end.done && !end.message.empty())
                note_failure(tally, name, end.why.c_str());
        }
        stop_asked(tally);
    }
    tally.stopped = tally.stopped || asking.stopped;
    if (tally.done > 0 && reread_directory(editor) == nullptr)
        return Outcome::cursor_away; // which says why
    if (tally.done == 0)
        drop_lines_and_repaint(editor);
    report_tally(tally, done_text);
    return Outcome::cursor_away;
}

const char* compress_refusal(const DirView& view, const LineNode& line, const char* name) {
    if (shown_line(view, line).is_link)
        return "a symbolic link";
    if (is_compressed_name(name))
        return "already compressed";
    if (!is_regular_file(name))
        return "not a regular file";
    return nullptr;
}

const char* uncompress_refusal(const DirView&, const LineNode&, const char* name) {
    if (is_compressed_name(name) || !uncompressed_name(name).empty())
        return nullptr;
    return "not a compressed file";
}

std::string compressed_output(const char* name) {
    return name + std::string(".z");
}

std::string uncompressed_output(const char* name) {
    return uncompressed_name(name);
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
    if (tagged_count(view) > 0)
        return transform_tagged(editor, compressing, "Compressing", "compressed", compress_refusal,
                                compressed_output);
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
    if (tagged_count(top_view(editor)) > 0)
        return transform_tagged(editor, uncompressing, "Uncompressing", "uncompressed",
                                uncompress_refusal, uncompressed_output);
    String name(current_file_name(top_view(editor)));
    if (is_compressed_name(name.chars()) || !uncompressed_name(name.chars()).empty())
        transform_file(editor, name.chars(), uncompressed_name(name.chars()), uncompressing);
    else
        show_message("can only uncompress compressed files");
    return Outcome::cursor_away;
}
