#include "screen/terminal.h"

#include <sys/ioctl.h>
#include <termcap.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text_columns.h"
#include "screen/program_end.h"
#include "screen/terminal_library.h"

namespace {
ScreenLayout layout_in_use;
} // namespace
const ScreenLayout& screen_layout = layout_in_use;

const char *al, *AL, *bc, *cd, *ce, *cl, *cm, *cr, *cs, *dc, *dl, *DL, *dm, *do_, *ed;
const char *ho, *is, *kd, *ke, *ks, *ku, *le, *ll, *mr, *me, *pc, *se, *sf, *so, *sr;
const char *te, *ti, *up, *ve, *vs;
const char *kh, *at7, *kP, *kN;
const char *kr, *kl, *kD;
int am, bs, da, db, hc, os, xn;

namespace {

struct termios saved_settings;
bool settings_saved = false; // raw mode was entered at least once
bool raw_mode_active = false;
SignalKeys signal_keys = SignalKeys::reading;
// Two, so that one is always whole for a signal handler while the other is
// prepared for a new size.
std::string reset_bytes[2];
std::string enter_bytes[2];  // the start strings, sent again after a stop
struct termios raw_settings; // as raw mode was last entered
bool raw_settings_set = false;
volatile sig_atomic_t ready_reset = 0;
// The entry's own size, read while the entry was loaded.
int entry_columns = -1;
int entry_rows = -1;

bool is_interrupt_character(int key) {
    return settings_saved && saved_settings.c_cc[VINTR] != _POSIX_VDISABLE &&
           key == static_cast<signed char>(saved_settings.c_cc[VINTR]);
}

// The library marks a cancelled capability with (char*)-1.
const char* string_cap(const char* code) {
    char* value = tgetstr(code, nullptr);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void read_capabilities() {
    al = string_cap("al");
    AL = string_cap("AL");
    am = tgetflag("am");
    bc = string_cap("bc");
    bs = tgetflag("bs");
    cd = string_cap("cd");
    ce = string_cap("ce");
    cl = string_cap("cl");
    cm = string_cap("cm");
    cr = string_cap("cr");
    cs = string_cap("cs");
    da = tgetflag("da");
    db = tgetflag("db");
    dc = string_cap("dc");
    dl = string_cap("dl");
    DL = string_cap("DL");
    dm = string_cap("dm");
    do_ = string_cap("do");
    ed = string_cap("ed");
    hc = tgetflag("hc");
    ho = string_cap("ho");
    is = string_cap("is");
    kd = string_cap("kd");
    ke = string_cap("ke");
    ks = string_cap("ks");
    ku = string_cap("ku");
    le = string_cap("le");
    ll = string_cap("ll");
    mr = string_cap("mr");
    me = string_cap("me");
    os = tgetflag("os");
    pc = string_cap("pc");
    se = string_cap("se");
    sf = string_cap("sf");
    so = string_cap("so");
    sr = string_cap("sr");
    te = string_cap("te");
    ti = string_cap("ti");
    up = string_cap("up");
    ve = string_cap("ve");
    vs = string_cap("vs");
    xn = tgetflag("xn");
    kh = string_cap("kh");
    at7 = string_cap("@7");
    kP = string_cap("kP");
    kN = string_cap("kN");
    kr = string_cap("kr");
    kl = string_cap("kl");
    kD = string_cap("kD");
}

// Said before the screen is set up, so on standard error; with the
// program's name, as every fatal text.
[[noreturn]] void refuse(const char* message, const char* arg = nullptr) {
    std::fputs("folva: ", stderr);
    std::fprintf(stderr, message, arg ? shown_text(arg).c_str() : nullptr);
    std::exit(1);
}

[[noreturn]] void settings_failed(const char* what) {
    std::fprintf(stderr, "folva: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void window_size(int& width, int& height) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        width = size.ws_col;
        height = size.ws_row;
    } else {
        width = height = 0;
    }
}

int clamped(int side) {
    return side > largest_screen_side ? largest_screen_side : side;
}

// A size given in the environment: decimal digits alone, more than 0, or 0
// for anything else ("", "0", "-3", "12abc"), which counts as unset. A
// number too large for an int is still a size, clamped later.
int size_from_environment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return 0;
    int side = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        if (side <= largest_screen_side) // past it, it only needs to stay past it
            side = side * 10 + (*c - '0');
    }
    return side;
}

std::string* capture_target = nullptr;
int capture_char(int c) {
    capture_target->push_back(static_cast<char>(c));
    return c;
}

// What reset_terminal sends, prepared while it is safe to use the library,
// so that a signal handler can write it with write(2) alone.
void prepare_reset_bytes() {
    int next = 1 - ready_reset;
    reset_bytes[next].clear();
    capture_target = &reset_bytes[next];
    if (cm)
        if (const char* motion = tgoto(cm, 0, screen_layout.message_row))
            tputs(motion, 1, capture_char);
    for (const char* cap : {ve, te, ke})
        if (cap)
            tputs(cap, 1, capture_char);
    enter_bytes[next].clear();
    capture_target = &enter_bytes[next];
    for (const char* cap : {ti, vs, ks})
        if (cap)
            tputs(cap, 1, capture_char);
    capture_target = nullptr;
    ready_reset = next;
}

} // namespace

const char* string_capability(const char* code) {
    return string_cap(code);
}

// The window first, then LINES, then COLUMNS, then the entry's own numbers.
WindowSize window_size_now() {
    WindowSize size{};
    window_size(size.columns, size.rows);
    if (int lines = size_from_environment("LINES"))
        size.rows = lines;
    if (int cols = size_from_environment("COLUMNS"))
        size.columns = cols;
    if (size.columns == 0)
        size.columns = entry_columns;
    if (size.rows == 0)
        size.rows = entry_rows;
    return {clamped(size.rows), clamped(size.columns)};
}

bool size_known(WindowSize size) {
    return size.rows != -1 && size.columns > 0;
}

bool size_usable(WindowSize size) {
    return size_known(size) && size.rows >= fewest_rows;
}

void set_screen_size(WindowSize size) {
    layout_in_use = layout_of(size.rows, size.columns);
    prepare_reset_bytes();
}

void take_terminal_again() {
    raw_mode_on();
    enter_screen_modes();
}

void load_terminal(const char* name) {
    static char entry_buffer[2048];
    ignore_environment_in_terminal_library();
    int found = tgetent(entry_buffer, name);
    if (found < 0)
        refuse("couldn't open termcap database\n");
    if (found == 0)
        refuse("invalid terminal type: `%s'\n", name);
    read_capabilities();
    PC = pc ? pc[0] : 0;
    if (bc == nullptr && le == nullptr && !bs)
        refuse("terminal can't backspace - unusable\n");
    static char ctrl_h[] = "\b";
    BC = const_cast<char*>(bc ? bc : le ? le : ctrl_h);
    UP = const_cast<char*>(up);
    if (cr == nullptr)
        cr = "\r";
    entry_columns = tgetnum("co");
    entry_rows = tgetnum("li");
    WindowSize size = window_size_now();
    layout_in_use = layout_of(size.rows, size.columns);
    // A width of 0 or less cannot be painted on, whatever gave it.
    if (size.rows == -1 || size.columns <= 0 || hc || cm == nullptr || ce == nullptr)
        refuse("terminal too dumb to be useful\n");
    if (size.rows < fewest_rows)
        refuse("too few rows to be useful\n");
}

void setup_terminal() {
    // The C library sizes a buffer of its own choosing when given none.
    static char output_buffer[5120];
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    std::setvbuf(stdin, nullptr, _IOLBF, 0);
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0')
        type = "ansi";
    load_terminal(type);
    raw_mode_on();
    prepare_reset_bytes();
    send_cap(is);
    enter_screen_modes();
    clear_screen();
    std::fflush(stdout);
}

void raw_mode_on() {
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) {
        settings_failed("ioctl - TCGETA");
    }
    // Called again after each child: keep the cooked settings saved first.
    if (!raw_mode_active) {
        saved_settings = t;
        settings_saved = true;
    }
    t.c_iflag &= ~(IGNBRK | INLCR | ICRNL); // breaks seen, CR and NL left as typed
    t.c_oflag &= ~OPOST;                    // output written as it is sent
    t.c_lflag &= ~(ICANON | ECHO);          // one key at a time, not echoed
    t.c_cc[VSUSP] = _POSIX_VDISABLE;        // Ctrl-Z is a key, not a stop
    // Ctrl-\ quits through a signal; Ctrl-C is read in order with the keys.
    bool child_runs = signal_keys == SignalKeys::child_runs;
    t.c_cc[VINTR] = child_runs ? saved_settings.c_cc[VINTR] : _POSIX_VDISABLE;
    t.c_cc[VQUIT] = signal_keys == SignalKeys::all_keys ? _POSIX_VDISABLE : 28;
    t.c_cc[VMIN] = 1; // a read returns as soon as one byte is there
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) {
        settings_failed("ioctl - TCSETA");
    }
    raw_mode_active = true;
    raw_settings = t;
    raw_settings_set = true;
    ospeed = static_cast<short>(cfgetospeed(&t));
}

void raw_mode_off() {
    if (!settings_saved)
        return;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings) != 0) {
        settings_failed("ioctl - TCSETA");
    }
    raw_mode_active = false;
}

void enter_screen_modes() {
    send_cap(ti);
    send_cap(vs);
    send_cap(ks);
}

void leave_screen_modes() {
    send_cap(ve);
    send_cap(te);
    send_cap(ke);
}

void reset_terminal() {
    move_cursor(0, screen_layout.message_row);
    leave_screen_modes();
    std::fflush(stdout);
    raw_mode_off();
}

SignalKeysScope::SignalKeysScope(SignalKeys keys) : previous(signal_keys) {
    signal_keys = keys;
    if (raw_mode_active && keys != previous)
        raw_mode_on();
}

SignalKeysScope::~SignalKeysScope() {
    bool changed = signal_keys != previous;
    signal_keys = previous;
    if (raw_mode_active && changed)
        raw_mode_on();
}

bool is_interrupt_key(int key) {
    constexpr int ctrl_c = 3;
    return key == ctrl_c || is_interrupt_character(key);
}

void end_on_interrupt_character(int key) {
    if (is_interrupt_character(key)) {
        reset_terminal();
        std::exit(quit_status());
    }
}

const struct termios* saved_terminal_settings() {
    return settings_saved ? &saved_settings : nullptr;
}

const char* reset_sequence() {
    return reset_bytes[ready_reset].c_str();
}

const struct termios* raw_terminal_settings() {
    return raw_settings_set ? &raw_settings : nullptr;
}

const char* enter_sequence() {
    return enter_bytes[ready_reset].c_str();
}

int put_char(int c) {
    return std::fputc(c, stdout);
}

void ring_bell() {
    put_char(7);
    std::fflush(stdout);
}

void send_cap(const char* cap, int affected) {
    if (cap)
        tputs(cap, affected, put_char);
}

void move_cursor(int col, int row) {
    if (cm == nullptr)
        return;
    send_cap(tgoto(cm, col < screen_layout.columns ? col : screen_layout.columns - 1, row));
}

void cursor_to_next_row() {
    send_cap(cr);
    send_cap(do_);
}

bool step_cursor(RowStep step) {
    const char* cap = step == RowStep::up ? up : do_;
    if (cap == nullptr)
        return false;
    send_cap(cap);
    return true;
}

void clear_rows_down(int count) {
    for (int row = 0; row < count; ++row) {
        clear_to_eol();
        if (row + 1 < count)
            send_cap(do_);
    }
}

void home_cursor() {
    if (ho)
        send_cap(ho);
    else
        move_cursor(0, 0);
}

void cursor_to_last_row() {
    if (ll)
        send_cap(ll);
    else
        move_cursor(0, screen_layout.message_row);
}

void clear_to_eol() {
    send_cap(ce);
}

void clear_screen() {
    if (cl) {
        send_cap(cl);
        return;
    }
    home_cursor();
    if (cd) {
        send_cap(cd);
        return;
    }
    for (int row = 0; row < screen_layout.rows; ++row) {
        clear_to_eol();
        send_cap(do_);
    }
    home_cursor();
}
