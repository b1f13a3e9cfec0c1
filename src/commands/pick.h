// Picking files for the program that started folva with --pick: e or Return
// on a file writes its name, or the tagged names, and folva ends.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

// e, f: with --pick, picks the tagged files, else the current file (a
// directory opens, as e opens it); without, edits the current file.
Outcome edit_or_pick(Editor& editor);
// Return: as e while picking; otherwise the next line, as Space.
Outcome next_line_or_pick(Editor& editor);
