// Changes of the window that folva answers where it waits for keys: a new
// size (SIGWINCH) and a continue after a stop (SIGCONT). The signals only
// note the change; the keyboard read answers it: it takes the size afresh
// and has whatever is waiting for keys repaint the screen.
#pragma once

#include <sys/types.h>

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

// SIGWINCH and SIGCONT only note that the window changed.
void install_window_signal_handlers();
// For the stop handler: folva runs again and must take the terminal back.
void note_continued();
// Whether a change is noted and not yet answered.
bool window_change_pending();

// Takes the terminal back after a stop and the size afresh when a change was
// noted, and repaints through the repaints pushed. Run by the keyboard read
// before it waits and whenever the wait is cut short by a signal.
void answer_window_changes();
// The same, whether or not anything was noted: Ctrl-L.
void repaint_at_current_size();

// A read of the keyboard that the window's signals cut short (EINTR), where
// every other call is restarted after them. errno as read left it.
ssize_t read_interruptibly(int fd, void* buffer, size_t size);

// The window is smaller than folva can show: a notice stands alone on the
// screen until it grows, and keys are not taken.
bool window_too_small();
