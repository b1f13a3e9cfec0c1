#include "screen/window_size.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/terminal.h"

namespace {

volatile sig_atomic_t resize_noted = 0;
volatile sig_atomic_t continue_noted = 0;
bool too_small = false;

std::vector<RepaintOnWindowChange*>& repaints() {
    static std::vector<RepaintOnWindowChange*> stack;
    return stack;
}

void note_resize(int) {
    resize_noted = 1;
}

void note_continue(int) {
    continue_noted = 1;
}

// Outside a keyboard read the signals restart what they interrupt: reading a
// listing or writing the screen must not fail for a resize. The stop's own
// handler counts too: the continue it ends in is noted inside it, and a read
// it restarted would wait for a key before the repaint.
void catch_window_signals(bool restart) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = note_continue;
    sigaction(SIGCONT, &action, nullptr);
    struct sigaction stop {};
    if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_DFL &&
        stop.sa_handler != SIG_IGN) {
        stop.sa_flags = restart ? stop.sa_flags | SA_RESTART : stop.sa_flags & ~SA_RESTART;
        sigaction(SIGTSTP, &stop, nullptr);
    }
}

void show_too_small_notice(WindowSize size) {
    static const char notice[] = "Window too small";
    clear_screen();
    home_cursor();
    // Short of the last column: on a one-row window it would scroll.
    int room = size.columns - 1;
    int length = static_cast<int>(sizeof notice - 1);
    std::fwrite(notice, 1, room < length ? (room > 0 ? room : 0) : length, stdout);
}

void repaint_everything() {
    auto& stack = repaints();
    std::size_t from = stack.size();
    while (from > 0 && stack[from - 1]->covers != Covers::whole_screen)
        --from;
    if (from > 0)
        --from;
    else
        clear_screen(); // nothing paints the rows beneath
    for (std::size_t i = from; i < stack.size(); ++i)
        stack[i]->repaint();
}

void answer(bool continued) {
    if (continued)
        take_terminal_again();
    WindowSize size = window_size_now();
    if (!size_known(size))
        size = {screen_layout.rows,
                screen_layout.columns}; // nothing to go by: keep the size in use
    too_small = !size_usable(size);
    if (too_small) {
        show_too_small_notice(size);
    } else {
        set_screen_size(size);
        repaint_everything();
    }
    std::fflush(stdout);
}

} // namespace

RepaintOnWindowChange::RepaintOnWindowChange(std::function<void()> repaint_with, Covers covers_what)
    : repaint(std::move(repaint_with)), covers(covers_what) {
    repaints().push_back(this);
}

RepaintOnWindowChange::~RepaintOnWindowChange() {
    auto& stack = repaints();
    for (auto it = stack.end(); it != stack.begin();) {
        if (*--it == this) {
            stack.erase(it);
            break;
        }
    }
}

void install_window_signal_handlers() {
    catch_window_signals(true);
}

void note_continued() {
    continue_noted = 1;
}

bool window_change_pending() {
    return resize_noted || continue_noted;
}

void answer_window_changes() {
    if (!window_change_pending())
        return;
    // Noted again from here on, a change is answered at the next read.
    bool continued = continue_noted;
    resize_noted = 0;
    continue_noted = 0;
    answer(continued);
}

void repaint_at_current_size() {
    bool continued = continue_noted;
    resize_noted = 0;
    continue_noted = 0;
    answer(continued);
}

ssize_t read_interruptibly(int fd, void* buffer, size_t size) {
    catch_window_signals(false);
    // A change noted since the last look would otherwise wait for a key.
    if (window_change_pending()) {
        catch_window_signals(true);
        errno = EINTR;
        return -1;
    }
    ssize_t got = read(fd, buffer, size);
    int read_errno = errno;
    catch_window_signals(true);
    errno = read_errno;
    return got;
}

bool window_too_small() {
    return too_small;
}
