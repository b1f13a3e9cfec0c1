/*
 * Fills a pipe with the given bytes and makes its reading end descriptor 0; the destructor puts
 * back the descriptor saved by dup.
 */
#include "keyboard_feed.h"

#include <unistd.h>

KeyboardFeed::KeyboardFeed(const std::string& keys) {
    int ends[2];
    if (pipe(ends) != 0)
        _exit(2);
    if (write(ends[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        _exit(2);
    saved_stdin = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    write_end = ends[1];
}

KeyboardFeed::~KeyboardFeed() {
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    close(write_end);
}
