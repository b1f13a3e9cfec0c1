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

// The bytes pack_file writes. All three times are kept, to the nanosecond,
// so that the listing can be sorted and shown again in any order.
std::size_t packed_size(const PackedFile& file);
// Fills a line made by new_packed_line with room for packed_size(file).
void pack_file(LineNode& line, const PackedFile& file);

// What a packed line holds, its time of the kind shown made the one shown;
// the name and target point into the line. Its mark recently_dated is the
// one set for the time of the listing's order.
PackedFile unpack_file(const LineNode& line, ListedTime shown = ListedTime::modified);

// The parts an ordering looks at, without unpacking the rest. The name is
// followed by a NUL; it comes after the marks and its length. Inline, as a
// sort asks for it in every comparison.
inline const char* packed_name(const LineNode& line) {
    const uint8_t* in = line.packed + 1;
    while (*in++ & 0x80) {
    }
    return reinterpret_cast<const char*>(in);
}
// What a search looks at: the name and, on a symbolic link's line, its
// target (empty when it could not be read); nothing else is unpacked.
struct PackedNames {
    std::string_view name;
    std::string_view target;
};
PackedNames packed_names(const LineNode& line);
void packed_time(const LineNode& line, ListedTime time, int64_t& seconds, uint32_t& nanoseconds);
// The file's size, 0 when its status could not be read.
uint64_t packed_file_size(const LineNode& line);
// Sets or clears the line's mark recently_dated.
void mark_recently_dated(LineNode& line, bool recent);
