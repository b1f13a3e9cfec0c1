// The terminal: its termcap description, its size, raw and cooked modes,
// and the few output conventions every drawing routine uses.
#pragma once

#include <termios.h>

extern int rows;    // screen rows, at least 5 once set up
extern int columns; // screen columns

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

void setup_terminal();
void load_terminal(const char* name);
void raw_mode_on();
void raw_mode_off();
// In raw mode, whether the interrupt and quit characters raise their signals
// (as they do from raw_mode_on) or are read as keys.
void keyboard_signal_characters(bool raise_signals);
void reset_terminal();

// The terminal's own modes for full-screen work: cursor addressing (which
// may be a screen of its own), the visible cursor and the keypad keys.
// Entered at set-up and again after a child that had the terminal, since a
// full-screen program leaves them when it ends; left at the end and before
// such a child.
void enter_screen_modes();
void leave_screen_modes();

int put_char(int c);
void send_cap(const char* cap, int affected = 1);
void move_cursor(int col, int row);
void home_cursor();
void cursor_to_last_row();
void clear_to_eol();
void clear_screen();

// While one lives, the interrupt key (Ctrl-C) comes as a key rather than
// as a signal that ends folva: prompts and questions take it as "abort".
struct InterruptKeyAsKey {
    InterruptKeyAsKey();
    ~InterruptKeyAsKey();
    InterruptKeyAsKey(const InterruptKeyAsKey&) = delete;
    InterruptKeyAsKey& operator=(const InterruptKeyAsKey&) = delete;
};
// Whether a key is Ctrl-C or the terminal's own interrupt character.
bool is_interrupt_key(int key);

// The cooked settings saved when raw mode was entered, for the signal
// handler; null before raw mode was ever entered.
const struct termios* saved_terminal_settings();
// Bytes that give the terminal back, for writing without stdio.
const char* reset_sequence();
