// Shell commands, in which '%' stands for the current file.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"
#include "core/string.h"

Outcome shell_command(Editor& editor); // !

// command with every '%' replaced by name, quoted as one word; "\%" is a
// '%' of the command line itself.
String expand_percent(const String& command, const char* name);
