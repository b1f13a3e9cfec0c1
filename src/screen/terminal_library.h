// The parts of the terminal library that only the curses header declares.
#pragma once

// Keeps the library from applying LINES, COLUMNS and the window size to the
// li and co numbers: folva applies them itself, in its own order.
void ignore_environment_in_terminal_library();
