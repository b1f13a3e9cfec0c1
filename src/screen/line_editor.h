// Answers typed on the message row.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/dir_view.h"
#include "core/string.h"

// Reads an answer after "(C-g to Abort) " and the prompt, over the view
// shown. None when the user aborts with Ctrl-G. With completion on, Tab
// completes file names, a relative one in the view's directory.
// After each key that edits the answer, answer_changed is told the answer as
// it stands (for a search that follows the typing); true when it painted
// elsewhere on the screen, and the row is then shown again.
std::optional<String>
prompt_for(const char* prompt, const DirView& shown, bool completion,
           const std::function<bool(const std::string&)>& answer_changed = {});
