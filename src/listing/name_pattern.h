// What a search looks for in names: a piece of text, matched with regard
// to case only when it holds an upper-case letter (in the locale's
// characters), so that "app" finds "App.conf" and "App" finds only that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NamePattern {
    std::string text;
    // Without regard to case: the pattern holds no upper-case letter.
    bool folded = false;
    // The pattern and every ASCII letter fold within ASCII in this locale:
    // a name of ASCII bytes alone is matched byte by byte through
    // ascii_fold, without decoding a character.
    bool ascii_fast = false;
    unsigned char ascii_fold[128] = {};
    // For each byte that ascii_fold gives, the other byte folding to it (a
    // letter's other case), else itself.
    unsigned char ascii_same_fold[128] = {};
    std::string folded_text; // text through ascii_fold, when ascii_fast
    // Its characters lower-cased, for the names that ascii_fold cannot take.
    std::vector<uint32_t> folded_units;
};

// The pattern prepared for the locale in force (its LC_CTYPE).
NamePattern name_pattern(std::string_view text);

// Whether text holds the pattern; anywhere, or from its start when anchored.
// Bytes that are no character of the locale match only themselves. With
// past_blank, the pattern's first character (a blank) is left out.
bool text_holds(const NamePattern& pattern, std::string_view text, bool anchored = false,
                bool past_blank = false);
