#include "commands/tree_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "commands/file_operations.h"
#include "commands/tree_copy.h"
#include "commands/tree_remove.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Work shorter than this says nothing; longer work says how far it is, at
// most every tenth of a second.
constexpr auto quiet_for = std::chrono::milliseconds(250);
constexpr auto shown_every = std::chrono::milliseconds(100);
// The keyboard is looked at for a Ctrl-C this often.
constexpr auto keys_every = std::chrono::milliseconds(20);

// A file this large says how far its own copy has come.
constexpr long long large_file = 64ll << 20;

std::string mebibytes(long long bytes) {
    return with_thousands(bytes >> 20) + " MiB";
}

// The message row and the keyboard while a tree step works.
struct OnScreen {
    explicit OnScreen(const char* verb, bool with_bytes = false, bool stoppable = true)
        : verb(verb), with_bytes(with_bytes), stoppable(stoppable) {}
    const char* verb;
    bool with_bytes;
    bool stoppable;
    Clock::time_point started = Clock::now();
    Clock::time_point shown{}, keys_looked{};
    bool looked_once = false;
    bool interrupted = false;

    void progress(const TreeTally& tally) {
        Clock::time_point now = Clock::now();
        if (now - started < quiet_for ||
            (shown != Clock::time_point{} && now - shown < shown_every))
            return;
        shown = now;
        show_message(progress_text(verb, tally, with_bytes).c_str());
    }

    bool stop() {
        if (ending_signalled())
            return true;
        if (!stoppable || interrupted)
            return interrupted;
        Clock::time_point now = Clock::now();
        // At once the first time: a Ctrl-C typed ahead stops before anything is done.
        if (looked_once && now - keys_looked < keys_every)
            return false;
        looked_once = true;
        keys_looked = now;
        interrupted = interrupt_typed();
        return interrupted;
    }

    TreeWatch watch() {
        return {[this](const TreeTally& tally) { progress(tally); }, [this] { return stop(); }};
    }
};

// The scratch entry being made, for the way out when the terminal goes.
std::string making;

void discard_making() {
    if (!making.empty())
        discard_scratch(making);
}

// The one file being copied to a new name, for the same way out: it goes
// while its name is still the file the copy made.
const FileCopyWatch* copying = nullptr;
const char* copying_to = nullptr;

// The file the copy made, as seen once set aside: another renamed onto its
// name meanwhile stays.
void discard_copying() {
    if (copying == nullptr || copying->made.st_ino == 0)
        return;
    const struct stat made = copying->made;
    remove_checked_at(AT_FDCWD, copying_to, [made](const struct stat& aside) {
        return aside.st_dev == made.st_dev && aside.st_ino == made.st_ino;
    });
}

// Held from before the scratch entry is made until it has its name or is
// gone: an ending signal meanwhile waits for the maker to clean up.
struct EndingHeld {
    explicit EndingHeld(void (*discard)() = discard_making) {
        hold_ending_for_scratch_tree(discard);
    }
    ~EndingHeld() {
        making.clear();
        release_ending_hold();
    }
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;
};

std::string quoted(const std::string& path) {
    return "`" + path + "'";
}

// The words for a failure at where below top.
std::string failure_words(const char* top, const TreeFailure& failure) {
    std::string at = quoted(path_below(top, failure.where));
    switch (failure.error) {
    case ESTALE:
        return at + " changed meanwhile";
    case ENOENT:
        return at + " is no longer there";
    case EXDEV:
        return at + " is a mount point";
    default:
        return at + ": " + std::strerror(failure.error);
    }
}

std::string skipped_words(const char* top, const TreeFailure& failure) {
    if (failure.skipped == 0)
        return {};
    return with_thousands(failure.skipped) +
           (failure.skipped == 1 ? " special file skipped: " : " special files skipped: ") +
           quoted(path_below(top, failure.first_skipped));
}

std::string left_words(const char* top, const TreeFailure& failure) {
    if (failure.left == 0)
        return {};
    std::string first = quoted(path_below(top, failure.first_left));
    std::string more =
        failure.left > 1 ? " (and " + with_thousands(failure.left - 1) + " more)" : "";
    if (failure.left_mount)
        return first + " is a mount point: left" + more + ", with the directories above it";
    return first + " changed after it was copied: left" + more + ", with the directories above it";
}

// Copies source beside target and gives the copy target's name; the
// copy, whole or not, is gone again when that cannot be done.
TreeResult build_and_name(const char* source, const char* target, const struct stat* agreed,
                          const TreeCopyRules& rules, OnScreen& screen, CopiedSet* copied) {
    TreeResult result;
    TreeWatch watch = screen.watch();
    TreeTally tally;
    TreeFailure failure;
    EndingHeld held;
    int failed = copy_beside(source, target, rules, watch, tally, failure, making, copied);
    result.files = tally.files;
    if (failed) {
        result.error = failed;
        result.why = failure_words(source, failure);
        return result;
    }
    result.note = skipped_words(source, failure);
    if (ending_signalled()) {
        failed = ECANCELED; // ended before the copy took its name: it goes
    } else if (agreed != nullptr) {
        failed = replace_agreed(making.c_str(), target, *agreed);
    } else {
        failed = rename_without_replacing(making.c_str(), target);
    }
    if (failed) {
        discard_scratch(making);
        result.error = failed;
        result.why = failed == ESTALE ? quoted(target) + " changed meanwhile"
                                      : quoted(target) + ": " + std::strerror(failed);
    }
    return result;
}

// Whether target's directory is dir itself or one inside it: a copy
// there would go on copying itself.
bool inside(const char* dir, const char* target) {
    struct stat top;
    if (stat(dir, &top) != 0 || !S_ISDIR(top.st_mode))
        return false;
    std::string base;
    int at = open_parent(target, base);
    for (int depth = 0; at >= 0 && depth < 4096; ++depth) {
        struct stat here;
        if (fstat(at, &here) != 0)
            break;
        if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) {
            close(at);
            return true;
        }
        int up = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat above;
        bool root = up < 0 || (fstat(up, &above) == 0 && above.st_dev == here.st_dev &&
                               above.st_ino == here.st_ino);
        close(at);
        at = up;
        if (root)
            break;
    }
    if (at >= 0)
        close(at);
    return false;
}

} // namespace

std::string progress_text(const char* verb, const TreeTally& tally, bool with_bytes) {
    // The one file copied is the top itself: its own bytes, large or not.
    if (tally.file.empty() && tally.file_size > 0)
        return std::string(verb) + " ... 1 file, " + with_thousands(tally.file_done >> 20) +
               " of " + mebibytes(tally.file_size);
    std::string text = std::string(verb) + " ... " + with_thousands(tally.files) +
                       (tally.files == 1 ? " file" : " files");
    if (with_bytes)
        text += ", " + mebibytes(tally.bytes);
    if (tally.file_size >= large_file)
        text += "; `" + tally.file + "': " + with_thousands(tally.file_done >> 20) + " of " +
                mebibytes(tally.file_size);
    return text;
}

std::string with_thousands(long long number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return number < 0 ? "-" + digits : digits;
}

TreeResult copy_tree_to(const char* source, const char* target, const struct stat* agreed) {
    if (inside(source, target)) {
        TreeResult result;
        result.error = EINVAL;
        result.why = "cannot copy " + quoted(source) + " into itself";
        return result;
    }
    OnScreen screen("Copying", true);
    TreeCopyRules rules;
    rules.follow_top_link = true;
    TreeResult result = build_and_name(source, target, agreed, rules, screen, nullptr);
    end_if_signalled();
    return result;
}

int copy_one_file(const char* source, const char* target, bool over, const struct stat* agreed) {
    OnScreen screen("Copying", true);
    FileCopyWatch watch{screen.watch(), {}};
    int failed;
    {
        // An ending signal waits for the copy to stop and take away what it made.
        EndingHeld held(discard_copying);
        copying = &watch;
        copying_to = target;
        failed = over ? copy_over_file(source, target, agreed, &watch)
                      : copy_to_new_file(source, target, &watch);
        copying = nullptr;
        copying_to = nullptr;
    }
    end_if_signalled();
    return failed;
}

TreeResult move_across_to(const char* source, const char* target, const struct stat* agreed) {
    TreeResult result;
    struct stat status;
    if (lstat(source, &status) != 0) {
        result.error = errno;
        result.why = quoted(source) + ": " + std::strerror(errno);
        return result;
    }
    // Nor a file or tree that its directory would not let go.
    std::string base;
    OpenFd parent(open_parent(source, base));
    if (parent.fd >= 0 && faccessat(parent.fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        result.error = errno;
        return result;
    }
    OnScreen screen("Moving", true);
    TreeCopyRules rules;
    rules.move = true;
    CopiedSet copied;
    result = build_and_name(source, target, agreed, rules, screen, &copied);
    end_if_signalled();
    if (result.error)
        return result;
    // The copy has the name: from now on the source goes, and a Ctrl-C
    // would only leave both halves.
    screen.stoppable = false;
    if (!S_ISDIR(status.st_mode)) {
        // Only as it was copied: one written since stays, with what was written.
        struct stat as_copied = status;
        if (auto found = copied.find({status.st_dev, status.st_ino}); found != copied.end()) {
            as_copied.st_size = found->second.size;
            as_copied.st_mtim = found->second.modified;
        }
        if (int failed = remove_agreed_unwritten(source, as_copied)) {
            result.note = "but " + quoted(source) + " stays: " +
                          (failed == ESTALE ? std::string("it changed meanwhile")
                                            : std::string(std::strerror(failed)));
        }
        return result;
    }
    TreeRemoveRules only;
    only.only = &copied;
    TreeWatch watch = screen.watch();
    TreeTally tally;
    TreeFailure failure;
    if (remove_tree(source, status, only, watch, tally, failure) != 0)
        result.note =
            "but the rest of " + quoted(source) + " stays: " + failure_words(source, failure);
    else if (failure.left > 0)
        result.note = "but " + left_words(source, failure);
    return result;
}

int count_for_deletion(const char* name, long long& count) {
    OnScreen screen("Counting");
    TreeWatch watch = screen.watch();
    return count_tree(name, watch, count);
}

TreeResult delete_tree(const char* name, const struct stat& agreed, const CopiedSet* only) {
    OnScreen screen("Deleting");
    TreeWatch watch = screen.watch();
    TreeTally tally;
    TreeFailure failure;
    TreeResult result;
    TreeRemoveRules rules;
    rules.only = only;
    result.error = remove_tree(name, agreed, rules, watch, tally, failure);
    result.files = tally.files;
    if (result.error)
        result.why = failure_words(name, failure);
    result.note = left_words(name, failure);
    end_if_signalled();
    return result;
}

TreeResult check_made_tree(const char* name, const struct stat& made, const TreeCheckRules& rules,
                           CopiedSet& found) {
    OnScreen screen("Checking");
    TreeWatch watch = screen.watch();
    TreeTally tally;
    TreeFailure failure;
    TreeResult result;
    result.error = check_tree(name, made, rules, watch, tally, failure, found);
    result.files = tally.files;
    if (result.error == ESTALE)
        result.where = failure.where;
    else if (result.error)
        result.why = failure_words(name, failure);
    end_if_signalled();
    return result;
}
