#include "commands/file_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

// A large file's data goes in pieces of this size, so that progress is seen
// and a stop is heard while it is copied.
constexpr long long piece = 8ll << 20;

// Whether copy_file_range cannot be used between these files at all (other
// file systems of kinds that do not share it, or kernels without it): the
// data then goes through a buffer.
bool range_copy_refused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EPERM || error == ETXTBSY || error == EBADF;
}

} // namespace

// One piece of data, [at, at + size), by copy_file_range while it may be
// used, otherwise through the buffer; how much was copied (0 at the file's
// end), or -1 (errno).
ssize_t FileDataCopier::copy_piece(int from, int to, off_t at, std::size_t size) {
    if (!plain_copy) {
        off_t in = at, out = at;
        ssize_t done = copy_file_range(from, &in, to, &out, size, 0);
        if (done >= 0 || !range_copy_refused(errno))
            return done;
        plain_copy = true;
    }
    if (buffer.empty())
        buffer.resize(1 << 20);
    std::size_t want = size < buffer.size() ? size : buffer.size();
    ssize_t got;
    do
        got = pread(from, buffer.data(), want, at);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got;
    for (ssize_t put = 0; put < got;) {
        ssize_t wrote =
            pwrite(to, buffer.data() + put, static_cast<std::size_t>(got - put), at + put);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? -1 : (errno = EIO, -1);
        put += wrote;
    }
    return got;
}

// The data of [start, end); ended is where the file ended, should it be
// shorter now than when looked at.
int FileDataCopier::copy_range(int from, int to, off_t start, off_t end, TreeWatch& watch,
                               TreeTally& tally, off_t& ended) {
    for (off_t at = start; at < end;) {
        if (watch.stop && watch.stop())
            return ECANCELED;
        long long left = end - at;
        ssize_t done =
            copy_piece(from, to, at, static_cast<std::size_t>(left < piece ? left : piece));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0) {
            ended = at;
            break;
        }
        at += done;
        tally.bytes += done;
        tally.file_done += done;
        if (tally.file_size >= piece && watch.progress)
            watch.progress(tally);
    }
    return 0;
}

int FileDataCopier::copy(int from, int to, const struct stat& status, TreeWatch& watch,
                         TreeTally& tally, bool& short_read) {
    off_t size = status.st_size;
    tally.file_done = 0;
    tally.file_size = size;
    // Only the parts that hold data, when the file has holes: the holes stay
    // holes, as the new file's length is set at the end.
    const bool sparse = status.st_blocks * 512 < size;
    int failed = 0;
    off_t ended = -1;
    for (off_t at = 0; at < size && ended < 0 && !failed;) {
        off_t data = at, hole = size;
        if (sparse) {
            data = lseek(from, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                // A hole to the end, or the file ends before it now.
                struct stat now;
                if (fstat(from, &now) == 0 && now.st_size < size)
                    ended = now.st_size;
                break;
            }
            if (data < 0) {
                data = at; // no way to find holes: all of it is data
            } else {
                hole = lseek(from, data, SEEK_HOLE);
                if (hole < 0 || hole > size)
                    hole = size;
            }
        }
        failed = copy_range(from, to, data, hole, watch, tally, ended);
        at = hole;
    }
    if (!failed && size == 0) {
        // What the kernel makes as it is read (the files of /proc) says it
        // is empty: it is read to its end.
        failed = copy_range(from, to, 0, std::numeric_limits<off_t>::max(), watch, tally, ended);
        if (!failed)
            return 0;
    }
    tally.file_size = 0;
    if (failed)
        return failed;
    short_read = ended >= 0;
    // A file that shrank meanwhile is not made longer again by the copy.
    if (short_read)
        size = ended;
    return ftruncate(to, size) == 0 ? 0 : errno;
}
