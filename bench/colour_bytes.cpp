// The bytes folva sends with names in colour and the current line
// underlined, beside those it sends without: for the first screen, a down
// key and a page down, on an 80x24 pseudo-terminal with eight colours, in a
// directory of mixed files (directories, programs, pictures, texts, links).
// Prints a Markdown table.
//
//     colour_bytes DIR
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The colours dircolors gives for xterm.
std::string dircolors_value() {
    std::string text;
    if (FILE* pipe = popen("TERM=xterm dircolors -b", "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    std::size_t from = text.find('\'');
    std::size_t to = text.find('\'', from + 1);
    return from == std::string::npos || to == std::string::npos
               ? ""
               : text.substr(from + 1, to - from - 1);
}

struct Bytes {
    std::size_t first = 0, down = 0, page_down = 0;
};

std::optional<Bytes> measure(const std::string& dir, const Env& env) {
    e2e::Options options;
    options.term = "folva-colour";
    options.cwd = dir;
    options.env = env;
    e2e::Session session(options);
    if (!session.wait_idle())
        return std::nullopt;
    Bytes bytes;
    bytes.first = session.bytes().size();
    for (auto [keys, count] : {std::pair{"j", &bytes.down}, std::pair{"\x06", &bytes.page_down}}) {
        std::size_t mark = session.mark();
        session.send(keys);
        if (!session.wait_idle())
            return std::nullopt;
        *count = session.bytes().size() - mark;
    }
    session.send("Q");
    session.wait_exit();
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: colour_bytes DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string colours = dircolors_value();
    const std::vector<std::pair<const char*, Env>> modes = {
        {"no LS_COLORS", {}},
        {"LS_COLORS (dircolors), current line underlined", {{"LS_COLORS", colours}}},
        {"LS_COLORS, FOLVA_CURSOR_LINE=off",
         {{"LS_COLORS", colours}, {"FOLVA_CURSOR_LINE", "off"}}},
        {"no LS_COLORS, FOLVA_CURSOR_LINE=on", {{"FOLVA_CURSOR_LINE", "on"}}},
    };
    std::cout << "| names | first screen | down key | page down |\n|---|---:|---:|---:|\n";
    for (const auto& [label, env] : modes) {
        std::optional<Bytes> bytes = measure(dir, env);
        if (!bytes) {
            std::cerr << "colour_bytes: folva did not settle (" << label << ")\n";
            return 1;
        }
        std::cout << "| " << label << " | " << bytes->first << " | " << bytes->down << " | "
                  << bytes->page_down << " |\n";
    }
    return 0;
}
