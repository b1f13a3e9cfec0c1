#include "screen/program_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "screen/signals.h"

namespace {

int last_directory_fd = -1;
int picks_fd = -1;
char pick_separator = '\n';
volatile sig_atomic_t picked = 0;
volatile sig_atomic_t end_written = 0;

// The name a signal's end writes, with its newline: swapped in whole while
// the signals that end folva wait, so that a handler never sees half of one.
char* shown_name = nullptr;
std::size_t shown_length = 0;

bool write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// A file that can be emptied is emptied; a pipe (/dev/fd/3 of a shell's
// command substitution) cannot be, and needs not.
void empty_file(int fd) {
    if (ftruncate(fd, 0) == 0)
        lseek(fd, 0, SEEK_SET);
}

int open_for_writing(const char* file) {
    return open(file, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

} // namespace

bool keep_last_directory_in(const char* file) {
    last_directory_fd = open_for_writing(file);
    if (last_directory_fd < 0)
        return false;
    std::atexit(write_end_records);
    return true;
}

bool keep_picks_in(const char* file, char separator) {
    picks_fd = open_for_writing(file);
    if (picks_fd < 0)
        return false;
    empty_file(picks_fd);
    pick_separator = separator;
    return true;
}

bool picking() {
    return picks_fd >= 0;
}

void note_directory_shown(const char* name) {
    if (last_directory_fd < 0)
        return;
    std::size_t length = std::strlen(name);
    if (shown_name != nullptr && length + 1 == shown_length &&
        std::memcmp(shown_name, name, length) == 0)
        return;
    char* fresh = new char[length + 1];
    std::memcpy(fresh, name, length);
    fresh[length] = '\n';
    sigset_t previous;
    block_ending_signals(previous);
    char* old = shown_name;
    shown_name = fresh;
    shown_length = length + 1;
    restore_signal_mask(previous);
    delete[] old;
}

bool write_picks(const std::vector<std::string>& names) {
    if (picks_fd < 0)
        return false;
    empty_file(picks_fd);
    for (const std::string& name : names) {
        if (!write_all(picks_fd, name.data(), name.size()) ||
            !write_all(picks_fd, &pick_separator, 1))
            return false;
    }
    picked = 1;
    return true;
}

int quit_status() {
    return picks_fd >= 0 && !picked ? 1 : 0;
}

void write_end_records() {
    // A signal that ends folva while the end of q writes waits for the
    // write: its handler, finding it done, ends at once.
    sigset_t previous;
    block_ending_signals(previous);
    if (!end_written && last_directory_fd >= 0 && shown_name != nullptr) {
        end_written = 1;
        int saved_errno = errno;
        empty_file(last_directory_fd);
        write_all(last_directory_fd, shown_name, shown_length);
        errno = saved_errno;
    }
    restore_signal_mask(previous);
}
