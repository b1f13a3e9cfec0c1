// The whole-tree steps of c, r and d as the commands use them: progress on
// the message row for work that takes a while, Ctrl-C to stop, a copy not
// yet whole taken away when folva is ended meanwhile, and what went wrong
// said in words.
#pragma once

#include <sys/stat.h>

#include <string>

#include "commands/tree_check.h"
#include "commands/tree_walk.h"

// How a tree step went.
struct TreeResult {
    int error = 0;       // 0; ECANCELED after a Ctrl-C
    std::string why;     // after a failure: "`a/b': Permission denied"
    std::string note;    // after a success, what was not done ("1 special file skipped: `a/tty'")
    long long files = 0; // entries done
    std::string where;   // after a check found a change: the entry below the top
};

// Copies source (a directory, with everything in it) to target: built under
// a name of folva's own beside target, and given target's name only when
// whole, by a rename that replaces nothing, or (agreed) only the empty
// directory the user agreed to replace.
TreeResult copy_tree_to(const char* source, const char* target, const struct stat* agreed);

// Moves source (of any type) onto another file system as target, built the
// same way; the source goes only once the whole copy is checked and has
// target's name. A Ctrl-C before then leaves the source whole.
TreeResult move_across_to(const char* source, const char* target, const struct stat* agreed);

// One regular file copied as c copies it (copy_to_new_file, or with over
// copy_over_file, agreed as there), with a tree's progress and Ctrl-C: 0,
// ECANCELED after a stop (the partly written copy gone, a file to be
// replaced as it was), or the errno value of the failure.
int copy_one_file(const char* source, const char* target, bool over = false,
                  const struct stat* agreed = nullptr);

// Counts the entries below the directory for the question before its
// deletion, with progress when it takes long: 0, ECANCELED after a Ctrl-C,
// EXDEV when the directory is a mount point, or why it cannot be read.
int count_for_deletion(const char* name, long long& count);

// Removes the directory with everything in it; a mount point below is left
// with the directories above it (said in note). Given only, nothing else
// below it goes: the rest is left the same way.
TreeResult delete_tree(const char* name, const struct stat& agreed,
                       const CopiedSet* only = nullptr);

// Whether the tree folva made at name is as folva left it (check_tree),
// with progress and Ctrl-C; ESTALE says where it changed.
TreeResult check_made_tree(const char* name, const struct stat& made, const TreeCheckRules& rules,
                           CopiedSet& found);

// The message row while a tree step works: "Copying ... 1,234 files, 56 MiB",
// and for a large file being copied its own progress.
std::string progress_text(const char* verb, const TreeTally& tally, bool with_bytes);

// 1234567 as "1,234,567".
std::string with_thousands(long long number);
