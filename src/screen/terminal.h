// The terminal: its termcap description, its size, raw and cooked modes,
// and the few output conventions every drawing routine uses.
#pragma once

#include <termios.h>

#include "core/screen_layout.h"

// The screen's size and rows, at least 5 rows once set up; changed only by
// set_screen_size. Read by the screen's own routines: the others are given
// the layout.
extern const ScreenLayout& screen_layout;

// Capabilities, named by their termcap codes. Strings are null when absent,
// flags are 1 when present. `do` is a keyword, hence `do_`.
extern const char *al, *AL, *bc, *cd, *ce, *cl, *cm, *cr, *cs, *dc, *dl, *DL, *dm, *do_, *ed;
extern const char *ho, *is, *kd, *ke, *ks, *ku, *le, *ll, *mr, *me, *pc, *se, *sf, *so, *sr;
extern const char *te, *ti, *up, *ve, *vs;
extern const char *kh, *at7, *kP, *kN; // Home, End, Page Up, Page Down keys
extern const char *kr, *kl, *kD;       // Right and Left arrow, Delete keys
extern int am, bs, da, db, hc, os, xn;

// Any string capability of the terminal loaded, by its termcap code; null
// when absent.
const char* string_capability(const char* code);
// A screen size as rows and columns.
struct WindowSize {
    int rows, columns;
};
// The largest size the screen's records hold (a cursor position is 16 bits).
constexpr int largest_screen_side = 32767;
// The fewest rows folva shows a listing on: listing rows, title, message row.
constexpr int fewest_rows = 5;

// The size as at start-up: the window's, LINES and COLUMNS over it (unless
// they hold no positive number), the entry's numbers for what is still 0;
// clamped to largest_screen_side.
WindowSize window_size_now();
// Whether a size says anything (no -1, no width of 0 or less), and whether
// folva can show a listing at it.
bool size_known(WindowSize size);
bool size_usable(WindowSize size);
// Makes size the screen's and prepares what a signal handler sends at it.
void set_screen_size(WindowSize size);
// Raw mode and the terminal's start strings again, after a stop.
void take_terminal_again();

void setup_terminal();
void load_terminal(const char* name);
void raw_mode_on();
void raw_mode_off();
void reset_terminal();

// The terminal's own modes for full-screen work: cursor addressing (which
// may be a screen of its own), the visible cursor and the keypad keys.
// Entered at set-up and again after a child that had the terminal, since a
// full-screen program leaves them when it ends; left at the end and before
// such a child.
void enter_screen_modes();
void leave_screen_modes();

int put_char(int c);
// The bell, sent at once: a key that means nothing here.
void ring_bell();
void send_cap(const char* cap, int affected = 1);
void move_cursor(int col, int row);
// To the start of the row below, as a new line of output begins.
void cursor_to_next_row();
// One row up or down in the same column, where the terminal has a string for
// it (false otherwise: nothing was sent).
enum class RowStep { up, down };
bool step_cursor(RowStep step);
// Clears count rows from the cursor's down, the cursor going down a row
// between them and staying on the last.
void clear_rows_down(int count);
void home_cursor();
void cursor_to_last_row();
void clear_to_eol();
void clear_screen();

// What the keyboard's interrupt (Ctrl-C) and quit (Ctrl-\) characters do
// in raw mode. While folva reads keys, the interrupt character is read as a
// key, in order with the keys typed before it: typed at once after the key
// that opens a prompt, it is the prompt's; in the listing it ends folva as
// the signal does. A signal raised by the terminal could overtake those
// keys, however the prompt switched it off afterwards.
enum class SignalKeys {
    reading,    // Ctrl-C a key, Ctrl-\ its signal
    child_runs, // both their signals, for a child that runs in raw mode
    all_keys,   // both keys: a pause after a child, which one more ends
};
// Sets what the characters do for as long as it lives (in raw mode at once,
// otherwise from the next raw_mode_on), then what they did before.
struct SignalKeysScope {
    explicit SignalKeysScope(SignalKeys keys);
    ~SignalKeysScope();
    SignalKeysScope(const SignalKeysScope&) = delete;
    SignalKeysScope& operator=(const SignalKeysScope&) = delete;
    SignalKeys previous;
};
// Whether a key is Ctrl-C or the terminal's own interrupt character: what
// aborts a prompt or a question.
bool is_interrupt_key(int key);
// Read as a key where no prompt takes it, the terminal's own interrupt
// character ends folva as its signal would: the terminal given back, status 0.
void end_on_interrupt_character(int key);

// The cooked settings saved when raw mode was entered, for the signal
// handler; null before raw mode was ever entered.
const struct termios* saved_terminal_settings();
// Bytes that give the terminal back, for writing without stdio.
const char* reset_sequence();
// For taking it again after a stop the same way: the raw settings last
// entered (null before) and the start strings.
const struct termios* raw_terminal_settings();
const char* enter_sequence();
