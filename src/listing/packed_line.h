// One file of a listing packed tight: its status, name and link target in
// the bytes of a packed line, most numbers in as few bytes as they need.
// A million files take little more than their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/dir_view.h"
#include "listing/file_status.h"

struct PackedFile {
    FileStatus status;
    std::string_view name;
    std::string_view target; // a symbolic link's, or empty
    uint32_t position;       // where the directory gave the file: ties in an order keep it
};

// The bytes pack_file writes; with_nanoseconds keeps the time's fraction,
// which only ordering by time needs.
std::size_t packed_size(const PackedFile& file, bool with_nanoseconds);
void pack_file(uint8_t* out, const PackedFile& file, bool with_nanoseconds);

// What a packed line holds; the name and target point into the line.
PackedFile unpack_file(const LineNode& line);

// The parts an ordering looks at, without unpacking the rest. The name is
// followed by a NUL.
const char* packed_name(const LineNode& line);
uint32_t packed_position(const LineNode& line);
// What a search looks at: the name and, on a symbolic link's line, its
// target (empty when it could not be read); nothing else is unpacked.
struct PackedNames {
    std::string_view name;
    std::string_view target;
};
PackedNames packed_names(const LineNode& line);
void packed_time(const LineNode& line, int64_t& seconds, uint32_t& nanoseconds);
