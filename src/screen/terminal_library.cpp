// Kept apart: <curses.h> defines macros that clash with ordinary names.
#include "screen/terminal_library.h"

#include <curses.h>

void ignore_environment_in_terminal_library() {
    use_env(FALSE);
}
