// Deleting and renaming the current file, the listing kept in step.
#pragma once

#include "core/dir_view.h"

void delete_command(DirView& view); // d
void rename_command(DirView& view); // r
