// Shell commands, in which '%' stands for the current file.
#pragma once

#include "core/dir_view.h"
#include "core/string.h"

void shell_command(DirView& view); // !

// command with every '%' replaced by name, quoted as one word; "\%" is a
// '%' of the command line itself.
String expand_percent(const String& command, const char* name);
