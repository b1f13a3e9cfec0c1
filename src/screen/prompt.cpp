/*
 * Reads answers key by key on the message row and keeps the row in step with the text. prompt_for
 * runs the loop: a key changes prompt_answer, its echo goes to stdout, and a flush sends it before
 * the next read. The room in PromptRow decides when the row is full; the row then shows just the
 * tail of the answer while prompt_answer keeps the whole. Tab passes the answer through
 * split_for_completion and complete_file_name, and what they find is added by the same path as
 * typed characters. Answers and completions are returned as pointers into static strings.
 */
#include "screen/prompt.h"

#include <dirent.h>
#include <pwd.h>
#include <termcap.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dir_view.h"
#include "core/string.h"
#include "screen/keyboard.h"
#include "screen/message.h"
#include "screen/paint.h"
#include "screen/terminal.h"

namespace {

constexpr const char* abort_hint = "(C-g to Abort) ";
constexpr int ctrl_g = 7;
constexpr int ctrl_h = 8;
constexpr int tab = 9;
constexpr int return_key = 13;

std::string prompt_answer;
// Holds the text complete_file_name returns a pointer to, until a later completion replaces it.
std::string completion;

void ring_bell() {
    put_char(7);
}

void write_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The count can be zero or negative on a very narrow screen, where half() - 1 is; without the
// first test a negative one would make substr start past the end and throw.
std::string last_chars(const std::string& text, int count) {
    if (count <= 0)
        return "";
    return static_cast<int>(text.size()) <= count ? text : text.substr(text.size() - count);
}

// The message row as it reads while an answer is typed.
struct PromptRow {
    std::string shown_prompt; // "(C-g to Abort) " and the prompt
    int room;                 // columns left on the row for the answer
};

int half() {
    return columns / 2;
}

// The row is full: show the end of the answer and go on from the middle.
void scroll_answer(PromptRow& row) {
    cursor_to_last_row();
    clear_to_eol();
    // With 80 columns the last 39 characters are shown and 41 columns stay free, so typing goes on
    // without a repaint at each key.
    write_text(last_chars(prompt_answer, half() - 1));
    row.room = half() + 1;
}

void repaint_row(PromptRow& row) {
    cursor_to_last_row();
    clear_to_eol();
    int p = static_cast<int>(row.shown_prompt.size());
    int len = static_cast<int>(prompt_answer.size());
    // The comparison is strict so that at least one column stays free for the cursor. The prompt
    // is given up first, then the start of the answer.
    if (len + p < columns) {
        write_text(row.shown_prompt);
        write_text(prompt_answer);
        row.room = columns - p - len;
    } else if (len < columns) {
        write_text(prompt_answer);
        row.room = columns - len;
    } else {
        write_text(last_chars(prompt_answer, half() - 1));
        row.room = half() + 1;
    }
}

void add_to_answer(PromptRow& row, const std::string& text) {
    prompt_answer += text;
    row.room -= static_cast<int>(text.size());
    // Room 1 means the cursor stands on the last column. A character there would bring it to 0, so
    // the row scrolls instead and the last column is not written.
    if (row.room > 0)
        write_text(text);
    else
        scroll_answer(row);
}

void rub_out(PromptRow& row) {
    if (prompt_answer.empty()) {
        ring_bell();
        return;
    }
    if (bs)
        put_char(ctrl_h);
    else if (le)
        send_cap(le);
    else
        send_cap(BC);
    // The cursor already stands on the character to remove. It is the last one on the row, so
    // clearing to the end of the line does the same as deleting it.
    if (dc) {
        send_cap(dm);
        send_cap(dc);
        send_cap(ed);
    } else {
        clear_to_eol();
    }
    prompt_answer.pop_back();
    // Nothing is left on the row, though a scrolled answer may have more: at 80 columns, 39
    // rubouts after a scroll raise room from 41 to 80. The repaint brings the earlier text back.
    if (++row.room == columns)
        repaint_row(row);
}

// Splits the answer into the directory to look in and the name's beginning;
// false when there is nothing to complete.
bool split_for_completion(const std::string& answer, std::string& dir, std::string& prefix) {
    if (answer[0] == '~') {
        if (answer.size() < 2 || answer[1] != '/')
            return false;
        std::string expanded = expand_home(answer.c_str());
        std::size_t slash = expanded.rfind('/');
        dir = expanded.substr(0, slash);
        prefix = expanded.substr(slash + 1);
        if (dir.empty())
            dir.push_back('/'); // not = "/": GCC 12 at -O3 warns of an overlap (-Wrestrict)
        return true;
    }
    std::size_t slash = answer.rfind('/');
    const char* shown = dir_stack->top->dir_name;
    if (slash == std::string::npos) {
        dir = shown;
        prefix = answer;
    } else if (answer == "/") {
        return false;
    } else if (slash == 0) {
        dir = "/";
        prefix = answer.substr(1);
    } else if (answer[0] == '/') {
        dir = answer.substr(0, slash);
        prefix = answer.substr(slash + 1);
    } else {
        // A relative answer is taken from the directory in view: "src/ma" in /home/u gives
        // "/home/u/src" and "ma".
        dir = std::string(shown) + "/" + answer.substr(0, slash);
        prefix = answer.substr(slash + 1);
    }
    return true;
}

void complete(PromptRow& row, bool allowed) {
    std::string dir, prefix;
    // An empty answer is refused here, since split_for_completion would turn it into an empty
    // prefix that every entry matches.
    if (!allowed || prompt_answer.empty() || !split_for_completion(prompt_answer, dir, prefix)) {
        ring_bell();
        return;
    }
    const char* added = complete_file_name(dir.c_str(), prefix.c_str());
    if (added == nullptr) {
        ring_bell();
        return;
    }
    add_to_answer(row, added);
}

} // namespace

bool is_backspace_key(int key, bool accept_bc) {
    if (key == ctrl_h)
        return true;
    // A backspace string of several characters is not a key of its own.
    if (accept_bc && BC != nullptr && BC[0] != '\0' && BC[1] == '\0' &&
        key == static_cast<signed char>(BC[0]))
        return true;
    // Most terminals send their erase character, often DEL, for Backspace.
    const struct termios* cooked = saved_terminal_settings();
    // A disabled erase character holds _POSIX_VDISABLE, and a key of that value must not count as
    // backspace. The cast matches prompt_for, which passes keys as signed char values.
    return cooked != nullptr && cooked->c_cc[VERASE] != _POSIX_VDISABLE &&
           key == static_cast<signed char>(cooked->c_cc[VERASE]);
}

void wait_for_key(const char* text) {
    char key;
    do {
        send_cap(so);
        show_message(text);
        send_cap(se);
        std::fflush(stdout);
    } while (read_raw_key(&key) != 1);
}

const char* prompt_for(const char* prompt, bool completion_on) {
    PromptRow row{std::string(abort_hint) + prompt, 0};
    int p = static_cast<int>(row.shown_prompt.size());
    cursor_to_last_row();
    int shown = p;
    if (p < columns) {
        write_text(row.shown_prompt);
    } else {
        shown = half() - 1;
        write_text(last_chars(row.shown_prompt, shown));
    }
    std::fflush(stdout);
    row.room = columns - shown;
    prompt_answer.clear();
    for (;;) {
        char raw;
        if (read_raw_key(&raw) != 1) {
            // No key came: the row is drawn again from prompt_answer, with room worked out afresh
            // from columns, and the answer so far is kept.
            repaint_row(row);
            std::fflush(stdout);
            continue;
        }
        int key = static_cast<signed char>(raw);
        if (key == return_key) {
            cursor_to_last_row();
            clear_to_eol();
            std::fflush(stdout);
            // Return on an empty answer gives an empty string, not null, so callers can tell it
            // from an abort.
            return prompt_answer.c_str();
        }
        if (key == ctrl_g) {
            restore_cursor(*dir_stack->top);
            show_message("Aborted");
            return nullptr;
        }
        // Bytes above 127 are negative here and isprint is not defined for them, hence the sign
        // test first. Printable keys also come before the backspace test, so a printable erase
        // character is typed.
        if (key >= 0 && std::isprint(key))
            add_to_answer(row, std::string(1, static_cast<char>(key)));
        else if (is_backspace_key(key, false))
            rub_out(row);
        else if (key == tab)
            complete(row, completion_on);
        else
            ring_bell();
        std::fflush(stdout);
    }
}

const char* complete_file_name(const char* dir, const char* prefix) {
    DIR* entries = opendir(dir);
    if (entries == nullptr)
        return nullptr;
    std::size_t prefix_length = std::strlen(prefix);
    std::vector<std::string> matches;
    while (dirent* entry = readdir(entries)) {
        if (std::strncmp(entry->d_name, prefix, prefix_length) == 0)
            matches.emplace_back(entry->d_name);
    }
    closedir(entries);
    if (matches.empty())
        return nullptr;
    // Extend the prefix for as long as every match agrees.
    std::size_t common = matches[0].size();
    // Each match can only shorten common, never below the prefix length. For "ma" with main.cpp
    // and main.h it goes from 8 to 5, and "in." is returned.
    for (const std::string& match : matches) {
        std::size_t i = prefix_length;
        while (i < common && i < match.size() && match[i] == matches[0][i])
            ++i;
        common = i;
    }
    if (common <= prefix_length)
        return nullptr;
    completion = matches[0].substr(prefix_length, common - prefix_length);
    return completion.c_str();
}

const char* expand_home(const char* path) {
    static String home;
    static bool home_known = false;
    static String expanded;
    if (!home_known) {
        // HOME wins over the password entry and is read once; the entry is looked up again on each
        // call while HOME is not set.
        if (const char* value = std::getenv("HOME")) {
            home = String(value);
            home_known = true;
        } else if (passwd* entry = getpwuid(getuid())) {
            home = String(entry->pw_dir);
        } else {
            return path;
        }
    }
    // The caller's own pointer comes back here, so the result lives no longer than path does.
    if (path[0] != '~')
        return path;
    expanded = home + String(path + 1);
    return expanded.chars();
}
