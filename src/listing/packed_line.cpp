#include "listing/packed_line.h"

#include <cstring>
#include <utility>

// The layout of a line's bytes: the marks (one byte); as variable-length
// numbers the name's length, then the name and a NUL; the modification time
// (seconds zigzagged, for times before 1970, and nanoseconds), the access
// and inode-change times each as the difference from it in seconds and its
// own nanoseconds, left out when equal to it; for a file whose status was
// read, the mode (two bytes), the link count, owner, group, size, for a
// symbolic link alone the target's length and target, the inode and the
// device; else the type letter from the directory entry.
// The name comes first: an ordering by name finds it at once, one by time
// steps over it by its length (in the comparisons of a sort by time,
// reading the length costs far less than finding the NUL).

namespace {

// Not marks of the file: which times are the modification time's.
constexpr uint8_t access_time_same = 0x20;
constexpr uint8_t change_time_same = 0x40;
// Not a mark of the file either: the line is a symbolic link's, with a
// target past the times. A search that finds no link mark looks at the
// name alone, and so reads no byte past it: a trip to memory saved.
constexpr uint8_t link_with_target = 0x80;
constexpr uint8_t file_marks = status_read | has_acl | has_context | recently_dated;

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

const uint8_t* skip_number(const uint8_t* in) {
    while (*in++ & 0x80) {
    }
    return in;
}

uint64_t zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t unzigzag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// A time apart from the modification time, as the difference of the two in
// seconds: wrapping, as any two times of 64 bits differ by some 64 bits.
uint64_t seconds_from(int64_t seconds, int64_t base) {
    return zigzag(
        static_cast<int64_t>(static_cast<uint64_t>(seconds) - static_cast<uint64_t>(base)));
}

int64_t seconds_after(uint64_t difference, int64_t base) {
    return static_cast<int64_t>(static_cast<uint64_t>(base) +
                                static_cast<uint64_t>(unzigzag(difference)));
}

const FileTime& time_of(const FileStatus& status, ListedTime time) {
    return status.times[static_cast<int>(time)];
}

bool same_time(const FileTime& a, const FileTime& b) {
    return a.sec == b.sec && a.nsec == b.nsec;
}

uint8_t same_times(const FileStatus& s) {
    const FileTime& modified = time_of(s, ListedTime::modified);
    uint8_t same = 0;
    if (same_time(time_of(s, ListedTime::accessed), modified))
        same |= access_time_same;
    if (same_time(time_of(s, ListedTime::changed), modified))
        same |= change_time_same;
    return same;
}

// Where the times are, past the marks and the name.
const uint8_t* past_name(const uint8_t* in) {
    uint64_t length;
    in = get_number(in + 1, length);
    return in + length + 1;
}

bool is_link_mode(uint16_t mode) {
    return (mode & 0170000) == 0120000;
}

// Where the rest begins, past the three times.
const uint8_t* past_times(const uint8_t* in, uint8_t marks) {
    in = skip_number(skip_number(in));
    for (uint8_t same : {access_time_same, change_time_same}) {
        if (!(marks & same))
            in = skip_number(skip_number(in));
    }
    return in;
}

// Reads the three times; returns where the rest begins.
const uint8_t* get_times(const uint8_t* in, uint8_t marks, FileTime* times) {
    uint64_t seconds, nanoseconds;
    FileTime& modified = times[static_cast<int>(ListedTime::modified)];
    in = get_number(in, seconds);
    in = get_number(in, nanoseconds);
    modified = {unzigzag(seconds), static_cast<uint32_t>(nanoseconds)};
    for (auto [time, same] : {std::pair{ListedTime::accessed, access_time_same},
                              std::pair{ListedTime::changed, change_time_same}}) {
        FileTime& other = times[static_cast<int>(time)];
        if (marks & same) {
            other = modified;
            continue;
        }
        in = get_number(in, seconds);
        in = get_number(in, nanoseconds);
        other = {seconds_after(seconds, modified.sec), static_cast<uint32_t>(nanoseconds)};
    }
    return in;
}

} // namespace

std::size_t packed_size(const PackedFile& file) {
    const FileStatus& s = file.status;
    std::size_t size = 1 + number_size(file.name.size()) + file.name.size() + 1;
    const FileTime& modified = time_of(s, ListedTime::modified);
    size += number_size(zigzag(modified.sec)) + number_size(modified.nsec);
    uint8_t same = same_times(s);
    for (auto [time, flag] : {std::pair{ListedTime::accessed, access_time_same},
                              std::pair{ListedTime::changed, change_time_same}}) {
        if (!(same & flag))
            size += number_size(seconds_from(time_of(s, time).sec, modified.sec)) +
                    number_size(time_of(s, time).nsec);
    }
    if (!(s.marks & status_read))
        return size + 1;
    if (is_link_mode(s.mode))
        size += number_size(file.target.size()) + file.target.size();
    return size + 2 + number_size(s.links) + number_size(s.uid) + number_size(s.gid) +
           number_size(s.size) + number_size(s.inode) + number_size(s.device);
}

void pack_file(LineNode& line, const PackedFile& file) {
    const FileStatus& s = file.status;
    line.position = file.position;
    uint8_t* out = line.packed;
    uint8_t same = same_times(s);
    const uint8_t link = is_symbolic_link(s) ? link_with_target : 0;
    *out++ = static_cast<uint8_t>((s.marks & file_marks) | same | link);
    out = put_number(out, file.name.size());
    std::memcpy(out, file.name.data(), file.name.size());
    out += file.name.size();
    *out++ = '\0';
    const FileTime& modified = time_of(s, ListedTime::modified);
    out = put_number(out, zigzag(modified.sec));
    out = put_number(out, modified.nsec);
    for (auto [time, flag] : {std::pair{ListedTime::accessed, access_time_same},
                              std::pair{ListedTime::changed, change_time_same}}) {
        if (same & flag)
            continue;
        out = put_number(out, seconds_from(time_of(s, time).sec, modified.sec));
        out = put_number(out, time_of(s, time).nsec);
    }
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
    if (is_link_mode(s.mode)) {
        out = put_number(out, file.target.size());
        std::memcpy(out, file.target.data(), file.target.size());
        out += file.target.size();
    }
    out = put_number(out, s.inode);
    put_number(out, s.device);
}

PackedFile unpack_file(const LineNode& line, ListedTime shown) {
    const uint8_t* in = line.packed;
    PackedFile file{};
    FileStatus& s = file.status;
    uint8_t marks = in[0];
    s.marks = marks & file_marks;
    file.position = line.position;
    uint64_t length;
    in = get_number(in + 1, length);
    file.name = std::string_view(reinterpret_cast<const char*>(in), length);
    in = get_times(in + length + 1, marks, s.times);
    show_time(s, shown);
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
    if (is_link_mode(s.mode)) {
        in = get_number(in, value);
        file.target = std::string_view(reinterpret_cast<const char*>(in), value);
        in += value;
    }
    in = get_number(in, s.inode);
    get_number(in, s.device);
    return file;
}

PackedNames packed_names(const LineNode& line) {
    const uint8_t marks = line.packed[0];
    uint64_t length;
    const uint8_t* in = get_number(line.packed + 1, length);
    PackedNames names{std::string_view(reinterpret_cast<const char*>(in), length), {}};
    if (!(marks & link_with_target))
        return names;
    in = past_times(in + length + 1, marks);
    in += 2;
    for (int skipped = 0; skipped < 4; ++skipped) // the link count, owner, group and size
        in = skip_number(in);
    in = get_number(in, length);
    names.target = std::string_view(reinterpret_cast<const char*>(in), length);
    return names;
}

void packed_time(const LineNode& line, ListedTime time, int64_t& seconds, uint32_t& nanoseconds) {
    uint8_t marks = line.packed[0];
    const uint8_t* in = past_name(line.packed);
    uint64_t s, ns;
    in = get_number(in, s);
    in = get_number(in, ns);
    seconds = unzigzag(s);
    nanoseconds = static_cast<uint32_t>(ns);
    if (time == ListedTime::modified)
        return;
    if (!(marks & access_time_same)) {
        if (time == ListedTime::accessed) {
            in = get_number(in, s);
            get_number(in, ns);
            seconds = seconds_after(s, seconds);
            nanoseconds = static_cast<uint32_t>(ns);
            return;
        }
        in = skip_number(skip_number(in));
    } else if (time == ListedTime::accessed) {
        return;
    }
    if (marks & change_time_same)
        return;
    in = get_number(in, s);
    get_number(in, ns);
    seconds = seconds_after(s, seconds);
    nanoseconds = static_cast<uint32_t>(ns);
}

void mark_recently_dated(LineNode& line, bool recent) {
    if (recent)
        line.packed[0] |= recently_dated;
    else
        line.packed[0] &= static_cast<uint8_t>(~recently_dated);
}

uint64_t packed_file_size(const LineNode& line) {
    const uint8_t marks = line.packed[0];
    if (!(marks & status_read))
        return 0;
    const uint8_t* in = past_times(past_name(line.packed), marks);
    // A device file's number stands in its size; the file itself has none.
    const unsigned type = (in[0] | in[1] << 8) & 0170000;
    if (type == 0020000 || type == 0060000)
        return 0;
    in += 2;
    for (int skipped = 0; skipped < 3; ++skipped) // the link count, owner and group
        in = skip_number(in);
    uint64_t size;
    get_number(in, size);
    return size;
}
