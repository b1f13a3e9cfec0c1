// The test terminals must offer exactly the capabilities the tests rely on,
// as folva sees them through the termcap interface.
#include <curses.h>
#include <sys/stat.h>
#include <termcap.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// Both a null pointer and the pointer value -1 count as absent. The terminal asked is the one the
// last tgetent loaded, so that call has to come first.
bool has_string(const char* code) {
    char area[512];
    char* p = area;
    char* value = tgetstr(code, &p);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The two defaulted members stand last, so that an entry of the usual 24 lines that is no hard
// copy can leave them out.
struct Entry {
    const char* name;
    std::vector<const char*> present;
    std::vector<const char*> absent;
    bool hard_copy = false;
    int lines = 24;
};

TEST(Terminfo, EntriesOfferTheIntendedCapabilities) {
    struct stat st;
    ASSERT_EQ(stat(terminfo_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // This has to precede the first tgetent, which searches the directory named here.
    setenv("TERMINFO", terminfo_dir().c_str(), 1);
    use_env(FALSE); // the size must come from the entry, not from LINES/COLUMNS

    const std::vector<const char*> scrolling = {"cs", "al", "AL", "dl", "DL", "sf", "sr"};
    const std::vector<const char*> basics = {"cm", "ce", "cl", "cd", "ho", "do", "up",
                                             "le", "cr", "mr", "me", "so", "se", "ku",
                                             "kd", "kh", "@7", "kP", "kN", "ks", "ke"};
    // The first list is taken by value, so basics and full stay unchanged for the next entry.
    auto with = [](std::vector<const char*> a, const std::vector<const char*>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto without = [](std::vector<const char*> a, const std::vector<const char*>& gone) {
        std::erase_if(a, [&](const char* c) {
            // Compared as strings, because equal literals need not share an address.
            return std::find_if(gone.begin(), gone.end(),
                                [&](const char* g) { return std::string(c) == g; }) != gone.end();
        });
        return a;
    };
    const auto full = with(basics, scrolling);
    // A reduced entry is checked both ways: folva-nocs must lack cs and still have the other 27
    // codes of full.
    const std::vector<Entry> entries = {
        {"folva-full", full, {"ti", "te", "bc", "pc"}},
        {"folva-nocs", without(full, {"cs"}), {"cs"}},
        {"folva-noscroll", basics, scrolling},
        {"folva-nocup", without(full, {"cm"}), {"cm"}},
        {"folva-noel", without(full, {"ce"}), {"ce"}},
        {"folva-hc", full, {}, true},
        {"folva-nobs", without(full, {"le"}), {"le", "bc"}},
        {"folva-nolines", full, {}, false, -1},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        char buffer[2048];
        // 1 means the entry was found; without it the queries below would have no entry to answer
        // from, so the test ends here.
        ASSERT_EQ(tgetent(buffer, e.name), 1);
        for (const char* code : e.present)
            EXPECT_TRUE(has_string(code)) << code << " missing";
        for (const char* code : e.absent)
            EXPECT_FALSE(has_string(code)) << code << " present";
        EXPECT_EQ(tgetflag("am"), 1);
        EXPECT_EQ(tgetflag("xn"), 1);
        EXPECT_EQ(tgetflag("hc"), e.hard_copy ? 1 : 0);
        // folva-nobs must leave nothing that could serve as a backspace.
        EXPECT_EQ(tgetflag("bs"), std::string(e.name) == "folva-nobs" ? 0 : 1);
        EXPECT_EQ(tgetnum("co"), 80);
        // tgetnum gives -1 for a number the entry lacks, which is what folva-nolines expects.
        EXPECT_EQ(tgetnum("li"), e.lines);
    }
}

} // namespace
} // namespace e2e
