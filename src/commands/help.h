// The help screen, paged on the listing rows.
#pragma once

#include "commands/outcome.h"
#include "core/editor.h"

Outcome show_help(Editor& editor); // ?, H
