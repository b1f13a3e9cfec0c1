// Compressing the current file with gzip, and uncompressing it.
#pragma once

#include <string>

#include "core/dir_view.h"

void compress_command(DirView& view);   // C
void uncompress_command(DirView& view); // U

// A name ending in ".z" or ".Z": what C makes and will not compress again.
bool is_compressed_name(const char* name);

// The name a compressed file has uncompressed: "NAME.z" and "NAME.gz" give
// "NAME", "NAME.tgz" gives "NAME.tar" (the suffixes in either case). Empty
// for a name that is not compressed, or that is nothing but the suffix.
std::string uncompressed_name(const char* name);
