// Shell commands, in which '%' stands for the current file.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"
#include "core/string.h"

Outcome shell_command(Editor& editor); // !

// command with every '%' standing for name, one that starts a word and would
// be taken for an option as "./name"; "\%" is a '%' of the command line.
ShellLine expand_percent(const String& command, const char* name);
