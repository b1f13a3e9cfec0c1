// The manual page and the help screen against the key table: every key bound
// is on both, and neither names a key that is not bound. The manual renders
// without a single warning, carries the version, and names every key and
// variable of the README.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/key_table.h"

#ifndef FOLVA_MANUAL
#error "FOLVA_MANUAL must name the manual page source"
#endif

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::vector<std::string> split(const std::string& text,
                               const std::vector<std::string>& separators) {
    std::vector<std::string> parts{text};
    for (const std::string& separator : separators) {
        std::vector<std::string> finer;
        for (const std::string& part : parts) {
            std::size_t from = 0, at;
            while ((at = part.find(separator, from)) != std::string::npos) {
                finer.push_back(part.substr(from, at - from));
                from = at + separator.size();
            }
            finer.push_back(part.substr(from));
        }
        parts = finer;
    }
    for (std::string& part : parts)
        part = trimmed(part);
    parts.erase(std::remove(parts.begin(), parts.end(), ""), parts.end());
    return parts;
}

// Key names compare without case ("Page Down", "PAGE_DOWN_KEY"); a key that
// is one character is that character.
std::string normal_key(std::string key) {
    if (key.size() > 1)
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return std::tolower(c); });
    return key;
}

// What a roff line shows, for the few escapes and font macros a key list uses.
std::string shown_text(const std::string& roff) {
    std::string line = roff;
    if (!line.empty() && line[0] == '.') {
        // A font macro: its arguments, quoted or not, set without blanks.
        std::size_t space = line.find(' ');
        std::string macro = line.substr(1, space == std::string::npos ? space : space - 1);
        bool joined = macro.size() == 2;
        std::string args = space == std::string::npos ? "" : line.substr(space + 1);
        line.clear();
        for (std::size_t i = 0; i < args.size();) {
            if (args[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t end;
            if (args[i] == '"') {
                end = args.find('"', i + 1);
                end = end == std::string::npos ? args.size() : end;
                line += args.substr(i + 1, end - i - 1);
                ++end;
            } else {
                end = args.find(' ', i);
                end = end == std::string::npos ? args.size() : end;
                line += args.substr(i, end - i);
            }
            if (!joined)
                line += ' ';
            i = end;
        }
    }
    const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(rs", "\\"}, {"\\(ti", "~"}, {"\\(aq", "'"}, {"\\&", ""},
        {"\\ ", " "}, {"\\fB", ""},  {"\\fI", ""},    {"\\fR", ""},   {"\\fP", ""}};
    std::string shown;
    for (std::size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const auto& [escape, text] : escapes) {
            if (line.compare(i, escape.size(), escape) == 0) {
                shown += text;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            shown += line[i++];
    }
    return trimmed(shown);
}

// Every key or variable named in a tag of the manual's lists (the line
// after each .TP), in the whole page or in one section (".SH KEYS").
std::set<std::string> manual_keys(const std::string& section = "") {
    std::set<std::string> keys;
    std::vector<std::string> lines = lines_of(read_file(FOLVA_MANUAL));
    bool inside = section.empty();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!section.empty() && lines[i].rfind(".SH ", 0) == 0)
            inside = lines[i] == ".SH " + section;
        if (!inside || lines[i] != ".TP")
            continue;
        for (const std::string& key : split(shown_text(lines[i + 1]), {", "}))
            keys.insert(normal_key(key));
    }
    return keys;
}

// The help screen's name for a key, as the manual writes it; empty for a
// word that is no key (the "cmd" of "! cmd").
std::string manual_name(const std::string& help_name) {
    if (help_name.size() == 2 && help_name[0] == '^')
        return std::string("Ctrl-") + help_name[1];
    if (help_name.size() == 5 && help_name.compare(0, 4, "ESC-") == 0)
        return std::string("ESC ") + static_cast<char>(std::tolower(help_name[4]));
    if (help_name == "SPC")
        return "Space";
    if (help_name == "CR")
        return "Return";
    if (help_name.size() > 4 && help_name.compare(help_name.size() - 4, 4, "_KEY") == 0) {
        std::string name = help_name.substr(0, help_name.size() - 4);
        std::replace(name.begin(), name.end(), '_', ' ');
        return name;
    }
    bool word =
        help_name.size() > 1 && std::all_of(help_name.begin(), help_name.end(),
                                            [](unsigned char c) { return std::islower(c); });
    return word ? "" : help_name;
}

// The names in the key column of help lines, as the help writes them; the
// key column ends where the text begins.
std::set<std::string> help_column_names(const std::vector<const char*>& lines) {
    const std::size_t key_column = 4, text_column = 23;
    std::set<std::string> names;
    for (std::string line : lines) {
        if (line.compare(0, key_column, std::string(key_column, ' ')) != 0)
            continue; // a heading or a blank line
        std::string column = line.substr(key_column, text_column - key_column);
        for (const std::string& name : split(column, {" "}))
            if (!manual_name(name).empty())
                names.insert(name);
    }
    return names;
}

// The keys of the help screen, as the manual names them.
std::vector<std::string> help_screen_keys() {
    std::vector<std::string> keys;
    for (const std::string& name : help_column_names(help_lines()))
        keys.push_back(manual_name(name));
    return keys;
}

// The names the help gives one binding's keys, and the answers it names.
std::set<std::string> bound_names(const KeyBinding& binding) {
    std::set<std::string> names(binding.answers.begin(), binding.answers.end());
    for (int key : binding.keys) {
        if (key == 0)
            break;
        names.insert(help_key_name(key));
    }
    return names;
}

// What the first column of a README table names (keys or variables): the
// first cell of each row but the heading, names separated by commas or
// slashes, in backquotes or not.
std::vector<std::string> readme_names(const std::string& section, const std::string& heading) {
    std::vector<std::string> names;
    bool inside = false;
    for (std::string line : lines_of(read_file(FOLVA_README))) {
        if (line.rfind("## ", 0) == 0)
            inside = line == "## " + section;
        if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| " + heading + " |", 0) == 0)
            continue;
        std::string cell = line.substr(2, line.find(" | ") - 2);
        cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
        // A table cell writes the key `|' as "\|".
        for (std::size_t at; (at = cell.find("\\|")) != std::string::npos;)
            cell.erase(at, 1);
        for (const std::string& name : split(cell, {", ", " / "}))
            names.push_back(name);
    }
    return names;
}

TEST(Manual, RendersWithoutWarningsAndCarriesTheVersion) {
    std::string command = std::string(FOLVA_GROFF) + " -man -ww -z '" FOLVA_MANUAL "' 2>&1";
    FILE* groff = popen(command.c_str(), "r");
    ASSERT_NE(groff, nullptr);
    std::string said;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, groff))
        said.append(buffer, n);
    int status = pclose(groff);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_EQ(said, "") << "groff's warnings";

    std::string title = lines_of(read_file(FOLVA_MANUAL)).at(0);
    EXPECT_NE(title.find("\"folva " FOLVA_VERSION "\""), std::string::npos) << title;
}

TEST(Manual, NamesEveryKeyAndVariableOfTheHelpScreenAndTheReadme) {
    const std::set<std::string> listed = manual_keys();
    ASSERT_GT(listed.size(), 30u) << "the key lists were not found";
    const std::pair<const char*, std::vector<std::string>> sources[] = {
        {"help screen's key", help_screen_keys()},
        {"README's key", readme_names("Keys", "Keys")},
        {"README's variable", readme_names("Environment", "Variable")}};
    for (const auto& [source, names] : sources) {
        ASSERT_FALSE(names.empty()) << "no " << source << " found";
        for (const std::string& name : names)
            EXPECT_TRUE(listed.count(normal_key(name)))
                << "the " << source << " `" << name << "' is not in the manual page";
    }
}

TEST(KeyTable, EveryBindingIsOnTheHelpScreenAsItsKeysAre) {
    for (const KeyBinding& binding : key_bindings()) {
        ASSERT_FALSE(binding.help.empty());
        std::set<std::string> bound = bound_names(binding);
        std::set<std::string> shown = help_column_names(binding.help);
        for (const std::string& name : bound)
            EXPECT_TRUE(shown.count(name))
                << "`" << name << "' is bound but not on its help line: " << binding.help[0];
        for (const std::string& name : shown)
            EXPECT_TRUE(bound.count(name))
                << "the help names `" << name
                << "' but the table does not bind it: " << binding.help[0];
    }
}

TEST(KeyTable, TheManualNamesEveryKeyBoundAndNoOther) {
    const std::set<std::string> manual = manual_keys();
    std::set<std::string> listing_keys;
    for (const KeyBinding& binding : key_bindings()) {
        for (const std::string& name : bound_names(binding)) {
            std::string key = normal_key(manual_name(name));
            EXPECT_TRUE(manual.count(key)) << "`" << key << "' is bound but not in the manual page";
            if (binding.run != nullptr)
                listing_keys.insert(key);
        }
    }
    const std::set<std::string> documented = manual_keys("KEYS");
    ASSERT_GT(documented.size(), 30u) << "the manual's KEYS section was not found";
    for (const std::string& key : documented)
        EXPECT_TRUE(listing_keys.count(key))
            << "the manual's KEYS names `" << key << "', which the table does not bind";
}

TEST(KeyTable, AKeyRunsOneCommand) {
    std::set<int> seen;
    for (const KeyBinding& binding : key_bindings()) {
        if (binding.run == nullptr)
            continue;
        for (int key : binding.keys) {
            if (key == 0)
                break;
            EXPECT_TRUE(seen.insert(key).second) << "`" << help_key_name(key) << "' bound twice";
            EXPECT_EQ(binding_for(key), &binding);
        }
    }
    EXPECT_EQ(binding_for('x'), nullptr);
    EXPECT_EQ(binding_for(escaped('x')), nullptr);
}

} // namespace
