// Questions answered with one key on the message row.
#pragma once

#include "core/dir_view.h"
#include "screen/window_size.h"

// How a question stands on the message row.
enum class Emphasis { plain, standout };

// Shows question on the message row (its '%' replaced by arg when given)
// and reads one whole key, so that the rest of an arrow's sequence never
// becomes commands. The question is shown again when the read comes back
// without a key and, over what covers says lies beneath it, after a change
// of the window.
int ask_for_key(const char* question, const char* arg, Covers covers,
                Emphasis emphasis = Emphasis::plain);

// Shows text in standout on the message row and waits for one key.
void wait_for_key(const char* text);

// Asks question (its '%' replaced by arg when given) over the view shown
// and reads one key: yes for y or Y only. The message row is blank
// afterwards; an interrupt key says "Aborted" there instead.
bool confirm(const DirView& shown, const char* question, const char* arg = nullptr);
