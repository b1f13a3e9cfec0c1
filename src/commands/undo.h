// The list of folva's changes in this run and `u', which takes the last
// one back. The file commands note each change once it has succeeded;
// names are as the command used them, in the working directory (the top
// view's) or absolute.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "commands/outcome.h"
#include "core/change_log.h"
#include "core/editor.h"

// name as an absolute path, from the top view's directory.
std::string absolute_name(const Editor& editor, const char* name);

// A file made at to (from: what it was made from, or null), as it is now.
void note_made(Editor& editor, ChangeKind kind, const char* from, const char* to, uint32_t set = 0);
// A file moved from from to to; replaced: over a file the user agreed to
// replace, which an undo cannot bring back.
void note_moved(Editor& editor, const char* from, const char* to, uint32_t set = 0,
                bool replaced = false);
// A file's mode or group set; before is its status before (stat, as
// chmod and chgrp follow links).
void note_attribute_change(Editor& editor, ChangeKind kind, const char* name,
                           const struct stat& before, uint32_t set = 0);
// Any other change, made whole by the caller.
void note_change(Editor& editor, Change change);

// u: takes back the last change (the whole step of a tagged set), or says
// why it cannot; a change that cannot be taken back now stays listed.
Outcome undo_command(Editor& editor);
