// Files: the one opener of files to read and the one writer of files (see files.hpp).
#include "common/files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace telva::files {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;  // bytes per read of read_file
constexpr int kNameAttempts = 100;             // fresh names tried before giving up
// When every slot is taken a Writer still works, but its temporary file is then removed only by
// the Writer itself and not by remove_pending_writes.
constexpr std::size_t kPendingSlots = 16;      // Writers remove_pending_writes can see
// The closing NUL counts, so the longest path held is 4095 bytes. The same size bounds the
// directory name that commit copies.
constexpr std::size_t kPendingPathBytes = 4096;

// The text of an errno value (strerror_r in either of its two forms).
const char *error_text(int e, char *buf, std::size_t size) noexcept {
    // The lambda is generic so that the branch for the other return type is discarded and need not
    // compile. The int form fills buf; the pointer form may return a string elsewhere and leave
    // buf alone, so callers must use the returned pointer and not buf.
    auto pick = [&](auto r) -> const char * {
        if constexpr (std::is_same_v<decltype(r), int>) return r == 0 ? buf : "unknown error";
        else return r;
    };
    return pick(strerror_r(e, buf, size));
}

// Maps the errno of a failed open, fstat or create. Failed reads, writes and renames pick their
// own status instead, so an EIO that arrives here ends as failed and not as read_failed.
Status status_of_errno(int e) noexcept {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return Status::not_found;
    case EACCES:
    case EPERM:
    case EROFS: return Status::denied;
    case ELOOP: return Status::symlink_loop;
    case EISDIR: return Status::directory;
    case ENAMETOOLONG: return Status::bad_name;
    case ENXIO:
    case ENODEV: return Status::not_regular;  // a socket, a device without a driver
    case ENOMEM: return Status::out_of_memory;
    case EFBIG: return Status::too_large;
    default: return Status::failed;
    }
}

// Fills *why (when given) with status, errno and "<path>: <reason>"; returns status.
Status describe(Problem *why, Status status, int error, const char *path, const char *reason) noexcept {
    // The status comes back whether or not a Problem was given, so a caller can report and return
    // in one statement.
    if (!why) return status;
    why->status = status;
    why->error = error;
    // Both assignments may allocate and throw, and an exception leaving this noexcept function
    // would end the program. Status and errno are stored first so that they survive a failure
    // here.
    try {
        why->path = path ? path : "";
        why->message = (path && *path ? why->path : std::string("(no name)")) + ": " + reason;
    } catch (...) {
        why->message.clear();  // a message could not be held; the status still says why
    }
    return status;
}

// doing is put directly before the system's text, so it must bring its own ": ". For ENOENT on
// a.dat, "cannot be opened: " gives "a.dat: cannot be opened: No such file or directory". A reason
// longer than 255 bytes is cut by snprintf.
Status describe_errno(Problem *why, int error, const char *path, const char *doing) noexcept {
    char buf[128];
    char reason[256];
    std::snprintf(reason, sizeof reason, "%s%s", doing, error_text(error, buf, sizeof buf));
    return describe(why, status_of_errno(error), error, path, reason);
}

const char *kind_of(mode_t m) noexcept {
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISSOCK(m)) return "a socket";
    if (S_ISDIR(m)) return "a directory";
    return "not a regular file";
}

// The Writers' temporary files, for remove_pending_writes.  state: 0 free, 1 being filled or
// emptied, 2 holds a path.  Lock-free atomics and a plain array: a signal handler reads them.
struct PendingSlot {
    std::atomic<int> state{0};
    char path[kPendingPathBytes];
};
std::array<PendingSlot, kPendingSlots> g_pending;
// An atomic built on a lock could deadlock when a signal handler interrupts the thread that holds
// the lock.
static_assert(std::atomic<int>::is_always_lock_free);

// Records path in the first free slot and returns its index, or -1 when the path is too long or no
// slot is free. The caller keeps the index for release_pending.
int claim_pending(const std::string &path) noexcept {
    if (path.size() >= kPendingPathBytes) return -1;
    for (std::size_t i = 0; i < g_pending.size(); ++i) {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int expected = 0;
        // Moving 0 to 1 reserves the slot for one thread. The path is copied while the state is 1,
        // which remove_pending_writes skips, and the store of 2 publishes it, so a handler cannot
        // see a half-copied name.
        if (g_pending[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
            g_pending[i].state.store(2);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void release_pending(int slot) noexcept {
    // A Writer that found no slot holds -1 and may call this all the same.
    if (slot < 0) return;
    int expected = 2;
    // A handler that ran already has emptied the slot (state 1 then 0): nothing to do.
    if (g_pending[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, 1)) {
        g_pending[static_cast<std::size_t>(slot)].state.store(0);
    }
}

// A fresh component of a temporary name: 12 characters of [0-9a-z] from the kernel's random
// source, or from the clock, the process and a counter when that is not available.
void random_part(char (&out)[13]) noexcept {
    // Keeps two names apart when they are made in the same process at the same clock reading.
    static std::atomic<unsigned long long> counter{0};
    std::uint64_t bits[2] = {0, 0};
    // GRND_NONBLOCK makes the call fail rather than wait when the kernel's source is not ready. An
    // error or a short count leads to the clock-based mix below, whose names are then only
    // unlikely to repeat; O_EXCL in Writer::open is what rules out a clash.
    if (getrandom(bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::uint64_t x = static_cast<std::uint64_t>(ts.tv_nsec) ^
                          (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
                          (static_cast<std::uint64_t>(getpid()) << 40) ^ (counter++ * 0x9e3779b97f4a7c15ULL);
        for (auto &b : bits) {  // splitmix64
            x += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            b = z ^ (z >> 31);
        }
    }
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 12; ++i) {
        // Each 64-bit word supplies six base-36 digits, lowest first: a word of 75 gives 75 % 36 =
        // 3, then 75 / 36 = 2 gives the next digit 2. Six digits span about 2^31 values, far below
        // 2^64, so the remainder favours no digit noticeably.
        std::uint64_t &b = bits[i / 6];
        out[i] = kDigits[b % 36];
        b /= 36;
    }
    out[12] = '\0';
}

}  // namespace

const char *status_name(Status s) noexcept {
    switch (s) {
    case Status::ok: return "ok";
    case Status::bad_name: return "bad_name";
    case Status::not_found: return "not_found";
    case Status::denied: return "denied";
    case Status::symlink_loop: return "symlink_loop";
    case Status::directory: return "directory";
    case Status::not_regular: return "not_regular";
    case Status::too_large: return "too_large";
    case Status::read_failed: return "read_failed";
    case Status::write_failed: return "write_failed";
    case Status::out_of_memory: return "out_of_memory";
    case Status::not_open: return "not_open";
    case Status::failed: return "failed";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to Status.
    return "unknown";
}

// ----------------------------------------------------------------------------------------
// Reader

Reader::Reader(Reader &&other) noexcept
    : fd_(other.fd_), size_(other.size_), stream_(other.stream_), cap_(other.cap_),
      taken_(other.taken_), path_(std::move(other.path_)) {
    // The descriptor has one owner: without this both destructors would close the same number.
    other.fd_ = -1;
}

Reader &Reader::operator=(Reader &&other) noexcept {
    // Moving a Reader onto itself would otherwise close the descriptor it is meant to keep. For
    // any other source, the file held here is closed first so that its descriptor does not leak.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        size_ = other.size_;
        stream_ = other.stream_;
        cap_ = other.cap_;
        taken_ = other.taken_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Reader::~Reader() { close(); }

// May be called repeatedly. The path is kept, so a later read on the closed Reader can still name
// the file in its not_open message.
void Reader::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    stream_ = false;
    taken_ = 0;
}

int Reader::release() noexcept {
    const int fd = fd_;
    // Cleared before close() is called, so that close() resets the other fields without closing
    // the descriptor being handed out.
    fd_ = -1;
    close();
    return fd;
}

// The new descriptor stays in a local variable until every check has passed, and each failure
// after the open closes it by hand. The members are set only at the end, so a failed open leaves
// the Reader closed.
Status Reader::open(const char *path, Problem *why, std::uint64_t cap, Accept accept) noexcept {
    close();
    // Clears what an earlier failure left, so a reused Problem reads as ok after a success.
    if (why) *why = Problem{};
    if (path == nullptr || *path == '\0') return describe(why, Status::bad_name, 0, path, "no file name given");
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return describe_errno(why, errno, path, "cannot be opened: ");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved at once, because the close that follows may change errno.
        const int e = errno;
        ::close(fd);
        return describe_errno(why, e, path, "cannot be examined: ");
    }
    bool stream = false;
    // Opening a directory read-only succeeds on POSIX systems, so it has to be recognised by its
    // mode here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return describe(why, Status::directory, EISDIR, path, "is a directory, not a file to read");
    }
    if (!S_ISREG(st.st_mode)) {
        // A block device is not in this list, so it is refused even when the caller accepts
        // streams.
        const bool streamable = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
        if (accept != Accept::regular_or_stream || !streamable) {
            ::close(fd);
            char reason[96];
            std::snprintf(reason, sizeof reason, "is %s, not a regular file", kind_of(st.st_mode));
            return describe(why, Status::not_regular, 0, path, reason);
        }
        stream = true;
        // Read as it comes: reads wait for data from now on.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (S_ISFIFO(st.st_mode)) {
            // A FIFO without a writer yet reads as its end: wait until a writer has written or
            // has come and gone (poll reports the hang-up only after a writer was there).  The
            // descriptor opened above is kept, so what a quick writer wrote stays readable.
            struct pollfd p {fd, POLLIN, 0};
            // Waits without a time limit and starts again only after a signal. Any other poll
            // error ends the wait, and the first read then reports what is wrong.
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
        }
    }
    // A stream has no size to check, so it passes the test below with 0 and is held to the cap
    // only by the running count in read_some.
    const std::uint64_t size = stream ? 0 : static_cast<std::uint64_t>(st.st_size);
    if (size > cap) {
        ::close(fd);
        char reason[128];
        std::snprintf(reason, sizeof reason, "is %llu bytes, more than the %llu this file can hold",
                      static_cast<unsigned long long>(size), static_cast<unsigned long long>(cap));
        return describe(why, Status::too_large, EFBIG, path, reason);
    }
    // Copying the name may throw. It is done before fd_ is set, so the descriptor is closed here
    // on failure.
    try {
        path_ = path;
    } catch (...) {
        ::close(fd);
        return describe(why, Status::out_of_memory, ENOMEM, path, "out of memory");
    }
    fd_ = fd;
    size_ = size;
    stream_ = stream;
    cap_ = cap;
    taken_ = 0;
    return Status::ok;
}

Status Reader::read_some(void *dest, std::size_t size, std::size_t *got, Problem *why) noexcept {
    // The count stays 0 on every failure, which read_file relies on when it trims its text.
    if (got) *got = 0;
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, path_.c_str(), "is not open");
    ssize_t n;
    do {
        n = ::read(fd_, dest, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Reading a directory's descriptor gives EISDIR; anything else is a failed read.
        const int e = errno;
        char buf[128];
        char reason[256];
        std::snprintf(reason, sizeof reason, "cannot be read: %s", error_text(e, buf, sizeof buf));
        return describe(why, e == EISDIR ? Status::directory : Status::read_failed, e, path_.c_str(), reason);
    }
    // The count covers all reads since the open and is tested after the bytes have reached dest.
    // With a cap of 10, reads of 8 and 2 bytes pass, while 8 and then 3 make 11 and give
    // too_large. The bytes of that last read are in dest, but *got stays 0.
    taken_ += static_cast<std::uint64_t>(n);
    if (taken_ > cap_) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "holds more than the %llu bytes this file can hold",
                      static_cast<unsigned long long>(cap_));
        return describe(why, Status::too_large, EFBIG, path_.c_str(), reason);
    }
    if (got) *got = static_cast<std::size_t>(n);
    return Status::ok;
}

// Uses pread, which leaves the descriptor's own position alone, so it can be mixed with read_some.
// If 100 bytes are asked for and 60 arrive, the next turn asks for 40 at offset + 60. A size of 0
// succeeds without touching the descriptor.
int read_exact_at(int fd, void *dest, std::size_t size, std::uint64_t offset) noexcept {
    char *p = static_cast<char *>(dest);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // EIO stands in for an errno of 0, so that 0 keeps its one meaning of success.
        if (n < 0) return errno ? errno : EIO;
        if (n == 0) return -1;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

Status Reader::read_at(void *dest, std::size_t size, std::uint64_t offset, Problem *why) noexcept {
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, path_.c_str(), "is not open");
    const int e = read_exact_at(fd_, dest, size, offset);
    if (e == 0) return Status::ok;
    // A negative result is the early end of the file, for which there is no errno, so the
    // Problem's error is 0. Positive results are errno values and get the system's text below.
    if (e < 0) return describe(why, Status::read_failed, 0, path_.c_str(), "ends before the data asked for");
    char buf[128];
    char reason[256];
    std::snprintf(reason, sizeof reason, "cannot be read: %s", error_text(e, buf, sizeof buf));
    return describe(why, Status::read_failed, e, path_.c_str(), reason);
}

Status read_file(const char *path, std::uint64_t cap, std::string &text, Problem *why) noexcept {
    text.clear();
    // Local, so its destructor closes the file on every way out. The cap given to open refuses a
    // file already too large, and read_some catches one that grows past it afterwards.
    Reader r;
    if (const Status s = r.open(path, why, cap); s != Status::ok) return s;
    try {
        // Read straight into the text: the size fstat gave and one byte more (to see the end,
        // or a file that grew), then chunks.
        std::size_t chunk = r.size() > 0 && r.size() < cap ? static_cast<std::size_t>(r.size()) + 1 : kReadChunk;
        while (true) {
            const std::size_t old = text.size();
            text.resize(old + chunk);
            std::size_t got = 0;
            const Status s = r.read_some(&text[old], chunk, &got, why);
            // Cuts off the part of the enlarged text that the read did not fill. It runs before
            // the status is tested, and got is 0 after a failure.
            text.resize(old + got);
            if (s != Status::ok) {
                text.clear();
                text.shrink_to_fit();
                return s;
            }
            if (got == 0) break;
            chunk = kReadChunk;
        }
    } catch (...) {
        text.clear();
        text.shrink_to_fit();
        return describe(why, Status::out_of_memory, ENOMEM, path, "out of memory while reading it");
    }
    return Status::ok;
}

// ----------------------------------------------------------------------------------------
// Writer

Writer::~Writer() { discard(); }

// Common end of a failed write, seek or commit: it reports, then discards the temporary file. The
// Writer is closed afterwards, so further writes return not_open.
Status Writer::fail(Status s, int error, const std::string &path, const char *what, Problem *why) noexcept {
    char buf[128];
    char reason[256];
    if (error != 0) {
        std::snprintf(reason, sizeof reason, "%s: %s", what, error_text(error, buf, sizeof buf));
    } else {
        std::snprintf(reason, sizeof reason, "%s", what);
    }
    // Must come before discard(), because path may refer to temp_, which discard() clears.
    describe(why, s, error, path.c_str(), reason);
    discard();
    return s;
}

// Compares device and inode with those noted at the open. lstat looks at the name itself, so a
// symbolic link put in its place does not pass, even one that leads to the same file.
bool Writer::ours() const noexcept {
    struct stat st {};
    return !temp_.empty() && ::lstat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == dev_ && st.st_ino == ino_;
}

// Can be called in any state: after a commit temp_ is empty and slot_ is -1, so nothing is
// removed. The file is unlinked before its slot is released, so a signal arriving between the two
// still finds the path listed.
void Writer::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty() && ours()) ::unlink(temp_.c_str());
    release_pending(slot_);
    slot_ = -1;
    temp_.clear();
}

Status Writer::open(const std::string &target, Problem *why, mode_t mode) noexcept {
    discard();
    if (why) *why = Problem{};
    // A NUL inside the string would end the name early at c_str() and address a different file.
    if (target.empty() || target.find('\0') != std::string::npos)
        return describe(why, Status::bad_name, 0, target.c_str(), "no usable file name given");
    if (target.back() == '/') return describe(why, Status::directory, EISDIR, target.c_str(), "names a directory");
    try {
        target_ = target;
        const std::size_t slash = target.rfind('/');
        // The slash stays with the directory: "out/a.dat" splits into "out/" and "a.dat", and the
        // temporary file becomes "out/.a.dat.<12 characters>.tmp". A bare name has an empty
        // directory part. Staying in the target's directory matters because rename cannot move a
        // file to another file system.
        const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        struct stat st {};
        // lstat does not follow a link, so a target that is a symbolic link to a directory is
        // accepted, and commit replaces the link itself. A target that does not exist yet fails
        // lstat and is accepted as well.
        if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return describe(why, Status::directory, EISDIR, target.c_str(),
                            "is a directory: it is not replaced by a file");
        }
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            char part[13];
            random_part(part);
            std::string name = dir + "." + base + "." + part + ".tmp";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                                  mode);
            if (fd < 0) {
                // The name is taken or the call was interrupted: the next turn draws a new random
                // part.
                if (errno == EEXIST || errno == EINTR) continue;
                // The usual temporary name is 18 bytes longer than the base, so a base of 240
                // bytes makes 258, over the common limit of 255. The form without the base always
                // has 17 bytes after the directory.
                if (errno == ENAMETOOLONG && !base.empty()) {
                    // A target name at the length limit: a shorter temporary name beside it.
                    name = dir + "." + part + ".tmp";
                    const int fd2 = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                                                             O_NOCTTY, mode);
                    if (fd2 < 0) {
                        if (errno == EEXIST) continue;
                        return describe_errno(why, errno, target.c_str(), "cannot create a file beside it: ");
                    }
                    temp_ = std::move(name);
                    fd_ = fd2;
                } else {
                    const int e = errno;
                    char buf[128];
                    char reason[256];
                    std::snprintf(reason, sizeof reason, "cannot create a file beside it: %s",
                                  error_text(e, buf, sizeof buf));
                    // A full disk or an exhausted quota is reported as write_failed, the status a
                    // later write would give, since status_of_errno would only say failed.
                    return describe(why, e == ENOSPC || e == EDQUOT ? Status::write_failed : status_of_errno(e),
                                    e, target.c_str(), reason);
                }
            } else {
                temp_ = std::move(name);
                fd_ = fd;
            }
            // Notes the identity of the new file, which ours() needs before it lets the name be
            // removed or renamed.
            if (::fstat(fd_, &st) == 0) {
                dev_ = st.st_dev;
                ino_ = st.st_ino;
            }
            // A result of -1 is no error: the open still succeeds, only without cleanup from a
            // signal handler.
            slot_ = claim_pending(temp_);
            return Status::ok;
        }
        return describe(why, Status::failed, EEXIST, target.c_str(),
                        "cannot create a file beside it: no fresh name found");
    } catch (...) {
        discard();
        return describe(why, Status::out_of_memory, ENOMEM, target.c_str(), "out of memory");
    }
}

Status Writer::write(const void *data, std::size_t size, Problem *why) noexcept {
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, target_.c_str(), "is not open for writing");
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 with bytes still to write would repeat forever, so it counts as a failure
        // and is reported as ENOSPC.
        if (n <= 0) return fail(Status::write_failed, n < 0 ? errno : ENOSPC, temp_, "writing failed", why);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return Status::ok;
}

// Follows the loop of write(), but pwrite takes its own offset, which moves on with each partial
// write. An offset past the end of the file leaves a gap that reads as zeros.
Status Writer::write_at(const void *data, std::size_t size, std::uint64_t offset, Problem *why) noexcept {
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, target_.c_str(), "is not open for writing");
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(Status::write_failed, n < 0 ? errno : ENOSPC, temp_, "writing failed", why);
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return Status::ok;
}

Status Writer::seek(std::uint64_t offset, Problem *why) noexcept {
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, target_.c_str(), "is not open for writing");
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(Status::write_failed, errno, temp_, "seeking failed", why);
    return Status::ok;
}

// The order carries the guarantee: data reaches the disk before the rename, so the target's name
// does not come to stand for content that is still unwritten. Up to and including the rename a
// failure discards the temporary file; after it the result is ok.
Status Writer::commit(Problem *why) noexcept {
    if (fd_ < 0) return describe(why, Status::not_open, EBADF, target_.c_str(), "is not open for writing");
    if (::fsync(fd_) != 0) return fail(Status::write_failed, errno, temp_, "flushing to the disk failed", why);
    const int fd = fd_;
    // Cleared before the close, so that fail(), which calls discard(), does not close the same
    // number again if close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return fail(Status::write_failed, errno, temp_, "closing failed", why);
    // The temporary name must still be the file made here (not replaced by another file or a
    // link while it was written).
    if (!ours()) {
        // With the name empty, discard() skips the unlink but still frees the slot. The message
        // names the target for the same reason, as temp_ no longer holds anything.
        temp_.clear();  // not ours: not removed
        return fail(Status::write_failed, 0, target_, "the temporary file was replaced while it was written", why);
    }
    // rename swaps the file in as one step, so another process opening the target finds either the
    // old file or the new one.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        return fail(e == EISDIR ? Status::directory : Status::write_failed, e, target_, "cannot be replaced", why);
    }
    release_pending(slot_);
    slot_ = -1;
    temp_.clear();
    // The rename is durable once the directory is (its name copied without allocating: the
    // commit has succeeded, and nothing may fail it now).
    const std::size_t slash = target_.rfind('/');
    // "." serves a target without a slash. "/a.dat" has its slash at 0 and needs "/" itself, since
    // copying 0 bytes would give an empty name. For "out/a.dat" the slash is at 3 and "out" is
    // copied.
    char dir[kPendingPathBytes] = ".";
    if (slash == 0) {
        std::snprintf(dir, sizeof dir, "/");
    } else if (slash != std::string::npos && slash < sizeof dir) {
        std::memcpy(dir, target_.data(), slash);
        dir[slash] = '\0';
    } else if (slash != std::string::npos) {
        return Status::ok;  // a directory name too long to copy: not synced
    }
    const int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the directory does not change the result, because the target has
    // already been replaced.
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return Status::ok;
}

// Takes only slots in state 2, so a path still being copied or released is passed over. If the
// program carries on afterwards, a Writer whose file was removed here fails its commit, because
// ours() no longer finds the file.
void remove_pending_writes() noexcept {
    for (PendingSlot &s : g_pending) {
        int expected = 2;
        if (s.state.compare_exchange_strong(expected, 1)) {
            ::unlink(s.path);
            s.state.store(0);
        }
    }
}

}  // namespace telva::files
