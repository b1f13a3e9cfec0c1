#include "screen/window_size.h"

#include <poll.h>
#include <termcap.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/terminal.h"

namespace {

constexpr int window_signal_numbers[] = {SIGWINCH, SIGCONT};

volatile sig_atomic_t resize_noted = 0;
volatile sig_atomic_t continue_noted = 0;
bool too_small = false;
// The signal mask while folva waits for a key: its own with the window's
// signals let through. None until the handlers are installed.
sigset_t key_wait_mask;
bool key_wait_mask_set = false;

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

void catch_window_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // Delivered only inside the key wait, which is never restarted; should
    // one come anywhere else, what it cut short goes on.
    action.sa_flags = SA_RESTART;
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = note_continue;
    sigaction(SIGCONT, &action, nullptr);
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

// What folva sent for the old size may reach the terminal after it took the
// new one: a scroll region of the old whole screen among it would keep the
// repaint's line feeds from passing the old last row.
void scroll_region_over_whole_screen(int rows) {
    if (cs)
        send_cap(tgoto(cs, rows - 1, 0));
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
        scroll_region_over_whole_screen(size.rows);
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
    catch_window_signals();
    // Blocked, a change noted after the last look before the wait cannot be
    // missed: it stays pending and ends the wait the moment it begins.
    sigset_t window;
    sigemptyset(&window);
    add_window_signals(window);
    sigprocmask(SIG_BLOCK, &window, &key_wait_mask);
    let_window_signals_through(key_wait_mask);
    key_wait_mask_set = true;
}

void let_window_signals_through(sigset_t& mask) {
    for (int signal_number : window_signal_numbers)
        sigdelset(&mask, signal_number);
}

void add_window_signals(sigset_t& set) {
    for (int signal_number : window_signal_numbers)
        sigaddset(&set, signal_number);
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
    // Noted again from here on, a change is answered at the next wait.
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

int wait_for_keyboard(int fd, int timeout_ms) {
    pollfd keyboard{fd, POLLIN, 0};
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int ready = ppoll(&keyboard, 1, timeout_ms < 0 ? nullptr : &timeout,
                      key_wait_mask_set ? &key_wait_mask : nullptr);
    return ready > 0 ? 1 : ready;
}

int wait_for_keyboard_or(int fd, int other_fd, int timeout_ms) {
    pollfd both[2] = {{fd, POLLIN, 0}, {other_fd, POLLIN, 0}};
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    int ready = ppoll(both, 2, timeout_ms < 0 ? nullptr : &timeout,
                      key_wait_mask_set ? &key_wait_mask : nullptr);
    if (ready <= 0)
        return ready;
    return both[0].revents != 0 ? 1 : 2;
}

bool window_too_small() {
    return too_small;
}
