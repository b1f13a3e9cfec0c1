// Smart case: a pattern without an upper-case letter matches without regard
// to case, in the locale's characters; bytes that are no character match
// only themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "built_locales.h"
#include "listing/name_pattern.h"
#include "locale_scope.h"

namespace {

struct Case {
    const char* locale;
    const char* pattern;
    const char* text;
    bool holds;
    bool anchored = false;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.locale << ": \"" << c.pattern << "\" in \"" << c.text << "\"";
}

const BuiltLocales& built() {
    static const BuiltLocales locales({{"tr_TR.UTF-8", "tr_TR", "UTF-8", ""},
                                       {"fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1", ""},
                                       {"zh_CN.GBK", "zh_CN", "GBK", ""}});
    return locales;
}

const std::vector<Case> cases = {
    // ASCII: lower case folds, an upper-case letter makes it exact.
    {"C.UTF-8", "app", "App.conf", true},
    {"C.UTF-8", "APP", "app.conf", false},
    {"C.UTF-8", "App", "App.conf", true},
    {"C.UTF-8", "App", "APP.conf", false},
    {"C.UTF-8", "p.c", "aPP.CONF", true},
    {"C.UTF-8", "conf", "app.con", false},
    {"C", "app", "APP", true},
    // UTF-8 letters, in a name of ASCII and more.
    {"C.UTF-8", "\xc3\xa9", "CAF\xc3\x89", true},    // é in CAFÉ
    {"C.UTF-8", "\xc3\x89", "caf\xc3\xa9", false},   // É in café: exact
    {"C.UTF-8", "\xc3\x89", "CAF\xc3\x89", true},    // É in CAFÉ
    {"C.UTF-8", "caf", "CAF\xc3\x89", true},         // ASCII pattern, UTF-8 name
    {"C.UTF-8", "f\xc3\xa9x", "CAF\xc3\x89X", true}, // across the letters
    {"C.UTF-8", "\xc3\xa9", "e", false},
    // Invalid bytes stand for themselves, and the rest still folds.
    {"C.UTF-8",
     "a\xff"
     "b",
     "A\xff"
     "B",
     true},
    {"C.UTF-8", "\xff", "\xfe", false},
    {"C.UTF-8", "b",
     "\xff"
     "B",
     true},
    {"C.UTF-8", "\xc3", "\xc3\xa9", false}, // half a character is not the character
    {"C.UTF-8", "\xc3", "x\xc3", true},
    // Anchored at the start of the text.
    {"C.UTF-8", "my", "My file", true, true},
    {"C.UTF-8", "file", "My file", false, true},
    // The Turkish dotless and dotted i, as that locale folds them.
    {"tr_TR.UTF-8", "i", "I", false},
    {"tr_TR.UTF-8", "\xc4\xb1", "I", true}, // ı in I
    {"tr_TR.UTF-8", "i", "\xc4\xb0", true}, // i in İ
    {"tr_TR.UTF-8", "dir", "DIR", false},
    {"tr_TR.UTF-8", "dosya", "DOSYA", true},
    // Latin-1, one byte a letter.
    {"fr_FR.ISO-8859-1", "\xe9t\xe9", "\xc9T\xc9", true}, // été in ÉTÉ
    {"fr_FR.ISO-8859-1", "\xc9t\xe9", "\xe9t\xe9", false},
    // GBK: the second byte of a character may be an ASCII letter's, which
    // is no letter there; the byte past ASCII ahead of it, wherever it is in
    // the name, takes it to the wide compare.
    {"zh_CN.GBK", "a",
     "\x81"
     "A",
     false},
    {"zh_CN.GBK", "a",
     "xxxxxx\x81"
     "Axx",
     false},
    {"zh_CN.GBK", "a",
     "xxxxxxxxxxxxxx\x81"
     "A",
     false},
    {"zh_CN.GBK", "a",
     "\x81"
     "AA",
     true},
};

TEST(NamePattern, MatchesAsTheLocaleFoldsCase) {
    const BuiltLocales& locales = built();
    if (!locales.dir.empty())
        setenv("LOCPATH", locales.dir.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        LocaleScope scope(c.locale);
        if (!scope.ok) {
            ADD_FAILURE() << "locale not available: " << locales.why_not;
            continue;
        }
        NamePattern pattern = name_pattern(c.pattern);
        EXPECT_EQ(text_holds(pattern, c.text, c.anchored), c.holds);
    }
    unsetenv("LOCPATH");
}

TEST(NamePattern, ABlankAheadIsLeftOutOnlyWhenAsked) {
    LocaleScope scope("C.UTF-8");
    NamePattern pattern = name_pattern(" my");
    EXPECT_TRUE(text_holds(pattern, "My file", true, true));
    EXPECT_FALSE(text_holds(pattern, "My file", true, false));
    EXPECT_TRUE(text_holds(pattern, "a my file"));
    NamePattern exact = name_pattern(" My");
    EXPECT_FALSE(text_holds(exact, "my file", true, true));
}

// The ASCII fast path answers as the wide compare does: names of every
// length around a word of eight bytes, the pattern at either end and in
// either case, and bytes past ASCII anywhere, which the fast path must see
// to leave the name to the wide compare.
TEST(NamePattern, TheAsciiPathAnswersAsTheWideCompare) {
    const std::vector<std::string> patterns = {"a",  "ab",  "b.",    "report", "z9",
                                               " r", "aab", "1 (2)", "port-",  ""};
    std::vector<std::string> texts = {"",          "a",          "A",      "Ab",        "aAb",
                                      "xxxxxxxAB", "xxxxxxxxab", "REPORT", "my report", "b.b.",
                                      "aaab",      "1 (2).txt",  "Z9",     "port"};
    // A letter past ASCII (É, 0xc3 0x89) at each place of a 17-byte name.
    const std::string plain = "xxreportxx.b.aabz9";
    for (std::size_t at = 0; at < plain.size(); ++at)
        texts.push_back(plain.substr(0, at) + "\xc3\x89" + plain.substr(at));
    for (const char* locale : {"C", "C.UTF-8"}) {
        LocaleScope scope(locale);
        ASSERT_TRUE(scope.ok) << locale;
        int held = 0;
        for (const std::string& text : patterns) {
            NamePattern fast = name_pattern(text);
            ASSERT_TRUE(fast.ascii_fast) << text;
            NamePattern wide = fast;
            wide.ascii_fast = false;
            for (const std::string& name : texts) {
                for (bool anchored : {false, true}) {
                    for (bool past_blank : {false, true}) {
                        SCOPED_TRACE(std::string(locale) + ": \"" + text + "\" in \"" + name +
                                     "\"" + (anchored ? ", anchored" : "") +
                                     (past_blank ? ", past the blank" : ""));
                        const bool holds = text_holds(wide, name, anchored, past_blank);
                        EXPECT_EQ(text_holds(fast, name, anchored, past_blank), holds);
                        held += holds;
                    }
                }
            }
        }
        EXPECT_GT(held, 100) << "the cases should hold often enough to tell";
    }
}

} // namespace
