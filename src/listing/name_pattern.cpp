#include "listing/name_pattern.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// A character as compared: a wide character, or a byte that begins no
// character of the locale, kept apart from every wide character.
using Unit = uint32_t;
constexpr Unit stray_byte = 0x80000000u;

// The text's characters, each lower-cased when folding.
std::vector<Unit> units_of(std::string_view text, bool fold) {
    std::vector<Unit> units;
    units.reserve(text.size());
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t wide = 0;
        std::size_t used = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            units.push_back(stray_byte | static_cast<unsigned char>(text[at]));
            state = std::mbstate_t{};
            ++at;
            continue;
        }
        if (used == 0) // a NUL byte: no name holds one, but be exact
            used = 1;
        units.push_back(static_cast<Unit>(fold ? std::towlower(static_cast<wint_t>(wide)) : wide));
        at += used;
    }
    return units;
}

bool any_upper(std::string_view text) {
    for (Unit unit : units_of(text, false))
        if ((unit & stray_byte) == 0 && std::iswupper(static_cast<wint_t>(unit)))
            return true;
    return false;
}

bool all_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

template <class Same>
bool holds(std::size_t text_size, std::size_t wanted_size, bool anchored, const Same& same_at) {
    if (wanted_size > text_size)
        return false;
    const std::size_t last = anchored ? 0 : text_size - wanted_size;
    for (std::size_t start = 0; start <= last; ++start)
        if (same_at(start))
            return true;
    return false;
}

// Whether any byte of text is past ASCII, looked at eight at a time.
bool any_byte_past_ascii(const unsigned char* bytes, std::size_t size) {
    constexpr uint64_t high_bits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        if (word & high_bits)
            return true;
    }
    uint64_t rest = 0;
    for (; at < size; ++at)
        rest |= bytes[at];
    return (rest & 0x80) != 0;
}

// The ASCII fast path: false in `decided` when the text has a byte past
// ASCII, which only the wide compare can fold. A place is compared only
// where its first byte folds to the pattern's first, which is checked
// against the bytes that fold to it (most often a letter's two cases).
bool ascii_holds(const NamePattern& pattern, std::string_view text, bool anchored, std::size_t skip,
                 bool& decided) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (any_byte_past_ascii(bytes, text.size())) {
        decided = false;
        return false;
    }
    decided = true;
    const std::string_view wanted = std::string_view(pattern.folded_text).substr(skip);
    if (wanted.size() > text.size())
        return false;
    if (wanted.empty())
        return true;
    const unsigned char* folded = reinterpret_cast<const unsigned char*>(wanted.data());
    const unsigned char first = folded[0];
    const unsigned char other = pattern.ascii_same_fold[first];
    const std::size_t last = anchored ? 0 : text.size() - wanted.size();
    for (std::size_t start = 0; start <= last; ++start) {
        const unsigned char byte = bytes[start];
        if (byte != first && byte != other)
            continue;
        std::size_t i = 1;
        while (i < wanted.size() && pattern.ascii_fold[bytes[start + i]] == folded[i])
            ++i;
        if (i == wanted.size())
            return true;
    }
    return false;
}

} // namespace

NamePattern name_pattern(std::string_view text) {
    NamePattern pattern;
    pattern.text = std::string(text);
    pattern.folded = !any_upper(text);
    if (!pattern.folded)
        return pattern;
    // In some locales an ASCII letter lower-cases out of ASCII (a Turkish
    // 'I' becomes a dotless i): then every name takes the wide compare.
    bool fits = all_ascii(text);
    for (int c = 0; c < 128 && fits; ++c) {
        wint_t lower = std::towlower(std::btowc(c));
        fits = lower < 128;
        pattern.ascii_fold[c] = static_cast<unsigned char>(lower);
    }
    // The bytes that fold to each: itself and at most one other, in the
    // locales whose letters fold within ASCII as two cases; past that, the
    // pattern takes the wide compare.
    for (int c = 0; c < 128; ++c)
        pattern.ascii_same_fold[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 128 && fits; ++c) {
        const unsigned char to = pattern.ascii_fold[c];
        if (to == c)
            continue;
        unsigned char& same = pattern.ascii_same_fold[to];
        fits = same == to && pattern.ascii_fold[to] == to;
        same = static_cast<unsigned char>(c);
    }
    pattern.ascii_fast = fits;
    for (Unit unit : units_of(text, true))
        pattern.folded_units.push_back(unit);
    if (fits) {
        for (char c : text)
            pattern.folded_text +=
                static_cast<char>(pattern.ascii_fold[static_cast<unsigned char>(c)]);
    }
    return pattern;
}

bool text_holds(const NamePattern& pattern, std::string_view text, bool anchored, bool past_blank) {
    const std::size_t skip = past_blank && !pattern.text.empty() ? 1 : 0;
    if (!pattern.folded) {
        std::string_view wanted = std::string_view(pattern.text).substr(skip);
        if (anchored)
            return text.substr(0, wanted.size()) == wanted;
        return text.find(wanted) != std::string_view::npos;
    }
    if (pattern.ascii_fast) {
        bool decided = false;
        bool found = ascii_holds(pattern, text, anchored, skip, decided);
        if (decided)
            return found;
    }
    const Unit* wanted = pattern.folded_units.data() + skip;
    const std::size_t wanted_size = pattern.folded_units.size() - skip;
    std::vector<Unit> units = units_of(text, true);
    return holds(units.size(), wanted_size, anchored, [&](std::size_t start) {
        for (std::size_t i = 0; i < wanted_size; ++i)
            if (units[start + i] != wanted[i])
                return false;
        return true;
    });
}
