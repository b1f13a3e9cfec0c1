// Compressing the current file with gzip, and uncompressing it.
#pragma once

#include <string>

#include "commands/outcome.h"
#include "core/editor.h"

Outcome compress_command(Editor& editor);   // C
Outcome uncompress_command(Editor& editor); // U

// A name ending in ".z" or ".Z": what C makes and will not compress again.
bool is_compressed_name(const char* name);

// The name a compressed file has uncompressed: "NAME.z" and "NAME.gz" give
// "NAME", "NAME.tgz" gives "NAME.tar" (the suffixes in either case). Empty
// for a name that is not compressed, or that is nothing but the suffix.
std::string uncompressed_name(const char* name);
