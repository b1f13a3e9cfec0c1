// Answers typed on the message row.
#pragma once

#include "core/dir_view.h"

// Shows text in standout on the message row and waits for one key.
void wait_for_key(const char* text);

// Reads an answer after "(C-g to Abort) " and the prompt, over the view
// shown. Null when the user aborts with Ctrl-G; the answer stays valid until
// the next prompt. With completion on, Tab completes file names, a relative
// one in the view's directory.
const char* prompt_for(const char* prompt, const DirView& shown, bool completion);

// What to add to prefix so that it stays the start of every entry of dir
// that begins with it; null when there is nothing to add.
const char* complete_file_name(const char* dir, const char* prefix);

// path with a leading "~" or "~/" replaced by the home directory and
// "~user" or "~user/" by that user's; anything else, a tilde followed by no
// user's name too, as it is. Valid until the next call.
const char* expand_home(const char* path);

// Whether a key is the terminal's backspace: Ctrl-H, the terminal's erase
// character, or, when asked, its backspace string when that is one character.
bool is_backspace_key(int key, bool accept_bc);
