// The view shown follows its directory while folva waits for a key: what
// other programs make, remove or change there shows without an R.
#pragma once

#include "core/editor.h"

// The descriptor to wake on while waiting for a key (-1 for none): the
// directory watches report on it.
int follow_descriptor();

// Whether the top view's watch has changes already taken from the
// descriptor that the view does not show yet (taken while a command ran,
// a prompt open): they are to be followed now, as the descriptor no longer
// tells of them. Costs no system call.
bool follow_pending(const Editor& editor);

// Brings the top view in step with its directory when its watch saw
// changes since the view was last in step: each file the changes name is
// listed again, added in its sorted place or dropped, the current file
// stays current (a neighbour when it is gone, as after d) and keeps its row
// where it can, and only the rows that change are sent. When the changes
// cannot be told by name (too many, events lost, the directory itself
// moved), the directory is read again as R reads it.
void follow_disk(Editor& editor);
