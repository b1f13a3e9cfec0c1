// Answers typed on the message row.
#pragma once

#include <optional>

#include "core/dir_view.h"
#include "core/string.h"

// Reads an answer after "(C-g to Abort) " and the prompt, over the view
// shown. None when the user aborts with Ctrl-G. With completion on, Tab
// completes file names, a relative one in the view's directory.
std::optional<String> prompt_for(const char* prompt, const DirView& shown, bool completion);
