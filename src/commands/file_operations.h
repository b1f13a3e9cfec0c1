// The file system steps of the file commands that must never replace a file
// nobody agreed to replace: each refuses to replace in the same step that
// acts, so nothing that appears meanwhile is lost. Each returns 0 on
// success, or the errno value that says why it failed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/tree_walk.h"

// Renames from to to, failing with EEXIST when to names anything, a
// dangling symbolic link too. On a file system that can neither rename
// without replacing nor make hard links, it looks and then renames.
int rename_without_replacing(const char* from, const char* to);

// The same, by a hard link to the new name and the old name's removal: for
// file systems that cannot rename without replacing. Not for directories.
// Should another file take the old name once the link is made, it stays, as
// does what took the new one (ESTALE): the file keeps its other names.
int move_by_link(const char* from, const char* to);

// Whether a and b are names of one file (neither followed when a link).
bool same_file(const char* a, const char* b);

// How the copy of one file is watched while its data goes, as a tree's
// files are: progress after each piece of a large file, and a stop asked
// for before each piece (the copy then fails with ECANCELED and leaves
// nothing it made).
struct FileCopyWatch {
    TreeWatch watch;
    // The new file copy_to_new_file made at the target's name, from the
    // moment it is there (st_ino 0 before): what goes, should folva have
    // to end before the copy is whole.
    struct stat made {};
};

// Copies the regular file source (or the one a symbolic link names; nothing
// else is opened: EISDIR, or ENOTSUP) to target, which it creates and which
// must not exist yet (EEXIST otherwise). A copy that fails part-way removes
// the file it created again. The data goes as a tree's files' data goes:
// by copy_file_range where it can, holes kept.
int copy_to_new_file(const char* source, const char* target, FileCopyWatch* watch = nullptr);

// Copies the regular file source over the regular file target (through a
// symbolic link, the file it names): into a new file beside it, which
// takes the target's mode and owner (where allowed) and, once whole, its
// place; a copy that fails part-way leaves the target as it was. Other
// names of the target keep what it held. Refuses (EINVAL) a target that is
// the source itself and (EISDIR, or ENOTSUP for a FIFO, a device or a
// socket) one that is not a regular file. With agreed, the file replaced
// must be that one (ESTALE otherwise): the one the user said may be
// replaced, not one put in its place, or a link to another, since the
// question.
int copy_over_file(const char* source, const char* target, const struct stat* agreed = nullptr,
                   FileCopyWatch* watch = nullptr);

// Removes path (an empty directory too) only while it is still the file
// agreed (as lstat saw it): ESTALE, and nothing removed, when another took
// its place meanwhile. The file is first moved aside under a name of
// folva's own, so that what is looked at is what goes.
int remove_agreed(const char* path, const struct stat& agreed);
// The same for a file whose contents must be the agreed ones too: one
// written since (another size or modification time, seen once it is moved
// aside) is put back and kept (ESTALE).
int remove_agreed_unwritten(const char* path, const struct stat& agreed);

// The same for path, a hard link folva made to the agreed file: only while
// the file has another name, so that the link never takes its data with it
// (ESTALE, and nothing removed, otherwise).
int remove_agreed_link(const char* path, const struct stat& agreed);

// Removes name in dir (an empty directory too) only while what it names
// passes may_go, looked at once it is set aside under a name of folva's
// own: then nothing can be put in its place, nor write it by its name,
// between the look and the removal. One that does not pass is put back,
// replacing nothing (ESTALE).
using MayGo = std::function<bool(const struct stat& aside)>;
int remove_checked_at(int dir, const char* name, const MayGo& may_go);

// Renames from to to, replacing to (a file, or an empty directory) only
// while it is still the one agreed: ESTALE, and nothing changed, when
// another took its place meanwhile. Otherwise the errors of rename(2).
int replace_agreed(const char* from, const char* to, const struct stat& agreed);

// Opens a new, empty file with a name of its own in the current directory,
// for output that takes another name once whole; its name goes to name.
// -1 when none could be made (errno says why).
int open_scratch_file(char (&name)[32]);

// The same beside path, in its directory; name is the file's path.
int open_scratch_beside(const char* path, std::string& name);

// Gives the open file the permissions and owner (where allowed) of
// original, as a file put in its place keeps them.
void take_owner_and_mode(int fd, const struct stat& original);
// The same, and original's times, as a file made from it keeps them.
void take_attributes(int fd, const struct stat& original);

// Makes the directory path (mode 0777 less the umask) with the directories
// before it that are missing, as mkdir -p does: a part that is a directory
// already is gone through, but the last part must be new (EEXIST otherwise,
// whatever is there). Each directory made goes to made, in order, also
// when a later part fails.
int make_directories(const char* path, std::vector<std::string>& made);

// Makes path a new, empty file (mode 0666 less the umask); never opens one
// that is there, a dangling symbolic link included (EEXIST).
int create_new_file(const char* path);

// Whether the directory holds anything but . and .. (rmdir would refuse
// it); false when it cannot be read.
bool holds_entries(const char* directory);
