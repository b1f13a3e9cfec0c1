// File names in the colours `ls --color=always` gives them: LS_COLORS read
// as ls reads it, and each file classed as ls classes it (by type, mode
// bits, links, orphaned links and the end of its name).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The colour codes LS_COLORS gives, by its two-letter keys; a key that is
// absent has ls's default.
struct LsColours {
    enum Key {
        no,
        fi,
        rs,
        di,
        ln,
        mh,
        pi,
        so,
        do_,
        bd,
        cd,
        or_,
        mi,
        su,
        sg,
        ca,
        tw,
        ow,
        st,
        ex,
        lc,
        rc,
        ec,
        key_count
    };
    std::optional<std::string> codes[key_count];
    // "*suffix=code", in the order given: a later one wins.
    std::vector<std::pair<std::string, std::string>> suffixes;
};

// Reads an LS_COLORS value; an empty one gives ls's defaults. Null when ls
// could not read it either (an unknown key, an entry without '='): ls then
// shows no colours at all.
std::optional<LsColours> parse_ls_colours(const char* value);

// What classes a file: its mode (type and bits), its number of links, and
// whether it has capabilities (asked only when ca has a colour).
struct FileFacts {
    mode_t mode = 0;
    nlink_t links = 1;
    bool capability = false;
};

// The code ls gives a file that is no symbolic link, by its facts and its
// name (for the suffixes); empty when none.
std::string colour_code(const LsColours& colours, const FileFacts& facts, const std::string& name);

// A symbolic link: the codes of its name and of its target as ls -l shows
// them. target_facts is null for an orphan, whose target is not there.
struct LinkCodes {
    std::string name, target;
};
LinkCodes link_codes(const LsColours& colours, const FileFacts* target_facts,
                     const std::string& name, const std::string& target);

// Whether capabilities are worth asking the file system about.
bool wants_capabilities(const LsColours& colours);

// The bytes that start a code (lc, the code, rc) and that end one (ec, or
// lc, rs and rc).
std::string start_of(const LsColours& colours, const std::string& code);
std::string end_of(const LsColours& colours);

// The colours the program paints with, once chosen: codes are numbered from
// 1 as they are first met, 0 being none.
void use_name_colours(const LsColours& colours);
bool name_colours_on();
// The number of a file's code, from a listing line's text (its mode field,
// its links and the name at name_start, a link's target after " -> "),
// looking at the file system for a link's target and capabilities.
struct LineColours {
    int name = 0, target = 0;
};
LineColours line_colours(const char* text, int length, int name_start, int name_end);
// The bytes that start colour number index, and those that end any.
const std::string& colour_start(int index);
const std::string& colour_end();
