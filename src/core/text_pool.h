// Listing texts packed into large chunks: a listing of n lines holds its
// text in about n * (line length + 1) bytes, without a heap header and
// rounding for each line. A chunk goes back to the system when the last
// text in it is released.
#pragma once

#include <cstddef>

// Room for a text of length characters and its NUL. Texts too large for a
// chunk come from new[], like every other text.
char* pool_text(std::size_t length);

// Frees a text of a String: a pooled one or one from new[].
void release_text(char* chars);
