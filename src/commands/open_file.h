// o: the current file opened with the program the system has for its type.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

// $FOLVA_OPENER when set; else, in a graphical session, xdg-open, started
// on its own and not waited for; else the mailcap entry through run-mailcap,
// with the terminal; else the pager. A directory opens as e opens it.
Outcome open_with_program(Editor& editor);

// After each key: a program o started on its own that has failed since says
// so on the message row. True when it did (the cursor is then away).
bool report_opener_failure();
