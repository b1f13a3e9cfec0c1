// Compressing the current file with gzip, and uncompressing it.
#pragma once

#include "core/dir_view.h"

void compress_command(DirView& view);   // C
void uncompress_command(DirView& view); // U

// A name ending in ".z" or ".Z".
bool is_compressed_name(const char* name);
