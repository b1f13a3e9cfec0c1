// Shell commands, in which '%' stands for the current file.
#pragma once

#include "core/dir_view.h"
#include "core/string.h"

void shell_command(DirView& view); // !

// A command line with each '%' standing for a file, as it is shown and as
// it is run.
struct ShellLine {
    // As typed, the name in place of each '%', quoted as its place needs.
    String shown;
    // What /bin/sh runs: the name is set in a variable first and each '%'
    // expands it, so that none of the name's characters is read as the
    // shell's, whatever quotes the user wrote around the '%'.
    String script;
    // A '%' stands where folva cannot tell how the shell reads it: not to run.
    bool unclear = false;
};

// command with every '%' standing for name, one that starts a word and would
// be taken for an option as "./name"; "\%" is a '%' of the command line.
ShellLine expand_percent(const String& command, const char* name);
