/*
 * Captures output by pointing descriptor 1 at a temporary file during a call, and fills the
 * termcap globals with fixed strings so that drawing gives predictable bytes.
 */
#include "output_capture.h"

#include <unistd.h>

#include <termcap.h>

#include "screen/terminal.h"

std::string output_of(const std::function<void()>& draw) {
    // Without this, text buffered earlier would land in the file; the flush after draw likewise
    // must precede restoring the descriptor.
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    int saved_stdout = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    draw();
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    std::string bytes(lseek(fileno(file), 0, SEEK_END), '\0');
    if (pread(fileno(file), bytes.data(), bytes.size(), 0) < 0)
        bytes.clear();
    std::fclose(file);
    return bytes;
}

void use_test_terminal(int screen_rows, int screen_columns) {
    set_screen_size({screen_rows, screen_columns});
    // %i makes both numbers count from one: motion(0, 23) gives "\033[24;1H".
    cm = "\033[%i%p1%d;%p2%dH";
    ce = "\033[K";
    cr = "\r";
    do_ = "\n";
    up = "\033[A";
    cs = "\033[%i%p1%d;%p2%dr";
    sr = "\033M";
    al = "\033[L";
    dl = "\033[M";
    mr = "\033[7m";
    me = "\033[m";
    AL = DL = cd = cl = dc = dm = ed = ho = is = kd = ke = ks = ku = ll = nullptr;
    le = "\b";
    BC = const_cast<char*>(le);
    pc = se = sf = so = te = ti = ve = vs = kh = at7 = kP = kN = bc = nullptr;
    am = xn = 1;
    bs = da = db = hc = os = 0;
}

std::string motion(int col, int row) {
    return tgoto(cm, col, row);
}
