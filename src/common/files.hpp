// Files: one way in, one way out.
//
// Every file the library and its tools read is opened through Reader (or read whole through
// read_file), and every file they write is written through Writer.  Names are file-system
// bytes: any byte but NUL passes through unchanged (no encoding is assumed), so a name that
// is not UTF-8 opens like any other.  Nothing here throws: each operation returns a Status
// and, when asked, fills a Problem whose message names the path.
//
// Reading.  Only a regular file is opened: a directory, a FIFO, a socket or a device (such
// as /dev/zero) is refused right after the open, by fstat on the descriptor, so a name
// cannot be swapped between the check and the use.  The open never waits (O_NONBLOCK, so a
// FIFO without a writer does not hang it), is close-on-exec and never takes a controlling
// terminal.  A caller whose format implies a size gives a cap, and a larger file is refused
// before and while it is read.  A stream (a pipe, /dev/stdin) is accepted only when the
// caller asks for one (Accept::regular_or_stream) and reads it as it comes.
//
// Writing.  Writer makes a new file in the target's directory under a fresh random name
// (O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC: never an existing name, never through a
// symbolic link), takes the data, and commit() writes it out completely, fsyncs it and
// renames it over the target (then fsyncs the directory).  On any failure, and when the
// Writer is destroyed without a commit, the temporary file is removed and an existing target
// is left exactly as it was.  remove_pending_writes() removes the temporary files of the
// Writers still open, from a signal handler.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace telva::files {

// Why a file could not be opened, read or written.
enum class Status {
    ok = 0,
    bad_name,       // a null or empty name, or one too long for the system (ENAMETOOLONG)
    not_found,      // no such file, or a part of the name is not a directory
    denied,         // permission denied (EACCES, EPERM, EROFS for a writer)
    symlink_loop,   // too many levels of symbolic links (ELOOP)
    directory,      // the name is a directory
    not_regular,    // a FIFO, socket or device where a regular file is needed
    too_large,      // larger than the cap the format implies
    read_failed,    // a read returned an error (EIO, ...)
    write_failed,   // a write, fsync or rename failed (ENOSPC, EIO, ...)
    out_of_memory,  // the text could not be held
    not_open,       // the operation needs an open file
    failed,         // any other error of the system (the message gives its text)
};

// The status's name ("not_regular"), for messages and tests.
const char *status_name(Status s) noexcept;

// What went wrong: the status, the system's errno (0 when none), the path and the message
// "<path>: <reason>".
struct Problem {
    Status status = Status::ok;
    int error = 0;
    std::string path;
    std::string message;
};

// No cap: the file's own layout bounds what is read (the ephemeris reads records by offset).
constexpr std::uint64_t kNoCap = UINT64_MAX;

enum class Accept {
    regular,            // regular files only
    regular_or_stream,  // also a FIFO, a pipe, a socket or a character device, read as it
                        // comes (the open then waits for a writer); never a directory
};

// A file open to read; closes its descriptor when destroyed.
class Reader {
public:
    Reader() noexcept = default;
    Reader(Reader &&other) noexcept;
    Reader &operator=(Reader &&other) noexcept;
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    ~Reader();

    // Opens path (closing any file held).  On failure nothing is held and *why (if given)
    // says why.  cap refuses a regular file larger than cap bytes (Status::too_large).
    Status open(const char *path, Problem *why = nullptr, std::uint64_t cap = kNoCap,
                Accept accept = Accept::regular) noexcept;
    Status open(const std::string &path, Problem *why = nullptr, std::uint64_t cap = kNoCap,
                Accept accept = Accept::regular) noexcept {
        return open(path.c_str(), why, cap, accept);
    }

    bool is_open() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    // The size fstat gave at the open (0 for a stream).
    std::uint64_t size() const noexcept { return size_; }
    bool is_stream() const noexcept { return stream_; }
    const std::string &path() const noexcept { return path_; }

    // Reads up to size bytes at the current position into dest; *got receives the count, 0
    // at the end of the file.  Interrupted reads are retried.
    Status read_some(void *dest, std::size_t size, std::size_t *got, Problem *why = nullptr) noexcept;
    // Reads exactly size bytes at offset (a regular file): Status::read_failed with errno 0
    // when the file ends first.
    Status read_at(void *dest, std::size_t size, std::uint64_t offset, Problem *why = nullptr) noexcept;

    // Gives the descriptor to the caller, who closes it; nothing is held afterwards.
    int release() noexcept;
    void close() noexcept;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool stream_ = false;
    std::uint64_t cap_ = kNoCap;
    std::uint64_t taken_ = 0;  // bytes read by read_some, held against the cap
    std::string path_;
};

// Reads exactly size bytes at offset from an open descriptor, retrying after EINTR and short
// reads; 0 on success, else the errno of the failure (0 is never returned for one: a file that
// ends before the data asked for gives -1).  The one positioned read of every reader that
// keeps a descriptor (Reader::read_at, the ephemeris and kernel readers).
int read_exact_at(int fd, void *dest, std::size_t size, std::uint64_t offset) noexcept;

// Reads the regular file path whole into text (replacing it), refusing one larger than cap
// bytes.  On failure text is left empty.
Status read_file(const char *path, std::uint64_t cap, std::string &text, Problem *why = nullptr) noexcept;
inline Status read_file(const std::string &path, std::uint64_t cap, std::string &text,
                        Problem *why = nullptr) noexcept {
    return read_file(path.c_str(), cap, text, why);
}

// A new file that replaces target when committed.
class Writer {
public:
    Writer() noexcept = default;
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // Removes the temporary file unless it was committed.
    ~Writer();

    // Creates the temporary file in the directory of target (whose name is not touched
    // yet).  A target that is a directory is refused.  mode is the new file's permissions
    // before the umask.
    Status open(const std::string &target, Problem *why = nullptr, mode_t mode = 0666) noexcept;

    bool is_open() const noexcept { return fd_ >= 0; }
    int fd() const noexcept { return fd_; }
    const std::string &target() const noexcept { return target_; }
    const std::string &temporary_path() const noexcept { return temp_; }

    // Appends size bytes at the current position, completely.
    Status write(const void *data, std::size_t size, Problem *why = nullptr) noexcept;
    Status write(const std::string &text, Problem *why = nullptr) noexcept {
        return write(text.data(), text.size(), why);
    }
    // Writes size bytes at offset (the position of write() is not moved).
    Status write_at(const void *data, std::size_t size, std::uint64_t offset,
                    Problem *why = nullptr) noexcept;
    // Moves the position of write() to offset.
    Status seek(std::uint64_t offset, Problem *why = nullptr) noexcept;

    // Flushes the file to the disk, closes it and renames it over the target.  On failure
    // the temporary file is removed and the target is as it was.
    Status commit(Problem *why = nullptr) noexcept;
    // Removes the temporary file (nothing is written to the target).
    void discard() noexcept;

private:
    Status fail(Status s, int error, const std::string &path, const char *what, Problem *why) noexcept;
    bool ours() const noexcept;

    int fd_ = -1;
    int slot_ = -1;  // the entry for remove_pending_writes, -1 when none was free
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string target_;
    std::string temp_;
};

// Removes the temporary files of the Writers not yet committed or destroyed.  Only
// async-signal-safe calls: a tool calls it from its handler of SIGINT or SIGTERM.
void remove_pending_writes() noexcept;

}  // namespace telva::files
