/*
 * Works out the colours of names in listing lines from an LS_COLORS value. parse_ls_colours lays
 * the value's entries over built-in defaults, and use_name_colours stores the result in the shared
 * painting. line_colours then reads a file's type, mode and links back from the text of its line,
 * asks the file system only for link targets and capabilities, and returns small numbers instead
 * of codes. colour_start turns such a number into the bytes to write before a name, and colour_end
 * gives those to write after it; both need use_name_colours to have been called.
 */
#include "listing/name_colours.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "listing/line_fields.h"

namespace {

using Key = LsColours::Key;

// The order has to match LsColours::Key, because key_named returns a position here that is used
// directly as an index into codes. default_codes follows the same order.
constexpr const char* key_names[LsColours::key_count] = {
    "no", "fi", "rs", "di", "ln", "mh", "pi", "so", "do", "bd", "cd", "or",
    "mi", "su", "sg", "ca", "tw", "ow", "st", "ex", "lc", "rc", "ec"};

// What ls uses for a key LS_COLORS leaves out; null: nothing.
constexpr const char* default_codes[LsColours::key_count] = {
    nullptr, nullptr, "0",     "01;34", "01;36", nullptr, "33",    "01;35",
    "01;35", "01;33", "01;33", nullptr, nullptr, "37;41", "30;43", nullptr,
    "30;42", "34;42", "37;44", "01;32", "\033[", "m",     nullptr};

int octal(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The check with isxdigit comes first, so the arithmetic on letters only sees a to f: 'b' gives 1
// + 10 = 11.
int hex(char c) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
        return -1;
    return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
}

// A backslash escape at text[i] (the backslash), as dircolors writes them.
char backslash_escape(std::string_view text, std::size_t& i) {
    // The caller makes sure that a character follows the backslash. On return i stands on the last
    // character used, since the caller's loop steps past it.
    char c = text[++i];
    if (octal(c) >= 0) {
        int value = 0;
        // Takes at most three digits: \033 gives 3 * 8 + 3 = 27, the escape character. The loop
        // ends one past the last digit, which the --i after it takes back.
        for (int n = 0; n < 3 && i < text.size() && octal(text[i]) >= 0; ++n, ++i)
            value = value * 8 + octal(text[i]);
        --i;
        return static_cast<char>(value);
    }
    // Without a hexadecimal digit after it, the x falls through to the end and stands for itself.
    // \x1b gives 1 * 16 + 11 = 27.
    if (c == 'x' && i + 1 < text.size() && hex(text[i + 1]) >= 0) {
        int value = 0;
        for (int n = 0; n < 2 && i + 1 < text.size() && hex(text[i + 1]) >= 0; ++n)
            value = value * 16 + hex(text[++i]);
        return static_cast<char>(value);
    }
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'e':
        return '\033';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '?':
        return '\177';
    case '_':
        return ' ';
    }
    // Any other character stands for itself, which is how a backslash or a caret can be written
    // literally.
    return c;
}

// A key or a code with its escapes (\e, \033, ^[ ...) turned into bytes.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            bytes += backslash_escape(text, i);
        else if (text[i] == '^' && i + 1 < text.size()) {
            char c = text[++i];
            // A caret keeps the low five bits of the upper-case character: ^[ is 0x5b & 0x1f =
            // 0x1b, the escape character. A caret or backslash at the very end has nothing to act
            // on and is kept as it is.
            bytes += c == '?' ? '\177' : static_cast<char>(std::toupper(c) & 0x1f);
        } else
            bytes += text[i];
    }
    return bytes;
}

// Works byte by byte. Suffixes pass through it when parsed and names when matched, so "*.JPG" also
// fits "a.jpg".
std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The match is exact, case included; -1 makes parse_ls_colours reject the whole value.
int key_named(std::string_view name) {
    for (int k = 0; k < LsColours::key_count; ++k)
        if (name == key_names[k])
            return k;
    return -1;
}

// A code that gives a colour: "0" and "00" only reset, as none would.
bool colours(const std::string& code) {
    return !code.empty() && code != "0" && code != "00";
}

// A key whose code counts: given a colour, by LS_COLORS or by default.
bool has(const LsColours& c, Key key) {
    return c.codes[key] && colours(*c.codes[key]);
}

const std::string& code(const LsColours& c, Key key) {
    // Static, so that the reference returned for a key without a code outlives the call.
    static const std::string none;
    return c.codes[key] ? *c.codes[key] : none;
}

// The last suffix given that ends name, case aside.
const std::string* suffix_code(const LsColours& c, const std::string& name) {
    std::string lower = lowered(name);
    // Searched from the back because a later entry overrides an earlier one, whatever their
    // lengths: with "*.tar.gz" given before "*.gz", the name "a.tar.gz" takes the code of "*.gz".
    for (auto it = c.suffixes.rbegin(); it != c.suffixes.rend(); ++it)
        if (lower.size() >= it->first.size() &&
            lower.compare(lower.size() - it->first.size(), it->first.size(), it->first) == 0)
            return &it->second;
    return nullptr;
}

// The first property with a colour of its own wins, so the order is the precedence. One set to "0"
// is passed over: a setuid program with su=0 goes on to the executable colour. The suffix is tried
// only after all the properties of the file itself.
std::string regular_code(const LsColours& c, const FileFacts& f, const std::string& name) {
    if ((f.mode & S_ISUID) && has(c, Key::su))
        return code(c, Key::su);
    if ((f.mode & S_ISGID) && has(c, Key::sg))
        return code(c, Key::sg);
    if (f.capability && has(c, Key::ca))
        return code(c, Key::ca);
    if ((f.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && has(c, Key::ex))
        return code(c, Key::ex);
    if (f.links > 1 && has(c, Key::mh))
        return code(c, Key::mh);
    if (const std::string* suffix = suffix_code(c, name))
        return *suffix;
    // fi counts as soon as it is given, even as "0", which colour_code then turns into no colour;
    // no is used only when fi is absent.
    return c.codes[Key::fi] ? code(c, Key::fi) : code(c, Key::no);
}

// The combined case comes first, as either single test would also fit it. By default mode 1777
// takes tw (30;42), 0777 takes ow (34;42) and 1755 takes st (37;44).
std::string directory_code(const LsColours& c, const FileFacts& f) {
    bool sticky = f.mode & S_ISVTX;
    bool other_writable = f.mode & S_IWOTH;
    if (sticky && other_writable && has(c, Key::tw))
        return code(c, Key::tw);
    if (other_writable && has(c, Key::ow))
        return code(c, Key::ow);
    if (sticky && has(c, Key::st))
        return code(c, Key::st);
    return code(c, Key::di);
}

} // namespace

std::optional<LsColours> parse_ls_colours(const char* value) {
    LsColours colours;
    // Defaults go in first, so that an entry in the value replaces them and a null or empty value
    // leaves just them.
    for (int k = 0; k < LsColours::key_count; ++k)
        if (default_codes[k] != nullptr)
            colours.codes[k] = default_codes[k];
    std::string_view rest(value != nullptr ? value : "");
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        // Entries are split before escapes are decoded, so a colon inside a code has to be written
        // as an escape such as \072.
        std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty())
            continue;
        std::size_t equals = entry.find('=');
        // One malformed entry or unknown key gives up the whole value rather than keeping the part
        // already read.
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string_view key = entry.substr(0, equals);
        std::string code = unescaped(entry.substr(equals + 1));
        if (!key.empty() && key[0] == '*') {
            // Appended in the order given, repeats included, which suffix_code needs for the last
            // one to win.
            colours.suffixes.emplace_back(lowered(unescaped(key.substr(1))), code);
            continue;
        }
        int k = key_named(key);
        if (k < 0)
            return std::nullopt;
        colours.codes[k] = code;
    }
    return colours;
}

std::string colour_code(const LsColours& c, const FileFacts& f, const std::string& name) {
    std::string chosen;
    switch (f.mode & S_IFMT) {
    case S_IFREG:
        chosen = regular_code(c, f, name);
        break;
    case S_IFDIR:
        chosen = directory_code(c, f);
        break;
    case S_IFIFO:
        chosen = code(c, Key::pi);
        break;
    case S_IFSOCK:
        chosen = code(c, Key::so);
        break;
    case S_IFBLK:
        chosen = code(c, Key::bd);
        break;
    case S_IFCHR:
        chosen = code(c, Key::cd);
        break;
    case S_IFLNK:
        chosen = code(c, Key::ln);
        break;
    default:
        chosen = code(c, Key::fi);
    }
    // A code that only resets becomes empty, so callers have a single test for no colour.
    return colours(chosen) ? chosen : std::string();
}

LinkCodes link_codes(const LsColours& c, const FileFacts* target_facts, const std::string& name,
                     const std::string& target) {
    // The word "target" as the code of ln is not a colour: it asks for the link to be coloured as
    // the file it points to.
    const bool as_target = code(c, Key::ln) == "target";
    LinkCodes codes;
    if (target_facts == nullptr) {
        // For a broken link the name takes or when that has a colour. Failing that it takes ln, or
        // nothing when ln is "target", as there is no file to take a colour from.
        codes.name = has(c, Key::or_) ? code(c, Key::or_) : as_target ? "" : code(c, Key::ln);
        // A missing target prefers mi, then or. With neither given, as by default, it stays
        // uncoloured.
        codes.target = has(c, Key::mi)    ? code(c, Key::mi)
                       : has(c, Key::or_) ? code(c, Key::or_)
                                          : "";
    } else {
        codes.name = as_target ? colour_code(c, *target_facts, name) : code(c, Key::ln);
        // ls colours a target only when one of these asks it to.
        if (as_target || has(c, Key::or_) || has(c, Key::mi))
            codes.target = colour_code(c, *target_facts, target);
    }
    if (!colours(codes.name))
        codes.name.clear();
    if (!colours(codes.target))
        codes.target.clear();
    return codes;
}

// ca has no default, so unless the value gives it a colour the attribute lookup for each file is
// skipped.
bool wants_capabilities(const LsColours& c) {
    return has(c, Key::ca);
}

// With the defaults, code 01;34 becomes \033[01;34m.
std::string start_of(const LsColours& c, const std::string& chosen) {
    return code(c, Key::lc) + chosen + code(c, Key::rc);
}

std::string end_of(const LsColours& c) {
    // ec replaces the whole sequence when given. Otherwise the end is built like a start around
    // rs, which by default makes \033[0m.
    if (c.codes[Key::ec])
        return code(c, Key::ec);
    return code(c, Key::lc) + code(c, Key::rs) + code(c, Key::rc);
}

namespace {

struct Painting {
    LsColours colours;
    bool capabilities = false;
    std::vector<std::string> codes;  // [0] none, then each code met
    std::vector<std::string> starts; // the bytes that start each
    std::string end;
};

// Null until colours are first set, and replaced as a whole afterwards. There is no lock around
// it, so calls that use it must not overlap.
Painting* painting = nullptr;

// The same code always gets the same number, found by a plain search as a listing meets few
// different codes. codes and starts grow together, so one index serves both.
int number_of(const std::string& chosen) {
    if (chosen.empty())
        return 0;
    for (std::size_t i = 1; i < painting->codes.size(); ++i)
        if (painting->codes[i] == chosen)
            return static_cast<int>(i);
    painting->codes.push_back(chosen);
    painting->starts.push_back(start_of(painting->colours, chosen));
    return static_cast<int>(painting->codes.size() - 1);
}

// The mode and links a listing line shows: "drwxr-xr-x 2 ...".
FileFacts facts_of_line(const char* text, int length) {
    FileFacts facts;
    // The type and nine permission letters take the first ten places; a shorter text cannot hold
    // them and keeps the default facts.
    if (length < 10)
        return facts;
    switch (text[0]) {
    case '-':
        facts.mode = S_IFREG;
        break;
    case 'd':
        facts.mode = S_IFDIR;
        break;
    case 'l':
        facts.mode = S_IFLNK;
        break;
    case 'p':
        facts.mode = S_IFIFO;
        break;
    case 's':
        facts.mode = S_IFSOCK;
        break;
    case 'b':
        facts.mode = S_IFBLK;
        break;
    case 'c':
        facts.mode = S_IFCHR;
        break;
    default:
        facts.mode = 0;
    }
    auto any = [&](int at, const char* among) { return std::strchr(among, text[at]) != nullptr; };
    // Lower-case s and t stand for the special bit together with execute, while capitals mean the
    // special bit alone. So "rwS" sets S_ISUID without S_IXUSR.
    if (any(3, "xs"))
        facts.mode |= S_IXUSR;
    if (any(6, "xs"))
        facts.mode |= S_IXGRP;
    if (any(9, "xt"))
        facts.mode |= S_IXOTH;
    if (any(3, "sS"))
        facts.mode |= S_ISUID;
    if (any(6, "sS"))
        facts.mode |= S_ISGID;
    if (any(9, "tT"))
        facts.mode |= S_ISVTX;
    if (text[8] == 'w')
        facts.mode |= S_IWOTH;
    int at = 10;
    while (at < length && text[at] != ' ')
        ++at; // an ACL's '+' or a context's '.'
    while (at < length && text[at] == ' ')
        ++at;
    // In "drwxr-xr-x 2" the number starts at index 11 and gives 2. A "?" in its place converts to
    // 0, which is not above 1 and so never counts as several links.
    facts.links = static_cast<nlink_t>(std::strtoul(text + at, nullptr, 10));
    return facts;
}

FileFacts facts_of_stat(const struct stat& status) {
    return FileFacts{status.st_mode, status.st_nlink, false};
}

bool has_capability(const std::string& name, bool follow) {
    const char* attribute = "security.capability";
    // A size of 0 asks only for the attribute's length. A failure returns -1 and counts as no
    // capability.
    return (follow ? getxattr(name.c_str(), attribute, nullptr, 0)
                   : lgetxattr(name.c_str(), attribute, nullptr, 0)) > 0;
}

} // namespace

void use_name_colours(const LsColours& colours) {
    delete painting;
    // Index 0 of both lists is an empty string, the number for no colour. Numbers handed out
    // earlier belong to the old painting and must not be used with the new one.
    painting = new Painting{colours, wants_capabilities(colours), {""}, {""}, end_of(colours)};
}

bool name_colours_on() {
    return painting != nullptr;
}

LineColours line_colours(const char* text, int length, int name_start, int name_end) {
    LineColours numbers;
    if (painting == nullptr)
        return numbers;
    FileFacts facts = facts_of_line(text, length);
    // The line shows the name escaped, but the file system calls and the suffix match need its
    // real bytes.
    std::string name = unescaped_name(std::string_view(text + name_start, name_end - name_start));
    if ((facts.mode & S_IFMT) != S_IFLNK) {
        if (painting->capabilities && (facts.mode & S_IFMT) == S_IFREG)
            facts.capability = has_capability(name, false);
        numbers.name = number_of(colour_code(painting->colours, facts, name));
        return numbers;
    }
    constexpr int arrow = 4; // " -> "
    std::string_view listed_target;
    // A line that ends at the name has no arrow and leaves the target empty. With name_end 50 and
    // length 57 the target is the 3 bytes from 54.
    if (name_end + arrow <= length)
        listed_target = std::string_view(text + name_end + arrow, length - name_end - arrow);
    std::string target = unescaped_name(listed_target);
    struct stat status;
    std::optional<FileFacts> target_facts;
    // stat follows the link, so a failure for whatever reason leaves target_facts empty and the
    // link is coloured as broken.
    if (stat(name.c_str(), &status) == 0) {
        target_facts = facts_of_stat(status);
        if (painting->capabilities && S_ISREG(status.st_mode))
            target_facts->capability = has_capability(name, true);
    }
    LinkCodes codes =
        link_codes(painting->colours, target_facts ? &*target_facts : nullptr, name, target);
    numbers.name = number_of(codes.name);
    numbers.target = number_of(codes.target);
    return numbers;
}

// The index has to come from line_colours under the current painting. The reference may stop being
// valid when line_colours meets a new code, since starts can then move its strings.
const std::string& colour_start(int index) {
    return painting->starts[static_cast<std::size_t>(index)];
}

const std::string& colour_end() {
    return painting->end;
}
