// The two ways `d' and `D' delete a file the user agreed to delete: into
// the trash, where `u' can take it back from, or for good.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "commands/tree_commands.h"
#include "core/editor.h"

enum class DeleteWay : uint8_t { to_trash, for_good };

// The answer to deleting for good what no trash can take: asked once for
// a tagged set, once for each single file.
struct ForGoodAnswer {
    bool in_set = false;
    bool asked = false;
    bool yes = false;
};

// Deletes name (in the working directory), only while it is the file
// agreed: into the trash, or for good when way says so or FOLVA_TRASH is
// "never", or after a yes when no trash can take it. A directory goes with
// everything in it (into the trash whole). The change is noted for `u'.
// 0, ECANCELED when the user said no, or why it failed; a tree deleted for
// good tells how in tree (a Ctrl-C in the middle: ECANCELED there too).
int delete_agreed(Editor& editor, const char* name, const struct stat& agreed, DeleteWay way,
                  ForGoodAnswer& answer, uint32_t set = 0, TreeResult* tree = nullptr);
