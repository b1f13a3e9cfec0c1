#include "listing/shell_quote.h"

#include <cstring>

String shell_quote(const char* name) {
    std::string quoted = "'";
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '\'')
            quoted += "'\\''";
        else
            quoted += *c;
    }
    quoted += '\'';
    return String(quoted.c_str());
}

namespace {

// What the shell is reading at a point of a command line. Command
// substitutions and backquotes are read as the outside is, each to its end.
enum class Frame {
    outside,
    command,       // $( ... )
    backquote,     // ` ... `
    single,        // ' ... '
    dollar_single, // the '...' of $'...', which bash reads with escapes and dash without
    double_quotes, // " ... "
    parameter,     // ${ ... }
    arithmetic,    // $(( ... ))
};

struct Level {
    Frame frame = Frame::outside;
    int parens = 0;      // command, arithmetic: parentheses open inside it
    bool quoted = false; // parameter: inside double quotes
};

struct Reader {
    const char* c = nullptr; // the next character
    std::vector<Level> levels{Level{}};
    bool word_start = true;
    bool comment = false;
    // Past something that shells read in more than one way: nothing after it
    // can be told for sure.
    bool lost = false;
    PercentSplit split;
};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

void keep(Reader& r, std::size_t count) {
    r.split.texts.back().append(r.c, count);
    r.c += count;
}

void open_level(Reader& r, Frame frame, std::size_t count, bool quoted = false) {
    keep(r, count);
    r.levels.push_back(Level{frame, 0, quoted});
}

void close_level(Reader& r) {
    keep(r, 1);
    r.levels.pop_back();
}

Quoting quoting_here(const Reader& r) {
    if (r.lost)
        return Quoting::unclear;
    if (r.comment)
        return Quoting::none;
    for (const Level& level : r.levels) {
        if (level.frame == Frame::parameter || level.frame == Frame::arithmetic)
            return Quoting::unclear;
    }
    switch (r.levels.back().frame) {
    case Frame::single:
    case Frame::dollar_single:
        return Quoting::single;
    case Frame::double_quotes:
        return Quoting::double_quotes;
    default:
        return Quoting::none;
    }
}

void take_percent(Reader& r) {
    PercentPlace place{quoting_here(r), r.word_start && !r.comment};
    r.split.places.push_back(place);
    r.split.texts.emplace_back();
    if (place.quoting == Quoting::unclear)
        r.split.unclear = true;
    r.word_start = false;
    ++r.c;
}

// A '$' and what it opens. dash reads $'...' as a '$' before a quoted
// string; that is how it is read here.
void read_dollar(Reader& r, bool in_double_quotes) {
    const char* c = r.c;
    if (c[1] == '(' && c[2] == '(') {
        open_level(r, Frame::arithmetic, 3);
        r.levels.back().parens = 2;
    } else if (c[1] == '(') {
        open_level(r, Frame::command, 2);
        r.word_start = true;
        return;
    } else if (c[1] == '{') {
        open_level(r, Frame::parameter, 2, in_double_quotes);
    } else if (c[1] == '\'' && !in_double_quotes) {
        keep(r, 1);
        open_level(r, Frame::dollar_single, 1);
    } else if (c[1] == '%') {
        // A '$' of its own, which the name's expansion after it would make
        // "$$"; written escaped, it is read as the '$' it is.
        r.split.texts.back() += "\\$";
        ++r.c;
    } else {
        keep(r, 1);
    }
    r.word_start = false;
}

void open_backquote(Reader& r) {
    open_level(r, Frame::backquote, 1);
    r.word_start = true;
}

// A keyword whose patterns end in an unmatched ')', which would seem to
// close the command substitution around it.
bool case_word(const char* c) {
    return std::strncmp(c, "case", 4) == 0 && (c[4] == '\0' || blank(c[4]));
}

void read_outside(Reader& r, Level& level) {
    const char ch = *r.c;
    if (ch == '\\' && r.c[1] != '\0') {
        // Inside backquotes a backslash is taken off before the inner
        // command is read again.
        if (level.frame == Frame::backquote)
            r.lost = true;
        r.word_start = false;
        keep(r, 2);
    } else if (blank(ch)) {
        r.word_start = true;
        keep(r, 1);
    } else if (ch == '#' && r.word_start) {
        r.comment = true;
        keep(r, 1);
    } else if (ch == '\'') {
        open_level(r, Frame::single, 1);
    } else if (ch == '"') {
        open_level(r, Frame::double_quotes, 1);
    } else if (ch == '$') {
        read_dollar(r, false);
    } else if (ch == '`' && level.frame == Frame::backquote) {
        close_level(r);
        r.word_start = false;
    } else if (ch == '`') {
        open_backquote(r);
    } else if (ch == ')' && level.frame == Frame::command && level.parens == 0) {
        close_level(r);
        r.word_start = false;
    } else if (std::strchr(";&|()<>", ch) != nullptr) {
        if (level.frame == Frame::command)
            level.parens += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        r.word_start = true;
        keep(r, 1);
    } else {
        if (level.frame == Frame::command && r.word_start && case_word(r.c))
            r.lost = true;
        r.word_start = false;
        keep(r, 1);
    }
}

void read_single(Reader& r, Frame frame) {
    if (*r.c == '\\' && r.c[1] != '\0') {
        // Kept whole, so that "\\%" is a backslash before the name; the
        // shell itself sees no escape here, and a quote still closes.
        if (frame == Frame::dollar_single)
            r.lost = true;
        const bool closes = r.c[1] == '\'';
        keep(r, 2);
        if (closes)
            r.levels.pop_back();
    } else if (*r.c == '\'') {
        close_level(r);
        return;
    } else {
        keep(r, 1);
    }
    r.word_start = false;
}

void read_double(Reader& r) {
    const char ch = *r.c;
    if (ch == '\\' && r.c[1] != '\0') {
        keep(r, 2);
    } else if (ch == '"') {
        close_level(r);
        return;
    } else if (ch == '$') {
        read_dollar(r, true);
        return;
    } else if (ch == '`') {
        open_backquote(r);
        return;
    } else {
        keep(r, 1);
    }
    r.word_start = false;
}

// Inside ${...} and $((...)) only their ends matter: any '%' there is unclear.
void read_expansion(Reader& r, Level& level) {
    const char ch = *r.c;
    const bool arithmetic = level.frame == Frame::arithmetic;
    if (ch == '\\' && r.c[1] != '\0') {
        keep(r, 2);
    } else if (ch == '"') {
        open_level(r, Frame::double_quotes, 1);
    } else if (ch == '\'' && !arithmetic && level.quoted) {
        // Literal or quoting, by the operator and the shell.
        r.lost = true;
        keep(r, 1);
    } else if (ch == '\'') {
        open_level(r, Frame::single, 1);
    } else if (ch == '$') {
        read_dollar(r, level.quoted);
    } else if (ch == '`') {
        open_backquote(r);
    } else if (!arithmetic && ch == '}') {
        close_level(r);
    } else if (!arithmetic && ch == '{') {
        // Whether it pairs with the next '}' differs between shells.
        r.lost = true;
        keep(r, 1);
    } else if (arithmetic && ch == '(') {
        ++level.parens;
        keep(r, 1);
    } else if (arithmetic && ch == ')' && --level.parens == 0) {
        close_level(r);
    } else {
        keep(r, 1);
    }
}

void read_one(Reader& r) {
    Level& level = r.levels.back();
    switch (level.frame) {
    case Frame::outside:
    case Frame::command:
    case Frame::backquote:
        read_outside(r, level);
        break;
    case Frame::single:
    case Frame::dollar_single:
        read_single(r, level.frame);
        break;
    case Frame::double_quotes:
        read_double(r);
        break;
    case Frame::parameter:
    case Frame::arithmetic:
        read_expansion(r, level);
        break;
    }
}

} // namespace

PercentSplit split_at_percent(const char* command) {
    Reader r;
    r.c = command;
    r.split.texts.emplace_back();
    while (*r.c != '\0') {
        if (r.c[0] == '\\' && r.c[1] == '%') {
            r.split.texts.back() += '%';
            r.c += 2;
            r.word_start = false;
        } else if (*r.c == '%') {
            take_percent(r);
        } else if (r.comment) {
            if (*r.c == '\n') {
                r.comment = false;
                r.word_start = true;
            }
            keep(r, 1);
        } else {
            read_one(r);
        }
    }
    // A quote or substitution left open: the shell would refuse the line,
    // or read it with what comes after as shells differ.
    if (!r.split.places.empty() && r.levels.size() > 1)
        r.split.unclear = true;
    return r.split;
}

std::string quoted_for(const char* name, Quoting quoting) {
    std::string quoted;
    for (const char* c = name; *c != '\0'; ++c) {
        if (quoting == Quoting::single && *c == '\'')
            quoted += "'\\''";
        else if (quoting == Quoting::double_quotes && std::strchr("$`\"\\", *c) != nullptr)
            quoted += std::string("\\") + *c;
        else
            quoted += *c;
    }
    if (quoting == Quoting::single || quoting == Quoting::double_quotes)
        return quoted;
    return shell_quote(name).chars();
}
