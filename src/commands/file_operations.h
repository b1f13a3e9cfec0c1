// The file system steps of the file commands that must never replace a file
// nobody agreed to replace: each refuses to replace in the same step that
// acts, so nothing that appears meanwhile is lost. Each returns 0 on
// success, or the errno value that says why it failed.
#pragma once

#include <sys/types.h>

// Renames from to to, failing with EEXIST when to names anything, a
// dangling symbolic link too.
int rename_without_replacing(const char* from, const char* to);

// The same, by a hard link to the new name and the old name's removal: for
// file systems that cannot rename without replacing. Not for directories.
int move_by_link(const char* from, const char* to);

// Whether a and b are names of one file (neither followed when a link).
bool same_file(const char* a, const char* b);

// Copies the regular file source to target, which it creates and which must
// not exist yet (EEXIST otherwise). A copy that fails part-way removes the
// file it created again.
int copy_to_new_file(const char* source, const char* target);

// Copies the regular file source over the regular file target, which keeps
// its own inode, permissions and other names. Refuses (EINVAL) a target that
// is the source itself and (EISDIR, or ENOTSUP for a FIFO, a device or a
// socket) one that is not a regular file. With agreed, the file opened must
// be that one (ESTALE otherwise): the one the user said may be replaced,
// not one put in its place, or a link to another, since the question.
int copy_over_file(const char* source, const char* target, const struct stat* agreed = nullptr);

// Removes path only while it is still the file agreed (as lstat saw it when
// the user said yes): ESTALE, and nothing removed, when another took its
// place meanwhile. The file is first moved aside under a name of folva's
// own, so that what is looked at is what goes.
int remove_agreed(const char* path, const struct stat& agreed);

// Renames from to to, replacing to only while it is still the file agreed:
// ESTALE, and nothing changed, when another took its place meanwhile.
// Otherwise the errors of rename(2).
int replace_agreed(const char* from, const char* to, const struct stat& agreed);

// Opens a new, empty file with a name of its own in the current directory,
// for output that takes another name once whole; its name goes to name.
// -1 when none could be made (errno says why).
int open_scratch_file(char (&name)[32]);

// Gives the open file the permissions, owner (where allowed) and times of
// original, as a file made from it keeps them.
void take_attributes(int fd, const struct stat& original);
