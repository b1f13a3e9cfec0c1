// The trash that `d' moves files to, laid out as the desktops' own trash
// is, so that their file managers and the command-line trash tools see
// and restore what folva put there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

// A path as a trash's info file holds it: every byte but the unreserved
// characters of a URI and '/' as %XX.
std::string percent_encoded(std::string_view path);

// The text of the info file of a file trashed from path (already encoded)
// at the local time when.
std::string trash_info_text(std::string_view encoded_path, time_t when);

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash; empty
// when neither variable says where.
std::string home_trash_directory();

// Whether FOLVA_TRASH=never asks for `d' to delete for good.
bool trash_turned_off();

// Where a file goes: a trash directory (with files/ and info/ in it, made
// when missing) and the directory the info file's path is relative to
// (empty: the path is absolute).
struct TrashPlace {
    std::string directory;
    std::string top;
    int error = 0; // why no trash can be used for the file
    // The same in words, when no error number says it.
    const char* why = nullptr;
};

// The trash for the file at path (absolute, no link in its directory's
// name), whose own status is file: none without a home trash (with no
// home, no file system can be told to be another's); the home trash when
// the file is on its file system, else the trash of the top of the file's file system,
// $top/.Trash/$uid when $top/.Trash is a sticky directory (not a link),
// else $top/.Trash-$uid.
TrashPlace trash_for(const std::string& path, const struct stat& file,
                     const std::string& home_trash);

// Where a trashed file is now, and its info file.
struct TrashedFile {
    std::string file;
    std::string info;
    // The step that failed was the file's own move (it changed, or may not
    // be moved), not the trash's.
    bool file_refused = false;
};

// Moves the file at path (absolute) into the trash, only while it is the
// file agreed (ESTALE otherwise, and nothing moved): its info file first,
// made new, then the file renamed in beside it, never copied. A name taken
// in the trash gets a number after it, for the info and the file alike.
// 0, or why not.
int move_to_trash(const std::string& path, const struct stat& agreed, const TrashPlace& place,
                  TrashedFile& trashed);

// Whether a and b are one file (device and inode).
bool same_identity(const struct stat& a, const struct stat& b);

// Renames from to to, replacing nothing, and keeps it there only while it
// is the file expected: another is put back (ESTALE). 0, or why not.
int move_if_same(const std::string& from, const std::string& to, const struct stat& expected);

// Puts a trashed file back at original, only while it is the file that
// was trashed and nothing has taken its old name (EEXIST); its info file
// goes. 0, or why not.
int restore_from_trash(const TrashedFile& trashed, const std::string& original,
                       const struct stat& identity);
