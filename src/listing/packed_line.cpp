#include "listing/packed_line.h"

#include <cstring>

// The layout after the line's kind: the marks (one byte), the position (four),
// then as variable-length numbers the seconds of the time (zigzag, for
// times before 1970), its nanoseconds when kept, the name's length, the
// name and a NUL; for a file whose status was read, the mode (two bytes),
// the link count, owner, group, size, the target's length and target, the
// inode and the device; else the type letter from the directory entry.

namespace {

// Not a mark of the file: whether the line keeps the nanoseconds.
constexpr uint8_t keeps_nanoseconds = 0x80;

std::size_t number_size(uint64_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

uint8_t* put_number(uint8_t* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

const uint8_t* get_number(const uint8_t* in, uint64_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t byte = *in++;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return in;
    }
}

uint64_t zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t unzigzag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

const uint8_t* bytes_of(const LineNode& line) {
    return line.packed;
}

// Where the name's length is, past the marks, position and time.
const uint8_t* past_time(const uint8_t* in, uint64_t& seconds, uint64_t& nanoseconds) {
    uint8_t marks = in[0];
    in = get_number(in + 5, seconds);
    nanoseconds = 0;
    if (marks & keeps_nanoseconds)
        in = get_number(in, nanoseconds);
    return in;
}

} // namespace

std::size_t packed_size(const PackedFile& file, bool with_nanoseconds) {
    const FileStatus& s = file.status;
    std::size_t size = 1 + 4 + number_size(zigzag(s.time_sec));
    if (with_nanoseconds)
        size += number_size(s.time_nsec);
    size += number_size(file.name.size()) + file.name.size() + 1;
    if (!(s.marks & status_read))
        return size + 1;
    return size + 2 + number_size(s.links) + number_size(s.uid) + number_size(s.gid) +
           number_size(s.size) + number_size(file.target.size()) + file.target.size() +
           number_size(s.inode) + number_size(s.device);
}

void pack_file(uint8_t* out, const PackedFile& file, bool with_nanoseconds) {
    const FileStatus& s = file.status;
    *out++ = static_cast<uint8_t>(s.marks | (with_nanoseconds ? keeps_nanoseconds : 0));
    std::memcpy(out, &file.position, 4);
    out = put_number(out + 4, zigzag(s.time_sec));
    if (with_nanoseconds)
        out = put_number(out, s.time_nsec);
    out = put_number(out, file.name.size());
    std::memcpy(out, file.name.data(), file.name.size());
    out += file.name.size();
    *out++ = '\0';
    if (!(s.marks & status_read)) {
        *out = static_cast<uint8_t>(s.type_letter);
        return;
    }
    *out++ = static_cast<uint8_t>(s.mode);
    *out++ = static_cast<uint8_t>(s.mode >> 8);
    out = put_number(out, s.links);
    out = put_number(out, s.uid);
    out = put_number(out, s.gid);
    out = put_number(out, s.size);
    out = put_number(out, file.target.size());
    std::memcpy(out, file.target.data(), file.target.size());
    out = put_number(out + file.target.size(), s.inode);
    put_number(out, s.device);
}

PackedFile unpack_file(const LineNode& line) {
    const uint8_t* in = bytes_of(line);
    PackedFile file{};
    FileStatus& s = file.status;
    s.marks = static_cast<uint8_t>(in[0] & ~keeps_nanoseconds);
    std::memcpy(&file.position, in + 1, 4);
    uint64_t seconds, nanoseconds, length;
    in = get_number(past_time(in, seconds, nanoseconds), length);
    s.time_sec = unzigzag(seconds);
    s.time_nsec = static_cast<uint32_t>(nanoseconds);
    file.name = std::string_view(reinterpret_cast<const char*>(in), length);
    in += length + 1;
    if (!(s.marks & status_read)) {
        s.type_letter = static_cast<char>(*in);
        return file;
    }
    s.mode = static_cast<uint16_t>(in[0] | in[1] << 8);
    uint64_t value;
    in = get_number(in + 2, value);
    s.links = static_cast<uint32_t>(value);
    in = get_number(in, value);
    s.uid = static_cast<uint32_t>(value);
    in = get_number(in, value);
    s.gid = static_cast<uint32_t>(value);
    in = get_number(in, s.size);
    in = get_number(in, length);
    file.target = std::string_view(reinterpret_cast<const char*>(in), length);
    in = get_number(in + length, s.inode);
    get_number(in, s.device);
    return file;
}

const char* packed_name(const LineNode& line) {
    uint64_t seconds, nanoseconds, length;
    const uint8_t* in = get_number(past_time(bytes_of(line), seconds, nanoseconds), length);
    return reinterpret_cast<const char*>(in);
}

PackedNames packed_names(const LineNode& line) {
    const uint8_t* in = bytes_of(line);
    const uint8_t marks = in[0];
    uint64_t seconds, nanoseconds, length;
    in = get_number(past_time(in, seconds, nanoseconds), length);
    PackedNames names{std::string_view(reinterpret_cast<const char*>(in), length), {}};
    in += length + 1;
    if (!(marks & status_read) || ((in[0] | in[1] << 8) & 0170000) != 0120000)
        return names;
    uint64_t skipped;
    in = get_number(in + 2, skipped); // the link count, owner, group and size
    in = get_number(in, skipped);
    in = get_number(in, skipped);
    in = get_number(in, skipped);
    in = get_number(in, length);
    names.target = std::string_view(reinterpret_cast<const char*>(in), length);
    return names;
}

uint32_t packed_position(const LineNode& line) {
    uint32_t position;
    std::memcpy(&position, bytes_of(line) + 1, 4);
    return position;
}

void packed_time(const LineNode& line, int64_t& seconds, uint32_t& nanoseconds) {
    uint64_t s, ns;
    past_time(bytes_of(line), s, ns);
    seconds = unzigzag(s);
    nanoseconds = static_cast<uint32_t>(ns);
}
