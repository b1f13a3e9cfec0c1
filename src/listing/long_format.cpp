/*
 * Lays out long listing lines in two passes: the first widens a set of column widths to the widest
 * field met, the second appends each file's line padded to them. start_long_format comes first,
 * since it builds the date formats for each month and reads the clock that mark_recent compares
 * dates with. mark_recent must precede append_long_line, which picks a date's format by the mark
 * it finds. LongFormat carries the formats and the owner and group names between the passes, so a
 * name looked up for its width is not looked up again for its line.
 */
#include "listing/long_format.h"

#include <grp.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// Half a year of the Gregorian calendar's average length, in seconds: a
// date within it, and not in the future, is shown with its time of day.
constexpr time_t six_months = 31556952 / 2;
// Month abbreviations are padded to the widest of them, in display columns,
// and cut to no more than this, as the listing program cuts them.
constexpr int widest_month = 12;

// Both forms come to the same width after the month: "14:03" takes five columns, and the second
// blank before a four-digit year makes up the fifth. With a three-column month either date is 12
// columns wide.
const char* const recent_form = "%b %e %H:%M";
const char* const old_form = "%b %e  %Y";

// Strict: two equal times are not later than each other, which mark_recent relies on at both ends
// of its range.
bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Zero still counts as one digit, because it is printed as "0"; 1024 gives 4.
int digits(uint64_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// The width is counted in bytes, so this suits only text of one byte a column, such as digits or
// "?". Text longer than the width is appended whole and never cut.
void append_padded(std::string& out, std::string_view text, int width, bool right) {
    int gap = std::max(0, width - static_cast<int>(text.size()));
    if (right)
        out.append(static_cast<std::size_t>(gap), ' ');
    out.append(text);
    if (!right)
        out.append(static_cast<std::size_t>(gap), ' ');
}

// The largest 64-bit value has 20 digits, so the 24 bytes hold any value with its terminating
// null.
void append_number(std::string& out, uint64_t value, int width) {
    char text[24];
    int length = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    append_padded(out, std::string_view(text, static_cast<std::size_t>(length)), width, true);
}

// A month's abbreviation as the listing program shows it, and its width
// in display columns.
struct MonthName {
    std::string text;
    int columns = 0;
};

// In a locale of one byte a character, each byte is a column.
MonthName cut_unibyte_month(const char* name) {
    std::size_t length = std::min(std::strlen(name), static_cast<std::size_t>(widest_month));
    return MonthName{std::string(name, length), static_cast<int>(length)};
}

// Decoded in the locale and cut to widest_month columns. When one of its
// characters has no display width at all, every character the locale
// cannot print is shown as the replacement character, as any other left
// without a width is. False for a name that cannot be decoded, or encoded
// again: then no month is padded.
bool cut_month(const char* name, MonthName& month) {
    // MB_CUR_MAX follows the current locale, so the month names must be cut under the same locale
    // that the dates are later formatted in.
    if (MB_CUR_MAX == 1) {
        month = cut_unibyte_month(name);
        return true;
    }
    std::vector<wchar_t> wides;
    std::mbstate_t state{};
    const char* end = name + std::strlen(name);
    for (const char* at = name; at < end;) {
        wchar_t wide;
        // Both error results give up on the whole name: -1 for bytes that form no character, -2
        // for a character cut short by the end of the name.
        std::size_t bytes = std::mbrtowc(&wide, at, static_cast<std::size_t>(end - at), &state);
        if (bytes == static_cast<std::size_t>(-1) || bytes == static_cast<std::size_t>(-2))
            return false;
        wides.push_back(wide);
        // A length of 0 stands for a null character; stepping one byte keeps the loop moving.
        at += bytes == 0 ? 1 : bytes;
    }
    // Looked for over the whole name before anything is cut, so a character beyond the twelfth
    // column can still change how the earlier ones are shown.
    const bool unprintable =
        std::any_of(wides.begin(), wides.end(), [](wchar_t wide) { return wcwidth(wide) < 0; });
    constexpr wchar_t replacement = 0xfffd;
    month = MonthName{};
    // The same state object served for decoding; encoding has to begin from the initial state.
    state = std::mbstate_t{};
    for (wchar_t wide : wides) {
        if (unprintable && !std::iswprint(static_cast<wint_t>(wide)))
            wide = replacement;
        int width = wcwidth(wide);
        if (width < 0) {
            wide = replacement;
            width = 1;
        }
        // Tested before the character is added, so a wide character is never split: with 11
        // columns taken, one of 2 columns would make 13 and is left out, and the name stays at 11.
        if (month.columns + width > widest_month)
            break;
        char bytes[MB_LEN_MAX];
        std::size_t length = std::wcrtomb(bytes, wide, &state);
        // Also reached when the locale's encoding has no replacement character; the caller then
        // leaves all twelve months unpadded.
        if (length == static_cast<std::size_t>(-1))
            return false;
        month.text.append(bytes, length);
        month.columns += width;
    }
    return true;
}

// Padded to width columns; a name that starts with a digit is aligned to
// the right.
std::string aligned_month(const MonthName& month, int width) {
    // The gap is taken from display columns, not bytes, since a multibyte name has more bytes than
    // columns. With a width of 4, a numbered month of 3 columns gets one blank in front, so that
    // its last digit lines up with that of a two-digit month.
    std::string pad(static_cast<std::size_t>(std::max(0, width - month.columns)), ' ');
    return std::isdigit(static_cast<unsigned char>(month.text[0])) ? pad + month.text
                                                                   : month.text + pad;
}

// The form with its "%b" replaced by each month's padded name, so that the
// dates of every month take the same width.
void set_date_forms(std::string (&forms)[12], const char* form, const std::string (&months)[12],
                    bool aligned) {
    // With "Jan" the recent form becomes "Jan %e %H:%M", leaving strftime only the day and time to
    // fill in. When the names are not aligned the form keeps its "%b" and strftime writes the
    // month itself.
    const char* b = std::strstr(form, "%b");
    for (int month = 0; month < 12; ++month) {
        if (!aligned || b == nullptr)
            forms[month] = form;
        else
            forms[month] = std::string(form, b) + months[month] + std::string(b + 2);
    }
}

// Padding is all or nothing: the first name that fails clears aligned, which ends both loops and
// leaves the plain forms for every month. The width is known only after all twelve names are cut,
// hence the separate loop that pads them.
void start_dates(LongFormat& format) {
    MonthName names[12];
    bool aligned = true;
    int width = 0;
    for (int month = 0; aligned && month < 12; ++month) {
        // Counting up from ABMON_1 relies on the twelve month constants being consecutive.
        const char* name = nl_langinfo(static_cast<nl_item>(ABMON_1 + month));
        // A '%' in a name would be taken by strftime as the start of a conversion once the name is
        // part of the format, so such a name rules out padding.
        aligned = std::strchr(name, '%') == nullptr && cut_month(name, names[month]);
        width = std::max(width, names[month].columns);
    }
    std::string months[12];
    for (int month = 0; aligned && month < 12; ++month)
        months[month] = aligned_month(names[month], width);
    set_date_forms(format.recent_date, recent_form, months, aligned);
    set_date_forms(format.old_date, old_form, months, aligned);
    // A date that cannot be shown takes the width of the epoch in the older form.
    time_t epoch = 0;
    struct tm tm;
    format.unknown_date_width = 0;
    // The month is taken from tm rather than assumed to be January: in a zone west of Greenwich
    // the epoch falls on 31 December 1969. With three-column months the width comes to 12.
    if (localtime_r(&epoch, &tm) != nullptr) {
        char text[256];
        std::size_t length =
            std::strftime(text, sizeof text, format.old_date[tm.tm_mon].c_str(), &tm);
        format.unknown_date_width = text_columns(std::string_view(text, length));
    }
}

// Falls back to the number, with known false, both when the lookup fails and when no entry has
// that uid. The name is copied into the result because the entry's strings lie in the local
// buffer.
std::string user_name(uint32_t uid, bool& known) {
    std::vector<char> buffer(1024);
    struct passwd entry, *found = nullptr;
    int error;
    // ERANGE means that the buffer was too small for the entry, so it is doubled (1024, 2048, ...)
    // and the lookup repeated. Any other result ends the loop.
    while ((error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    known = error == 0 && found != nullptr;
    return known ? std::string(found->pw_name) : std::to_string(uid);
}

// Works as user_name does. Here the growing buffer matters more, since a group's entry also
// carries its list of members.
std::string group_name(uint32_t gid, bool& known) {
    std::vector<char> buffer(1024);
    struct group entry, *found = nullptr;
    int error;
    while ((error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    known = error == 0 && found != nullptr;
    return known ? std::string(found->gr_name) : std::to_string(gid);
}

// Failed lookups are kept too, so an unknown uid is asked for once only. The returned reference
// stays valid while more owners are added, as an unordered_map does not move its elements when it
// grows.
const LongFormat::Name& owner_of(LongFormat& format, uint32_t uid) {
    auto found = format.owners.find(uid);
    if (found != format.owners.end())
        return found->second;
    bool known;
    std::string name = user_name(uid, known);
    // A name may hold multibyte characters and is measured in columns; a number is plain digits,
    // for which the byte count is the width.
    int width = known ? text_columns(name) : static_cast<int>(name.size());
    return format.owners.emplace(uid, LongFormat::Name{name, width, known}).first->second;
}

// Kept apart from the owners, since the same number can name a user and an unrelated group.
const LongFormat::Name& group_of(LongFormat& format, uint32_t gid) {
    auto found = format.groups.find(gid);
    if (found != format.groups.end())
        return found->second;
    bool known;
    std::string name = group_name(gid, known);
    int width = known ? text_columns(name) : static_cast<int>(name.size());
    return format.groups.emplace(gid, LongFormat::Name{name, width, known}).first->second;
}

// A name is left-aligned, a number (no name known) right-aligned; at least
// one blank follows.
void append_id(std::string& out, const LongFormat::Name& name, int width) {
    // The blanks are counted from the stored display width; append_padded would count bytes and
    // pad a name with accented letters too little.
    if (name.known) {
        out += name.text;
        out.append(static_cast<std::size_t>(std::max(0, width - name.width)), ' ');
    } else {
        append_padded(out, name.text, width, true);
    }
    out += ' ';
}

// Masking with S_IFMT drops the permission bits, so mode 0100644 compares as S_IFREG and gives
// '-'.
char type_letter(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return '-';
    case S_IFDIR:
        return 'd';
    case S_IFBLK:
        return 'b';
    case S_IFCHR:
        return 'c';
    case S_IFLNK:
        return 'l';
    case S_IFIFO:
        return 'p';
    case S_IFSOCK:
        return 's';
    default:
        return '?';
    }
}

void append_mode(std::string& out, const FileStatus& file, const ListingColumns& columns) {
    // Without a status only the type letter is known. The nine permission places become '?', with
    // a tenth when the listing has a marker column, so that the next field still lines up.
    if (!(file.marks & status_read)) {
        out += file.type_letter;
        out.append(columns.markers ? 10 : 9, '?');
        return;
    }
    unsigned m = file.mode;
    char text[11];
    text[0] = type_letter(m);
    text[1] = m & S_IRUSR ? 'r' : '-';
    text[2] = m & S_IWUSR ? 'w' : '-';
    // The execute place shows two bits at once: lower case when the file is also executable, upper
    // case when it is not. Mode 04755 starts "rws" and 04644 starts "rwS"; the group place works
    // alike, and the sticky bit uses 't' and 'T'.
    text[3] = m & S_ISUID ? (m & S_IXUSR ? 's' : 'S') : (m & S_IXUSR ? 'x' : '-');
    text[4] = m & S_IRGRP ? 'r' : '-';
    text[5] = m & S_IWGRP ? 'w' : '-';
    text[6] = m & S_ISGID ? (m & S_IXGRP ? 's' : 'S') : (m & S_IXGRP ? 'x' : '-');
    text[7] = m & S_IROTH ? 'r' : '-';
    text[8] = m & S_IWOTH ? 'w' : '-';
    text[9] = m & S_ISVTX ? (m & S_IXOTH ? 't' : 'T') : (m & S_IXOTH ? 'x' : '-');
    out.append(text, 10);
    // One place serves both marks and an ACL wins over a context. A file with neither gets a blank
    // only if some file of the listing has a mark, which widen_numbers records in columns.markers.
    if (file.marks & has_acl)
        out += '+';
    else if (file.marks & has_context)
        out += '.';
    else if (columns.markers)
        out += ' ';
}

struct DeviceWidths {
    int major, minor, size;
};

// For a device, size holds the major number in its upper 32 bits and the minor in its lower 32.
// The whole field needs both widths plus 2 for ", ". The results are never narrower than the
// columns given.
DeviceWidths device_widths(const FileStatus& file, const ListingColumns& columns) {
    DeviceWidths w;
    w.major = std::max<int>(columns.major, digits(file.size >> 32));
    w.minor = std::max<int>(columns.minor, digits(file.size & 0xffffffffu));
    w.size = std::max<int>(columns.size, w.major + 2 + w.minor);
    return w;
}

void append_size(std::string& out, const FileStatus& file, const ListingColumns& columns) {
    if (!(file.marks & status_read)) {
        append_padded(out, "?", columns.size, true);
    } else if (is_device(file)) {
        DeviceWidths w = device_widths(file, columns);
        // Spare width goes in front of the major number, so the commas stay aligned. For device 8,
        // 1 in a size column of 6 with major and minor columns of 1, the major is padded to 1 + (6
        // - 4) = 3, giving "  8, 1".
        append_number(out, file.size >> 32,
                      w.major + std::max(0, w.size - (w.major + 2 + w.minor)));
        out += ", ";
        append_number(out, file.size & 0xffffffffu, w.minor);
    } else {
        append_number(out, file.size, columns.size);
    }
    out += ' ';
}

// A date falls back in steps: the month's format, then the plain seconds when the calendar
// functions fail, then "?" when the status was not read. The last two are padded to the width
// start_dates measured.
void append_date(std::string& out, const FileStatus& file, LongFormat& format) {
    if (file.marks & status_read) {
        timespec when{static_cast<time_t>(file.time_sec), static_cast<long>(file.time_nsec)};
        bool recent = file.marks & recently_dated;
        struct tm tm;
        if (localtime_r(&when.tv_sec, &tm) != nullptr) {
            // The local month picks the format, because each one has its own month name already
            // written into it.
            const std::string& form = (recent ? format.recent_date : format.old_date)[tm.tm_mon];
            char text[256];
            text[0] = '\0';
            std::size_t length = std::strftime(text, sizeof text, form.c_str(), &tm);
            // strftime returns 0 both for an empty result and for text that does not fit. A first
            // byte that is still null is taken as the empty result and accepted; otherwise the
            // seconds are shown.
            if (length > 0 || text[0] == '\0') {
                out.append(text, length);
                out += ' ';
                return;
            }
        }
        // Beyond what the calendar functions take: the seconds themselves.
        char seconds[24];
        int length =
            std::snprintf(seconds, sizeof seconds, "%lld", static_cast<long long>(file.time_sec));
        append_padded(out, std::string_view(seconds, static_cast<std::size_t>(length)),
                      format.unknown_date_width, true);
    } else {
        append_padded(out, "?", format.unknown_date_width, true);
    }
    out += ' ';
}

// Always three digits, so a digit that follows in the name cannot be read as part of the escape.
// Byte 0xC3 gives 3, 0 and 3, written \303.
void append_octal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// The characters written as themselves whatever the locale: they cannot
// start a multibyte sequence.
bool plain_ascii(unsigned char c) {
    // The blank (0x20) and the backslash are left out because append_escaped has to put a
    // backslash before them.
    return c >= 0x21 && c <= 0x7e && c != '\\';
}

} // namespace

int text_columns(std::string_view text) {
    int columns = 0;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        auto c = static_cast<unsigned char>(text[at]);
        // Printable ASCII is counted without a call to the decoder, which covers most ordinary
        // names.
        if (c < 0x80 && c >= 0x20 && c != 0x7f) {
            ++columns;
            ++at;
            continue;
        }
        wchar_t wide;
        std::size_t bytes = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        if (bytes == static_cast<std::size_t>(-1) || bytes == static_cast<std::size_t>(-2)) {
            ++columns; // an undecodable byte is taken as one column
            ++at;
            // The state is unspecified after a decoding error, so it is reset before the next byte
            // is tried as the start of a character.
            state = std::mbstate_t{};
            continue;
        }
        if (bytes == 0)
            bytes = 1;
        int w = wcwidth(wide);
        // wcwidth gives -1 for what cannot be printed: a control character then counts as no
        // column and anything else as one.
        columns += w >= 0 ? w : (std::iswcntrl(static_cast<wint_t>(wide)) ? 0 : 1);
        at += bytes;
    }
    return columns;
}

void append_escaped(std::string& out, std::string_view name) {
    const bool unibyte = MB_CUR_MAX == 1;
    std::size_t i = 0;
    while (i < name.size()) {
        auto c = static_cast<unsigned char>(name[i]);
        if (plain_ascii(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
        case ' ':
            escape = "\\ ";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\a':
            escape = "\\a";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\v':
            escape = "\\v";
            break;
        default:
            break;
        }
        if (escape != nullptr) {
            out += escape;
            ++i;
            continue;
        }
        // With one byte a character there is nothing to decode, so isprint decides for the byte
        // alone.
        if (unibyte) {
            if (std::isprint(c))
                out += static_cast<char>(c);
            else
                append_octal(out, c);
            ++i;
            continue;
        }
        // One character of the locale's encoding: shown as it is when the
        // locale can print it, else each of its bytes in octal; a byte that
        // starts no character is escaped alone, an unfinished character at
        // the end as all its bytes.
        std::mbstate_t state{};
        wchar_t wide;
        std::size_t bytes = std::mbrtowc(&wide, name.data() + i, name.size() - i, &state);
        // A null character is reported as length 0; it is written as \000 and stepped over like a
        // byte that cannot be decoded.
        if (bytes == static_cast<std::size_t>(-1) || bytes == 0) {
            append_octal(out, c);
            ++i;
        } else if (bytes == static_cast<std::size_t>(-2)) {
            for (; i < name.size(); ++i)
                append_octal(out, static_cast<unsigned char>(name[i]));
        } else if (std::iswprint(static_cast<wint_t>(wide))) {
            out.append(name.data() + i, bytes);
            i += bytes;
        } else {
            for (std::size_t end = i + bytes; i < end; ++i)
                append_octal(out, static_cast<unsigned char>(name[i]));
        }
    }
}

void start_long_format(LongFormat& format) {
    // Has to come before start_dates, since localtime_r is not required to read the zone from the
    // environment by itself. Names already held in format are kept.
    tzset(); // the zone as the environment names it now
    start_dates(format);
    clock_gettime(CLOCK_REALTIME, &format.now);
}

namespace {

// A column only ever grows, and stops at 32767, the most its 16 bits hold; a longer field then
// overruns its column.
void widen(int16_t& column, int width) {
    column = static_cast<int16_t>(std::max<int>(column, std::min(width, INT16_MAX + 0)));
}

} // namespace

void mark_recent(FileStatus& file, timespec& now) {
    if (!(file.marks & status_read))
        return;
    timespec when{static_cast<time_t>(file.time_sec), static_cast<long>(file.time_nsec)};
    // A file from the future may only be newer than the clock read at the start.
    if (later(when, now))
        clock_gettime(CLOCK_REALTIME, &now);
    // Half a year is 15778476 seconds, about 182.6 days. Both comparisons are strict, so a date
    // exactly that old, or equal to now, is not marked.
    timespec six_months_ago{now.tv_sec - six_months, now.tv_nsec};
    if (later(when, six_months_ago) && later(now, when))
        file.marks |= recently_dated;
}

void widen_numbers(ListingColumns& columns, const FileStatus& file) {
    // Done before the status test, so a mark on a file whose status was not read still opens the
    // marker column.
    if (file.marks & (has_acl | has_context))
        columns.markers = true;
    if (!(file.marks & status_read))
        return;
    widen(columns.links, digits(file.links));
    if (is_device(file)) {
        // The widths build on the columns so far, and size grows to fit the widest major beside
        // the widest minor. Devices 8, 100 and 253, 1 need 6 columns each, but together they ask
        // for 3 + 2 + 3 = 8.
        DeviceWidths w = device_widths(file, columns);
        widen(columns.major, w.major);
        widen(columns.minor, w.minor);
        widen(columns.size, w.size);
    } else {
        widen(columns.size, digits(file.size));
    }
}

// Takes the larger of each pair, so groups of files can be measured apart and merged in any order.
void widen_to_columns(ListingColumns& columns, const ListingColumns& other) {
    columns.markers = columns.markers || other.markers;
    widen(columns.links, other.links);
    widen(columns.owner, other.owner);
    widen(columns.group, other.group);
    widen(columns.major, other.major);
    widen(columns.minor, other.minor);
    widen(columns.size, other.size);
}

// The first call for a uid does the lookup; append_long_line later finds the name already held.
void widen_owner(ListingColumns& columns, uint32_t uid, LongFormat& format) {
    widen(columns.owner, owner_of(format, uid).width);
}

void widen_group(ListingColumns& columns, uint32_t gid, LongFormat& format) {
    widen(columns.group, group_of(format, gid).width);
}

void widen_columns(ListingColumns& columns, const FileStatus& file, LongFormat& format) {
    widen_numbers(columns, file);
    // The uid and gid mean nothing without a status, so no name is looked up for them.
    if (!(file.marks & status_read))
        return;
    widen_owner(columns, file.uid, format);
    widen_group(columns, file.gid, format);
}

std::size_t append_long_line(std::string& out, const FileStatus& file, std::string_view name,
                             std::string_view link_target, const ListingColumns& columns,
                             LongFormat& format) {
    bool known = file.marks & status_read;
    append_mode(out, file, columns);
    out += ' ';
    if (known)
        append_number(out, file.links, columns.links);
    else
        append_padded(out, "?", columns.links, true);
    out += ' ';
    // Marked as known so that append_id aligns the "?" to the left, as it does a name.
    static const LongFormat::Name unknown{"?", 1, true};
    append_id(out, known ? owner_of(format, file.uid) : unknown, columns.owner);
    append_id(out, known ? group_of(format, file.gid) : unknown, columns.group);
    append_size(out, file, columns);
    append_date(out, file, format);
    // Counted from the beginning of out, which may already hold earlier lines, and not from the
    // start of this line.
    std::size_t name_start = out.size();
    append_escaped(out, name);
    // A link whose target is empty shows its name alone, without the arrow.
    if (is_symbolic_link(file) && !link_target.empty()) {
        out += " -> ";
        append_escaped(out, link_target);
    }
    return name_start;
}
