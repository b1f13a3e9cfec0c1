/*
 * Builds the screen that folva should show and checks a Session against it. ls_lines supplies the
 * raw lines, ViewModel holds them with the scroll state, and listing() turns the visible ones into
 * rows through shown_line, or shifted_line for a long current line; shows() then compares text,
 * reverse video and cursor. In ViewModel, first and last are inclusive indices into lines, and row
 * is kept equal to current - first, so a change to one of them has to be matched in the others.
 * Column widths are measured only when a whole listing is taken in, and lines that arrive singly
 * are laid out in those widths.
 */
#include "folva_screen.h"

#include <locale.h>
#include <sys/stat.h>
#include <wchar.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "steps.h"

namespace e2e {
namespace {

// Forward means towards the end of the listing. The window moves keep one line of the old screen
// in view, while the half moves scroll by half the listing rows and leave the current line alone
// unless it would go off screen.
enum class Move {
    down,
    up,
    forward_window,
    backward_window,
    forward_half,
    backward_half,
    first,
    last
};

// Built on the first call and shared afterwards. The transparent comparator std::less<> lets key()
// look up a string_view without making a std::string of it.
const std::map<std::string, Move, std::less<>>& moves() {
    static const std::map<std::string, Move, std::less<>> table = {
        {"\r", Move::down},
        {"\x0e", Move::down}, // Ctrl-N
        {" ", Move::down},
        {"j", Move::down},
        {"n", Move::down},
        {"\033OB", Move::down}, // the entry's down arrow
        {"\x10", Move::up},     // Ctrl-P
        {"\x19", Move::up},     // Ctrl-Y
        {"k", Move::up},
        {"p", Move::up},
        {"\033OA", Move::up},
        {"\x06", Move::forward_window}, // Ctrl-F
        {"\x16", Move::forward_window}, // Ctrl-V
        {"\033[6~", Move::forward_window},
        {"\x02", Move::backward_window}, // Ctrl-B
        {"\x1a", Move::backward_window}, // Ctrl-Z
        {"b", Move::backward_window},
        {"\033v", Move::backward_window},
        {"\033V", Move::backward_window},
        {"\033[5~", Move::backward_window},
        {"\x04", Move::forward_half},  // Ctrl-D
        {"\x15", Move::backward_half}, // Ctrl-U
        {"<", Move::first},
        {"\033<", Move::first},
        {"\033OH", Move::first},
        {">", Move::last},
        {"\033>", Move::last},
        {"\033OF", Move::last},
    };
    return table;
}

} // namespace

std::vector<std::string> ls_lines(const std::string& flags, const std::string& dir, bool utf8) {
    // -b makes ls escape blanks and unprintable characters, which name_column and unescaped depend
    // on, and "--" keeps a directory name that starts with '-' from being taken as an option.
    // Error text is discarded, so an ls that prints nothing gives an empty result instead of an
    // exception.
    const std::string command =
        in_folva_environment("ls " + flags + " -b -- " + sh_quoted(dir) + " 2>/dev/null", utf8);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("popen: " + command);
    std::vector<std::string> lines;
    std::string line;
    // An int, so that EOF stays distinct from a byte of value 0xff.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    pclose(pipe);
    if (!lines.empty())
        lines.erase(lines.begin()); // "total N"
    return lines;
}

std::string absolute(const std::string& path) {
    // realpath requires a buffer of at least PATH_MAX bytes. It resolves existing paths only, so a
    // missing one ends in the exception below.
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr)
        throw std::runtime_error("realpath: " + path);
    return buffer;
}

// Returns a byte offset, not a display column; callers pass the text before it to cols_of when
// they need columns. Blanks inside a name are escaped, so a name that itself contains an arrow
// does not match " -> ".
int name_column(const std::string& line) {
    std::size_t end = line.find(" -> ");
    if (end == std::string::npos)
        end = line.size();
    // Names are listed escaped: a blank after an odd number of backslashes
    // belongs to the name.
    auto escaped = [&](std::size_t at) {
        std::size_t backslashes = 0;
        while (at > backslashes && line[at - backslashes - 1] == '\\')
            ++backslashes;
        return backslashes % 2 == 1;
    };
    std::size_t i = end;
    while (i > 0 && (!std::isspace(static_cast<unsigned char>(line[i - 1])) || escaped(i - 1)))
        --i;
    return static_cast<int>(i);
}

std::string unescaped(const std::string& listed) {
    static const std::map<char, char> named = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                               {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    std::string name;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (listed[i] != '\\' || i + 1 == listed.size()) {
            name += listed[i];
        } else if (listed[i + 1] >= '0' && listed[i + 1] <= '7') {
            // An octal escape has three digits: "\303" gives 195, one byte of the name. Skipping 3
            // here and 1 in the loop header passes all four characters. Bytes of a UTF-8 sequence
            // come out one at a time and join up again in name.
            name += static_cast<char>(std::stoi(listed.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            ++i;
            auto it = named.find(listed[i]);
            name += it == named.end() ? listed[i] : it->second;
        }
    }
    return name;
}

namespace {

// One character as a terminal cell shows it: unprintable ones and bytes that
// are not UTF-8 as '?', combining marks with the character before them.
struct Glyph {
    std::string text;
    int width;
    std::size_t bytes; // of the line, for all it shows
};

// Splits text into display cells, the common base for measuring, cutting and shifting lines. The
// UTF-8 locale is set for the calling thread only and put back before returning, so results do not
// depend on the locale the test runs in.
std::vector<Glyph> glyphs(const std::string& text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    const locale_t before = uselocale(utf8);
    std::vector<Glyph> out;
    for (std::size_t at = 0; at < text.size();) {
        wchar_t c;
        // A fresh state for each character, so that a broken sequence cannot affect how the next
        // one is decoded.
        std::mbstate_t state{};
        std::size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        // mbrtowc reports invalid and incomplete sequences as (size_t)-1 and (size_t)-2, both
        // larger than what is left of the text, and a NUL byte as 0. In each case a single byte is
        // used up, so the loop always advances and can pick up again at the next valid character.
        if (n == 0 || n > text.size() - at) {
            out.push_back({"?", 1, 1});
            ++at;
            continue;
        }
        int width = wcwidth(c);
        if (width < 0 || !std::iswprint(static_cast<wint_t>(c))) {
            out.push_back({"?", 1, n});
        } else if (width == 0 && !out.empty()) {
            // The mark adds bytes but no width, so byte offsets summed from glyphs still step over
            // it. A mark with nothing before it yields no glyph.
            out.back().text += text.substr(at, n);
            out.back().bytes += n;
        } else if (width > 0) {
            out.push_back({text.substr(at, n), width, n});
        }
        at += n;
    }
    uselocale(before);
    return out;
}

int cols_of(const std::string& text) {
    int width = 0;
    for (const Glyph& g : glyphs(text))
        width += g.width;
    return width;
}

std::string shown(const std::string& text) {
    std::string out;
    for (const Glyph& g : glyphs(text))
        out += g.text;
    return out;
}

// The shown start of text in at most cols columns, padded to cols.
std::string padded_start(const std::string& text, int cols) {
    std::string out;
    int width = 0;
    for (const Glyph& g : glyphs(text)) {
        // A double-width character that would straddle the limit is left out whole, and the
        // padding fills its first column. With cols 4 and widths 1, 2, 2 the first two are kept
        // and one blank follows. cols must not be negative.
        if (width + g.width > cols)
            break;
        out += g.text;
        width += g.width;
    }
    return out + std::string(cols - width, ' ');
}

// The result is exactly cols columns wide, the '!' included, so cols must be at least 1.
std::string cut(const std::string& text, int cols) {
    return padded_start(text, cols - 1) + "!";
}

} // namespace

std::string shown_line(const std::string& line, int cols) {
    if (cols_of(line) <= cols)
        return shown(line);
    const int name = name_column(line);
    // At least one column of the name is visible before the '!', so a plain cut is enough.
    if (cols_of(line.substr(0, name)) < cols - 1)
        return cut(line, cols);
    // The name would start out of view: the mode field, '!', and the end of
    // the line from the first field that leaves it all in view.
    std::vector<int> fields;
    // Collects the byte offsets at which the fields after the mode start. The name's own offset
    // goes last, so fields is never empty and fields[0] marks the end of the mode field and its
    // blank.
    for (int i = 1; i < name; ++i)
        if (line[i - 1] == ' ' && line[i] != ' ')
            fields.push_back(i);
    fields.push_back(name);
    const int head = fields[0];
    // Columns left for the tail once the mode field and the '!' have their place. With cols 40 and
    // a mode field of 11 columns, blank included, that is 28.
    const int room = cols - 1 - cols_of(line.substr(0, head));
    if (room < 1)
        return cut(line, cols);
    // Going from left to right finds the longest tail that fits. For a tail of 20 in 40 columns,
    // the start gets 19, then '!' and the 20. Since tail is at most room, the start never gets
    // fewer columns than the mode field needs.
    for (int f : fields) {
        const int tail = cols_of(line.substr(f));
        if (tail <= room)
            return padded_start(line, cols - 1 - tail) + "!" + shown(line.substr(f));
    }
    // Even the name alone is too long, so it is cut as well and the row carries two '!': 11 + 1 +
    // 28 columns in the example above.
    return shown(line.substr(0, head)) + "!" +
           cut(line.substr(name), cols - 1 - cols_of(line.substr(0, head)));
}

namespace {

// Where the shifted current line starts, and whether it starts at a link's
// name because the link's target is too long.
std::size_t shift_start(const std::string& line, int cols, bool& at_name) {
    // The number of columns to drop on the left so that cols - 1 remain. A line of 90 on a screen
    // of 80 loses 11 and shows 79; a double-width character at the edge may take one more with it.
    const int over = cols_of(line) - (cols - 1);
    std::size_t start = 0;
    int skipped = 0;
    for (const Glyph& g : glyphs(line)) {
        if (skipped >= over)
            break;
        skipped += g.width;
        // Counts bytes while skipped counts columns, because the callers use the result with
        // substr.
        start += g.bytes;
    }
    const std::size_t name = name_column(line);
    // The shift would hide the beginning of a link's name, so the line starts at the name instead
    // and its target is cut. For other files the shift stands, even into the name.
    at_name = start > name && line.find(" -> ", name) != std::string::npos;
    return at_name ? name : start;
}

} // namespace

std::string shifted_line(const std::string& line, int cols) {
    bool at_name = false;
    const std::size_t start = shift_start(line, cols, at_name);
    if (at_name)
        return cut(line.substr(start), cols);
    return shown(line.substr(start));
}

int shifted_cursor_col(const std::string& line, int cols) {
    bool at_name = false;
    const std::size_t start = shift_start(line, cols, at_name);
    const std::size_t name = name_column(line);
    // The cursor stands on the first character of the name, or in column 0 when the row starts at
    // or inside the name. If 11 columns are dropped and the name began in column 70, the cursor is
    // in column 59.
    return at_name || start > name ? 0 : cols_of(line.substr(start, name - start));
}

std::string title_line(const std::string& dir, int cols) {
    const std::string prefix = "----- Folva: ";
    const int p = static_cast<int>(prefix.size());
    // No room for any of the directory: the prefix is shown whole only when it fits exactly.
    if (p >= cols)
        return p == cols ? prefix : prefix.substr(0, cols - 1) + "!";
    std::string line = prefix;
    const std::vector<Glyph> name = glyphs(dir);
    int width = 0;
    for (const Glyph& g : name)
        width += g.width;
    if (p + width <= cols - 1) {
        for (const Glyph& g : name)
            line += g.text;
        // The prefix takes 13 columns. With cols 30, a name of 10 is followed by a blank and 6
        // dashes, and a name of 16 by the blank alone.
        return p + width < cols - 1 ? line + " " + std::string(cols - p - width - 1, '-')
                                    : line + " ";
    }
    // Too long: '!' and as much of the end as leaves the last column blank.
    line += "!";
    // Leaves out the prefix, the '!' and the blank last column: 15 for cols 30. At cols 14 it is
    // -1, so the loop drops the entire name and the row ends in '!'.
    const int room = cols - 2 - p;
    std::size_t from = 0;
    for (; from < name.size() && width > room; ++from)
        width -= name[from].width;
    for (std::size_t i = from; i < name.size(); ++i)
        line += name[i].text;
    // A double-width character dropped from the front can leave the name one column short of room;
    // the padding makes up for that too.
    return line + std::string(std::max(0, cols - p - 1 - width), ' ');
}

namespace {

// A long listing line (C locale) taken apart: the fields before the date,
// the date (12 characters) and the name with what follows it.
struct LineParts {
    std::string mode, links, owner, group, size, major, minor, rest;
    bool device = false;
};

// Gives nothing for a line that has too few fields, which columns_of then skips and in_columns
// returns unchanged.
std::optional<LineParts> parts_of(const std::string& line) {
    LineParts p;
    std::size_t at = 0;
    auto word = [&](std::string& into) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        std::size_t start = at;
        while (at < line.size() && line[at] != ' ')
            ++at;
        into = line.substr(start, at - start);
        return !into.empty();
    };
    if (!word(p.mode) || !word(p.links) || !word(p.owner) || !word(p.group) || !word(p.size))
        return std::nullopt;
    // A device has "major, minor" where other files have a size. For "1, 3" the word read as size
    // is "1,", so major becomes "1" and the next word, "3", is the minor number.
    if (p.size.back() == ',') {
        p.device = true;
        p.major = p.size.substr(0, p.size.size() - 1);
        if (!word(p.minor))
            return std::nullopt;
    }
    if (at >= line.size())
        return std::nullopt;
    // Only the single separating blank is dropped, as in_columns puts one back. The remainder is
    // kept byte for byte, including double blanks inside the date.
    p.rest = line.substr(at + 1); // the date, a blank and the name
    return p;
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Text wider than the column is not shortened: the gap becomes empty and the line grows.
std::string padded(const std::string& text, int width, bool right) {
    std::string gap(static_cast<std::size_t>(std::max(0, width - int(text.size()))), ' ');
    return right ? gap + text : text + gap;
}

} // namespace

Columns columns_of(const std::vector<std::string>& lines) {
    Columns c;
    for (const std::string& line : lines) {
        std::optional<LineParts> p = parts_of(line);
        if (!p)
            continue;
        // A mode field has 10 characters, and an eleventh is the mark.
        c.markers = c.markers || p->mode.size() > 10;
        c.links = std::max(c.links, int(p->links.size()));
        c.owner = std::max(c.owner, int(p->owner.size()));
        c.group = std::max(c.group, int(p->group.size()));
        if (p->device) {
            c.major = std::max(c.major, int(p->major.size()));
            c.minor = std::max(c.minor, int(p->minor.size()));
            // The 2 stands for the comma and the blank between the two numbers.
            c.size = std::max(c.size, int(p->major.size() + 2 + p->minor.size()));
        } else {
            c.size = std::max(c.size, int(p->size.size()));
        }
    }
    return c;
}

std::string in_columns(const std::string& line, const Columns& c) {
    std::optional<LineParts> p = parts_of(line);
    if (!p)
        return line;
    // Once a listing has a mark, modes without one get a blank in its place so that the following
    // fields line up.
    std::string mode = c.markers && p->mode.size() == 10 ? p->mode + " " : p->mode;
    std::string out = mode + " " + padded(p->links, c.links, true) + " ";
    // Names are aligned to the left, numbers (no name known) to the right.
    out += padded(p->owner, c.owner, all_digits(p->owner)) + " ";
    out += padded(p->group, c.group, all_digits(p->group)) + " ";
    if (p->device) {
        int major = std::max(c.major, int(p->major.size()));
        int minor = std::max(c.minor, int(p->minor.size()));
        int size = std::max(c.size, major + 2 + minor);
        // Slack goes to the left of the major number, so the commas stay aligned. With a size
        // column of 7 and one digit each for major and minor, 4 characters are needed and major is
        // padded to 4.
        out += padded(p->major, major + std::max(0, size - (major + 2 + minor)), true) + ", " +
               padded(p->minor, minor, true);
    } else {
        out += padded(p->size, c.size, true);
    }
    return out + " " + p->rest;
}

// columns is measured from the member lines, which is declared before it and therefore already
// holds the moved vector.
ViewModel::ViewModel(std::vector<std::string> l, int r, int c)
    : lines(std::move(l)), columns(columns_of(lines)), rows(r), cols(c) {
    // An empty listing leaves last at -1, so listing() gives blank rows only.
    last = std::min(listing_rows(), int(lines.size())) - 1;
}

void ViewModel::resize(int r, int c) {
    rows = r;
    cols = c;
    // The current line would fall below the smaller window, so the window scrolls down by the
    // excess. Going from 24 to 12 rows with row 15 leaves 10 listing rows: first grows by 6 and
    // row becomes 9.
    if (row > listing_rows() - 1) {
        first += row - (listing_rows() - 1);
        row = listing_rows() - 1;
    }
    last = std::min(first + listing_rows(), int(lines.size())) - 1;
}

void ViewModel::key(std::string_view k) {
    auto found = moves().find(k);
    if (found == moves().end())
        return;
    const int n = static_cast<int>(lines.size());
    const int w = listing_rows();
    const int h = w / 2;
    switch (found->second) {
    case Move::down:
        if (current == n - 1)
            return;
        ++current;
        // Above the lowest row only the cursor moves; on it the window slides by one line.
        if (row < w - 1) {
            ++row;
        } else {
            ++first;
            ++last;
        }
        return;
    case Move::up:
        if (current == 0)
            return;
        --current;
        if (row > 0) {
            --row;
        } else {
            // A full window slides, but one that ends short of the lowest row gains a line at the
            // top and keeps its last line.
            if (last - first + 1 == w)
                --last;
            --first;
        }
        return;
    case Move::forward_window:
        if (last == n - 1)
            return;
        // The lowest line becomes the top and current one. With 25 lines and 10 rows, the windows
        // are 0-9, 9-18 and 18-24; after that the key has no effect.
        first = current = last;
        last = std::min(first + w - 1, n - 1);
        row = 0;
        return;
    case Move::backward_window: {
        if (first == 0)
            return;
        // Near the start there may be fewer than w - 1 lines to go back, so first stops at 0.
        int k = std::min(w - 1, first);
        first -= k;
        last = std::min(first + w - 1, n - 1);
        // The current line stays current if it is still on screen, otherwise the lowest line takes
        // over.
        if (row + k < w) {
            row += k;
        } else {
            current = last;
            row = w - 1;
        }
        return;
    }
    case Move::forward_half:
        if (last == n - 1)
            return;
        first += h;
        last = std::min(last + h, n - 1);
        // The current line moves up with the text. With h 5 and row 3 it would land on row -2, so
        // the new top line becomes current.
        row -= h;
        if (row < 0) {
            row = 0;
            current = first;
        }
        return;
    case Move::backward_half: {
        if (first == 0)
            return;
        int k = std::min(h, first);
        first -= k;
        last = std::min(first + w - 1, n - 1);
        row += k;
        if (row > w - 1) {
            row = w - 1;
            current = last;
        }
        return;
    }
    case Move::first:
        if (current == 0)
            return;
        if (first != 0) {
            first = 0;
            last = std::min(w, n) - 1;
        }
        current = row = 0;
        return;
    case Move::last:
        if (current == n - 1)
            return;
        current = n - 1;
        // With the last line already on screen nothing scrolls. Otherwise the window is full and
        // more lines follow, so n exceeds w and n - w is a valid start.
        if (last == n - 1) {
            row = last - first;
        } else {
            last = n - 1;
            first = n - w;
            row = w - 1;
        }
        return;
    }
}

void ViewModel::reread(std::vector<std::string> new_lines, int j) {
    lines = std::move(new_lines);
    columns = columns_of(lines);
    const int n = static_cast<int>(lines.size());
    current = j;
    // A line that fits on the first screen is shown with the listing from its top; one further
    // down is put near the middle. With 24 rows, index 50 gets row 11 and first 39.
    if (j < listing_rows()) {
        first = 0;
        row = j;
    } else {
        row = (rows - 1) / 2;
        first = j - row;
    }
    last = std::min(first + listing_rows() - 1, n - 1);
}

void ViewModel::insert_below(std::string line) {
    const int w = listing_rows();
    // Taken before last and row change, since both decisions below depend on the window as it was.
    const bool full = last - first + 1 == w;
    lines.insert(lines.begin() + current + 1, relaid(line));
    ++current;
    if (full && row == w - 1) {
        ++first;
        ++last;
    } else {
        // In a full window the lowest line is pushed off screen, so last keeps its index; a window
        // with room grows by one.
        ++row;
        if (!full)
            ++last;
    }
}

void ViewModel::drop_current() {
    const int n = static_cast<int>(lines.size());
    const int h = listing_rows() / 2;
    // In this case and the next, current keeps its index and so refers to the line that followed
    // the dropped one.
    if (last != n - 1) {
        // The next line below the screen comes onto the lowest row.
        lines.erase(lines.begin() + current);
    } else if (current != n - 1) {
        lines.erase(lines.begin() + current);
        --last;
    } else {
        // The last line of the listing has no follower, so the line above becomes current. If that
        // line is off screen, the window has to move back first or row would end up at -1. With h
        // 5 and first, current and last all 18, first becomes 13 and row 5, then current and last
        // become 17 and row 4.
        if (current == first) {
            // Alone on the screen: half a window back first.
            int k = std::min(h, first);
            first -= k;
            row += k;
        }
        lines.erase(lines.begin() + current);
        --current;
        --last;
        --row;
    }
}

// A line exactly as wide as the screen is not long and is shown unshifted.
bool ViewModel::current_is_long() const {
    return cols_of(lines[current]) > cols;
}

// Reads lines[current], so the listing must not be empty.
int ViewModel::cursor_col() const {
    const std::string& line = lines[current];
    if (current_is_long())
        return shifted_cursor_col(line, cols);
    return std::min(cols_of(line.substr(0, name_column(line))), cols - 1);
}

// Returns exactly listing_rows() entries, blank ones past last; shows() adds the title and message
// to reach one entry per screen row.
std::vector<std::string> ViewModel::listing() const {
    std::vector<std::string> shown;
    for (int i = 0; i < listing_rows(); ++i) {
        int index = first + i;
        if (index > last)
            shown.emplace_back();
        else if (index == current && current_is_long())
            shown.push_back(trimmed(shifted_line(lines[index], cols)));
        else
            shown.push_back(trimmed(shown_line(lines[index], cols)));
    }
    return shown;
}

// Tags go by name and not by index, so they stay with their lines when others are inserted or
// dropped. An index outside the listing counts as untagged.
bool ViewModel::is_tagged(int index) const {
    return index >= 0 && index < static_cast<int>(lines.size()) &&
           tagged.count(listed_name(lines[index])) > 0;
}

namespace {

// Whether a cell of a listing row should be in reverse video: within a
// tagged line's name, on a row that shows the whole line.
bool reverse_expected(const ViewModel& view, int row, int col) {
    int index = view.first + row;
    if (index > view.last || !view.is_tagged(index))
        return false;
    const std::string& line = view.lines[index];
    int from = name_column(line);
    // Byte offsets are compared with screen columns here, which match as long as each byte of the
    // line takes one column.
    return col >= from && col < from + static_cast<int>(listed_name(line).size());
}

} // namespace

::testing::AssertionResult shows(const Session& s, const ViewModel& view, const std::string& title,
                                 const std::string& message) {
    std::ostringstream diff;
    std::vector<std::string> expected = view.listing();
    expected.push_back(trimmed(title));
    expected.push_back(message);
    for (int r = 0; r < view.rows; ++r) {
        if (s.row(r) != expected[r])
            diff << "\n  row " << r << ":\n    shown    \"" << s.row(r) << "\"\n    expected \""
                 << expected[r] << "\"";
    }
    // The title row must be reversed over its full width, padding included. As in the loop below,
    // only the first wrong column of a row is reported.
    for (int c = 0; c < view.cols; ++c) {
        if (!s.reverse_at(view.rows - 2, c)) {
            diff << "\n  title row not in reverse video at column " << c;
            break;
        }
    }
    for (int r = 0; r < view.rows; ++r) {
        if (r == view.rows - 2)
            continue;
        for (int c = 0; c < view.cols; ++c) {
            if (r < view.listing_rows() && view.is_tagged(view.first + r) &&
                static_cast<int>(view.lines[view.first + r].size()) > view.cols)
                break; // a cut tagged row: not modelled
            // The message row lies past the listing rows, so it is expected to have no reverse
            // video at all.
            if (s.reverse_at(r, c) != (r < view.listing_rows() && reverse_expected(view, r, c))) {
                diff << "\n  row " << r << (s.reverse_at(r, c) ? " in" : " not in")
                     << " reverse video at column " << c;
                break;
            }
        }
    }
    if (s.cursor_row() != view.row || s.cursor_col() != view.cursor_col())
        diff << "\n  cursor at " << s.cursor_row() << "," << s.cursor_col() << ", expected "
             << view.row << "," << view.cursor_col() << " (line " << view.current << ")";
    if (diff.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs:" << diff.str();
}

std::size_t fatal_length(std::string_view text, std::string_view message) {
    const std::string whole = "folva: " + std::string(message);
    return text.starts_with(whole) ? whole.size() : 0;
}

::testing::AssertionResult shows_fatal(const Session& s, std::string_view message) {
    // The sequence that moves the cursor to column 1 of the last row, "\x1b[24;1H" on a screen of
    // 24 rows.
    const std::string last_row = "\x1b[" + std::to_string(s.rows()) + ";1H";
    bool placed = false;
    // The same position may be addressed several times in the output, so each occurrence is tried
    // until one is directly followed by the message.
    for (std::size_t at = s.bytes().find(last_row); at != std::string::npos && !placed;
         at = s.bytes().find(last_row, at + 1))
        placed =
            fatal_length(std::string_view(s.bytes()).substr(at + last_row.size()), message) > 0;
    if (!placed)
        return ::testing::AssertionFailure() << "the message was not written at the start of the "
                                                "last row; screen:\n"
                                             << s.screen_text();
    int found = 0;
    // The message must fill its row with nothing after it, and any other text on the screen is a
    // failure. Which row it stands on is not checked here; the search through the bytes covers the
    // position.
    for (const auto& r : s.screen()) {
        if (!r.empty() && fatal_length(r, message) == r.size())
            ++found;
        else if (!r.empty())
            return ::testing::AssertionFailure() << "screen not cleared:\n" << s.screen_text();
    }
    if (found != 1)
        return ::testing::AssertionFailure() << "message not on screen:\n" << s.screen_text();
    return ::testing::AssertionSuccess();
}

timespec touch_ctime_after(const std::string& path, const timespec& after) {
    struct stat st;
    // chmod updates the change time even when the mode stays the same, and leaves the modification
    // time alone. The loop runs until the time is strictly later, comparing nanoseconds only
    // within the same second, so path must name a file the caller may chmod. Passing the returned
    // time as the next file's `after` gives a series of distinct, rising times.
    do {
        chmod(path.c_str(), 0644);
        stat(path.c_str(), &st);
    } while (st.st_ctim.tv_sec < after.tv_sec ||
             (st.st_ctim.tv_sec == after.tv_sec && st.st_ctim.tv_nsec <= after.tv_nsec));
    return st.st_ctim;
}

} // namespace e2e
