// Answers typed on the message row.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/dir_view.h"
#include "core/string.h"

// How a prompt starts and what Tab does at it.
struct PromptOptions {
    // Tab completes file names, a relative one in the view's directory; a
    // second Tab lists the names it may go on to.
    bool completion = false;
    // Text typed already when the prompt opens, the cursor after it; null
    // for none.
    const char* initial = nullptr;
    // After each key that edits the answer, told the answer as it stands
    // (for a search that follows the typing); true when it painted elsewhere
    // on the screen, and the row is then shown again.
    std::function<bool(const std::string&)> answer_changed;
};

// Reads an answer after "(C-g to Abort) " and the prompt, over the view
// shown. None when the user aborts with Ctrl-G, Ctrl-C or Esc alone.
std::optional<String> prompt_for(const char* prompt, const DirView& shown,
                                 const PromptOptions& options);
// The same with nothing typed yet, completion on or off.
std::optional<String> prompt_for(const char* prompt, const DirView& shown, bool completion);
