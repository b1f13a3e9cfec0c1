// The lines of a long listing, laid out field by field as `ls -l -b` lays
// them out in the locale in use: the mode with its marks, the link count,
// owner and group, size or device number, date, escaped name and the target
// of a symbolic link, each column as wide as the widest of the listing.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dir_view.h"
#include "listing/file_status.h"

// What the lines of one listing share: the date formats of the locale, the
// time now and the owner and group names, each looked up once.
struct LongFormat {
    std::string recent_date[12]; // by month: the format of dates of the last six months
    std::string old_date[12];    // and of older and future dates
    int unknown_date_width = 0;  // a date that cannot be shown is padded to this
    timespec now{};
    struct Name {
        std::string text;
        int width; // in display columns, or of the number when there is no name
        bool known;
    };
    std::unordered_map<uint32_t, Name> owners, groups;
};

// Ready for a listing in the current locale and time zone, the time now.
void start_long_format(LongFormat& format);

// Marks the file's date as one shown with its time of day: of the six
// months before now and not in the future. now is read again for a file
// newer than it.
void mark_recent(FileStatus& file, timespec& now);

// Widens the columns to take the file.
void widen_columns(ListingColumns& columns, const FileStatus& file, LongFormat& format);
// The same in parts: the numbers and marks, an owner, a group; and the
// columns of other files.
void widen_numbers(ListingColumns& columns, const FileStatus& file);
void widen_owner(ListingColumns& columns, uint32_t uid, LongFormat& format);
void widen_group(ListingColumns& columns, uint32_t gid, LongFormat& format);
void widen_to_columns(ListingColumns& columns, const ListingColumns& other);

// Appends the file's line, without a newline, laid out in the columns (a
// field wider than its column widens this line only). Its date is shown as
// mark_recent marked it. Returns where in out the name begins, which the
// line's reader need not look for.
std::size_t append_long_line(std::string& out, const FileStatus& file, std::string_view name,
                             std::string_view link_target, const ListingColumns& columns,
                             LongFormat& format);

// Appends the name as -b escapes it: blanks and backslashes behind a
// backslash, control characters as \n or \ooo, and every byte of what the
// locale cannot print (or decode) as \ooo.
void append_escaped(std::string& out, std::string_view name);

// Display columns of a text in the current locale, as the listing counts
// them for owner names and month names.
int text_columns(std::string_view text);
