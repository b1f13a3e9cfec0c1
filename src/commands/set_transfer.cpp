#include "commands/set_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "commands/file_operations.h"
#include "commands/name_command.h"
#include "commands/navigation.h"
#include "commands/tagged_set.h"
#include "commands/tags.h"
#include "commands/tree_commands.h"
#include "commands/undo.h"
#include "listing/line_fields.h"
#include "screen/message.h"

namespace {

struct TransferText {
    const char* question; // before the count
    const char* verb;     // for the progress
    const char* done;     // after the count at the end
};

TransferText text_of(Transfer how) {
    switch (how) {
    case Transfer::copy:
        return {"Copy ", "Copying", "copied"};
    case Transfer::move:
        return {"Move ", "Moving", "moved"};
    case Transfer::link:
        break;
    }
    return {"Link ", "Linking", "linked"};
}

// What one file's step came to: done, skipped by the user, or an error.
struct Step {
    Step(bool done = false, int error = 0, const char* why = nullptr, bool replaced = false)
        : done(done), error(error), why(why), replaced(replaced) {}
    bool done = false;
    int error = 0;
    const char* why = nullptr; // in words, when not an error number
    bool replaced = false;     // a file of the target's name went
    std::string said;          // the same, made for this file
    bool stopped = false;      // by a Ctrl-C in a tree's copy
    // What a step done left undone: special files not made, or a source
    // that could not all go after its move.
    std::string left;
};

// What a tree step came to, as a file's step.
Step tree_step(const TreeResult& result) {
    Step step;
    step.done = result.error == 0;
    step.stopped = result.error == ECANCELED;
    if (result.error != 0 && !step.stopped)
        step.said = result.why;
    // "but `a' stays: ..." reads, after the file's name, as "`a' stays: ...".
    if (step.done && !result.note.empty())
        step.left = result.note.rfind("but ", 0) == 0 ? result.note.substr(4) : result.note;
    return step;
}

// A step Ctrl-C stopped part-way, leaving nothing of it.
Step stopped_step() {
    Step step;
    step.stopped = true;
    return step;
}

// The answer to a question about target's replacement by a directory
// (moving: of any type, by type): an empty directory, asked about, or a
// refusal in words. agreed is what was asked about.
Step ask_to_replace_tree(const char* target, bool source_is_directory, OverwriteAsking& asking,
                         struct stat& agreed, bool& taken) {
    taken = lstat(target, &agreed) == 0;
    if (!taken)
        return {true, 0};
    if (S_ISDIR(agreed.st_mode) != source_is_directory)
        return {false, source_is_directory ? ENOTDIR : EISDIR};
    if (S_ISDIR(agreed.st_mode) && holds_entries(target))
        return {false, 0, "the directory there isn't empty"};
    if (!may_replace(target, asking))
        return {};
    return {true, 0};
}

Step copy_tree_one(const char* source, const char* target, OverwriteAsking& asking) {
    struct stat agreed;
    bool taken = false;
    Step asked = ask_to_replace_tree(target, true, asking, agreed, taken);
    if (!asked.done)
        return asked;
    return tree_step(copy_tree_to(source, target, taken ? &agreed : nullptr));
}

Step move_across_one(const char* source, const char* target, OverwriteAsking& asking) {
    struct stat moving, agreed;
    if (lstat(source, &moving) != 0)
        return {false, errno};
    bool taken = false;
    Step asked = ask_to_replace_tree(target, S_ISDIR(moving.st_mode), asking, agreed, taken);
    if (!asked.done)
        return asked;
    return tree_step(move_across_to(source, target, taken ? &agreed : nullptr));
}

Step copy_one(const char* source, const char* target, OverwriteAsking& asking) {
    if (is_directory(source))
        return copy_tree_one(source, target, asking);
    int failed = copy_one_file(source, target);
    if (failed == ECANCELED)
        return stopped_step();
    if (failed == ENOTSUP)
        return {false, 0, "not a regular file"};
    if (failed != EEXIST)
        return {failed == 0, failed};
    // Only a regular file is copied over: a FIFO would hang the copy and a
    // device take the data.
    struct stat status;
    if (stat(target, &status) != 0 || !S_ISREG(status.st_mode))
        return {false, 0, "the file there isn't a regular file"};
    if (!may_replace(target, asking))
        return {};
    // The file asked about, and no other, is the one written.
    failed = copy_one_file(source, target, true, &status);
    if (failed == ECANCELED)
        return stopped_step();
    if (failed == EINVAL)
        return {false, 0, "the same file"};
    return {failed == 0, failed, nullptr, true};
}

Step move_one(const char* source, const char* target, OverwriteAsking& asking) {
    int failed = rename_without_replacing(source, target);
    if (failed == EXDEV)
        return move_across_one(source, target, asking);
    struct stat agreed;
    if (failed != EEXIST || lstat(target, &agreed) != 0)
        return {failed == 0, failed};
    if (!may_replace(target, asking))
        return {};
    failed = replace_agreed(source, target, agreed);
    return {failed == 0, failed};
}

Step link_one(const char* source, const char* target) {
    // As for one file, a name that is taken is refused: nothing is replaced.
    if (link(source, target) != 0)
        return {false, errno};
    return {true, 0};
}

// Each step of the set is taken back with the others by one `u'.
void note_step(Editor& editor, Transfer how, const char* name, const std::string& target,
               const Step& step, uint32_t set) {
    if (how == Transfer::move) {
        note_moved(editor, name, target.c_str(), set, step.replaced);
        return;
    }
    ChangeKind kind = how == Transfer::link ? ChangeKind::linked
                      : step.replaced       ? ChangeKind::copied_over
                                            : ChangeKind::copied;
    note_made(editor, kind, name, target.c_str(), set);
}

// The directory's name as typed, without trailing slashes ("/" stays).
std::string directory_named(const char* typed) {
    std::string dir(typed);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

} // namespace

Outcome transfer_tagged(Editor& editor, Transfer how) {
    DirView& view = top_view(editor);
    const TransferText text = text_of(how);
    std::vector<String> names = tagged_names(view);
    std::string prompt = count_question(text.question, static_cast<int>(names.size()), " into: ");
    std::optional<String> answer = prompt_for_name(view, prompt.c_str(), true);
    if (!answer)
        return Outcome::cursor_away;
    std::string dir = directory_named(answer->chars());
    if (!is_directory(dir.c_str())) {
        show_message("`%' isn't a directory", answer->chars());
        return Outcome::cursor_away;
    }
    SetTally tally;
    tally.total = static_cast<int>(names.size());
    SetProgress progress{text.verb};
    OverwriteAsking asking;
    std::vector<String> moved;
    const uint32_t set = new_change_set(editor.changes);
    for (std::size_t i = 0; i < names.size() && !asking.stopped && !tally.stopped; ++i) {
        const char* name = names[i].chars();
        show_progress(progress, tally, static_cast<int>(i), name);
        std::string target = (dir == "/" ? dir : dir + "/") + name;
        Step step;
        if (same_file(name, target.c_str()))
            step = {false, 0, "the same file"};
        else if (how == Transfer::copy)
            step = copy_one(name, target.c_str(), asking);
        else if (how == Transfer::move)
            step = move_one(name, target.c_str(), asking);
        else
            step = link_one(name, target.c_str());
        if (step.error != 0)
            note_failure(tally, step.error, name);
        else if (step.why != nullptr)
            note_failure(tally, name, step.why);
        else if (!step.said.empty())
            note_failure(tally, name, step.said.c_str());
        else if (!step.left.empty())
            note_failure(tally, name, step.left.c_str());
        if (step.stopped)
            tally.stopped = true;
        if (step.done) {
            note_step(editor, how, name, target, step, set);
            ++tally.done;
            untag_line(view, name);
            struct stat still;
            if (how == Transfer::move && lstat(name, &still) == 0)
                relist_line_unpainted(view, name); // not all of it could go
            else if (how == Transfer::move)
                moved.push_back(names[i]);
            else if (how == Transfer::link)
                relist_line_unpainted(view, name); // its link count has grown
        }
        stop_asked(tally);
    }
    tally.stopped = tally.stopped || asking.stopped;
    std::vector<LineNode*> gone;
    for (const String& name : moved) {
        if (LineNode* line = line_named(view, name.chars()))
            gone.push_back(line);
    }
    drop_lines_and_repaint(editor, gone);
    report_tally(tally, text.done);
    return Outcome::cursor_away;
}
