// Changes of the window that folva answers where it waits for keys: a new
// size (SIGWINCH) and a continue after a stop (SIGCONT). The signals are
// held back everywhere but in that wait, so that nothing else is cut short
// by them and none can slip in between a last look and the wait; they only
// note the change, and the keyboard read answers it: it takes the size
// afresh and has whatever is waiting for keys repaint the screen.
#pragma once

#include <signal.h>

#include <functional>

// What a repaint covers: the whole screen, or the message row alone over
// whatever lies beneath it (the listing under a prompt).
enum class Covers { whole_screen, message_row };

// While it lives, a change of the window is answered by repaint, run after
// the repaints beneath it down to the nearest that covers the whole screen.
// Pushed by whoever waits for keys: the listing, a prompt, a question, help.
class RepaintOnWindowChange {
  public:
    RepaintOnWindowChange(std::function<void()> repaint, Covers covers);
    ~RepaintOnWindowChange();
    RepaintOnWindowChange(const RepaintOnWindowChange&) = delete;
    RepaintOnWindowChange& operator=(const RepaintOnWindowChange&) = delete;

    std::function<void()> repaint;
    Covers covers;
};

// SIGWINCH and SIGCONT only note that the window changed, and are blocked
// from here on but in wait_for_keyboard.
void install_window_signal_handlers();
// Takes the window's signals out of a mask: a child must start with them
// let through, and so must the key wait.
void let_window_signals_through(sigset_t& mask);
// Adds them to a set (async-signal-safe: for the stop handler).
void add_window_signals(sigset_t& set);
// For the stop handler: folva runs again and must take the terminal back.
void note_continued();
// Whether a change is noted and not yet answered.
bool window_change_pending();

// Takes the terminal back after a stop and the size afresh when a change was
// noted, and repaints through the repaints pushed. Run by the keyboard read
// before each wait, and so after every signal that cut one short.
void answer_window_changes();
// The same, whether or not anything was noted: Ctrl-L.
void repaint_at_current_size();

// Waits until fd has a byte (or its end) to read, for at most timeout_ms
// when that is not negative: one system call, the only place the window's
// signals come in. 1 when fd can be read, 0 at the timeout, -1 with errno
// EINTR when a signal came (a change is then noted), or another errno when
// the wait itself failed.
int wait_for_keyboard(int fd, int timeout_ms);
// The same wait, for fd or for other_fd as well: 2 when other_fd can be read
// and fd cannot.
int wait_for_keyboard_or(int fd, int other_fd, int timeout_ms);

// The window is smaller than folva can show: a notice stands alone on the
// screen until it grows, and keys are not taken.
bool window_too_small();
