// folva on the system's own entries of the terminals people use: starting,
// paging with the entry's keys, searching, a resize and quitting show the
// right screens.
#include <termcap.h>

#include <algorithm>

#include "folva_screen.h"
#include "harness.h"
#include "steps.h"

namespace e2e {
namespace {

const std::vector<std::string> real_terminals = {
    "xterm-256color", "screen", "tmux-256color", "linux", "vt100", "vt220", "ansi",
};

// A key string of the entry, or fallback when the entry has none.
std::string entry_key(const std::string& term, const char* code, const std::string& fallback) {
    char buffer[4096];
    if (tgetent(buffer, term.c_str()) != 1)
        return fallback;
    char area[512];
    char* p = area;
    const char* value = tgetstr(code, &p);
    return value && value != reinterpret_cast<char*>(-1) ? std::string(value) : fallback;
}

class RealTerminal : public ::testing::TestWithParam<std::string> {};

TEST_P(RealTerminal, StartsPagesSearchesAndQuitsWithTheRightScreens) {
    const std::string term = GetParam();
    char entry[4096];
    ASSERT_EQ(tgetent(entry, term.c_str()), 1) << term << " is not installed";
    WorkDir w;
    for (int i = 0; i < 60; ++i)
        w.file("f" + std::to_string(i / 10) + std::to_string(i % 10));
    Options o = w.options_naming_it();
    o.term = term;
    auto& [s, view, title] = w.start(o);
    ASSERT_TRUE(s.wait_idle());
    ASSERT_TRUE(shows(s, view, title, read_done));

    // Each key as the terminal sends it, and the key it stands for in the model.
    struct Key {
        std::string sent, model;
    };
    const Key down{entry_key(term, "kd", "j"), "j"}, up{entry_key(term, "ku", "k"), "k"};
    const Key page_down{entry_key(term, "kN", "\x06"), "\x06"};
    const Key page_up{entry_key(term, "kP", "\x02"), "\x02"};
    for (const Key& key : {down, down, down, page_down, page_down, up, up, page_up, page_down, down,
                           Key{"\x06", "\x06"}, Key{"b", "b"}}) {
        SCOPED_TRACE(::testing::PrintToString(key.sent));
        ASSERT_TRUE(settle(s, key.sent));
        view.key(key.model);
        ASSERT_TRUE(shows(s, view, title));
    }
    // Found on the screen below the cursor, then below the screen: the top row.
    for (const std::string name : {"f40", "f55"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(settle(s, "/" + name + "\r"));
        int index = index_of_name(view.lines, name);
        view.current = index;
        if (index > view.last) {
            view.first = index;
            view.last = std::min(index + view.listing_rows(), int(view.lines.size())) - 1;
        }
        view.row = index - view.first;
        ASSERT_TRUE(shows(s, view, title));
    }
    // And at another size.
    s.resize(20, 70);
    ASSERT_TRUE(s.wait_idle());
    view.resize(20, 70);
    ASSERT_TRUE(shows(s, view, title_line(absolute(w.path), 70)));
    s.send("Q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(same_modes(s.settings_now(), s.settings_before()));
    EXPECT_EQ(s.sanitizer_reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, RealTerminal, ::testing::ValuesIn(real_terminals),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace e2e
