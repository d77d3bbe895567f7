// Text files line by line, plain or gzip-compressed (see lines.hpp).
#include "common/lines.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace telva::text {

namespace {
// Turns a file into text held in one buffer and hands it out by line, by glimpse or whole. Opening
// reads the first chunk and settles from its first two bytes whether the data must be inflated;
// after that the readers take text from buf_ at pos_ and call fill() only when they need more. The
// views they return point into buf_, so a later call may invalidate them. A failure is recorded in
// problem_ and stops all further filling until the stream is opened again.
constexpr std::size_t kChunk = std::size_t{1} << 16;
}

// z.next_in points into the input buffer here, so that buffer must keep its size and place while
// the stream is in use. The ready flag limits inflateEnd to a stream that inflateInit2 accepted.
struct LineStream::Inflater {
    z_stream z{};
    bool ready = false;
    bool in_member = false;  // inside a member (not at its end)
    std::vector<unsigned char> in = std::vector<unsigned char>(kChunk);
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

// Defined here rather than in the header because destroying the unique_ptr needs the complete
// Inflater type.
LineStream::LineStream() = default;
LineStream::~LineStream() = default;

// Returns false in every case, so a caller can record the failure and leave in one statement.
// Building the message can itself run out of memory; the status then becomes out_of_memory instead
// of an exception leaving a noexcept function.
bool LineStream::fail(files::Status s, const std::string &reason) noexcept {
    try {
        problem_.status = s;
        problem_.error = s == files::Status::out_of_memory ? ENOMEM : EIO;
        problem_.message = problem_.path + ": " + reason;
    } catch (const std::bad_alloc &) {
        problem_.status = files::Status::out_of_memory;
    }
    return false;
}

// Resets all state first, so one object can read several files in turn.
files::Status LineStream::open(const char *path, files::Problem *why, std::size_t max_line) noexcept {
    problem_ = files::Problem{};
    buf_.clear();
    raw_.clear();
    pos_ = 0;
    number_ = 0;
    ended_ = false;
    skip_rest_ = false;
    gz_ = false;
    z_.reset();
    // A limit of 0 becomes 1, so a cut line still holds one byte.
    max_line_ = max_line ? max_line : 1;
    const files::Status s = in_.open(path, &problem_);
    if (s != files::Status::ok) {
        if (why) *why = problem_;
        return s;
    }
    try {
        problem_.path = path;
        // The first bytes tell a compressed file.
        raw_.resize(kChunk);
        std::size_t got = 0;
        if (in_.read_some(raw_.data(), raw_.size(), &got, &problem_) != files::Status::ok) {
            if (why) *why = problem_;
            return problem_.status;
        }
        raw_.resize(got);
        // The casts matter where char is signed: the byte 0x8b would otherwise compare as -117,
        // not 139. A file shorter than two bytes is plain.
        gz_ = got >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f && static_cast<unsigned char>(raw_[1]) == 0x8b;
        if (gz_) {
            z_ = std::make_unique<Inflater>();
            // 15 + 32: a window of 32 KiB, gzip or zlib header told from the data.
            if (inflateInit2(&z_->z, 15 + 32) != Z_OK) {
                fail(files::Status::out_of_memory, "cannot start the decompression");
                if (why) *why = problem_;
                return problem_.status;
            }
            z_->ready = true;
            // The bytes read for the test are the start of the stream and must reach the inflater.
            // They fit, since both buffers are kChunk long.
            std::memcpy(z_->in.data(), raw_.data(), raw_.size());
            z_->z.next_in = z_->in.data();
            z_->z.avail_in = static_cast<uInt>(raw_.size());
            z_->in_member = raw_.size() > 0;
            raw_.clear();
        }
    } catch (const std::bad_alloc &) {
        fail(files::Status::out_of_memory, "out of memory");
        if (why) *why = problem_;
        return problem_.status;
    }
    return files::Status::ok;
}

bool LineStream::fill() noexcept {
    if (ended_ || problem_.status != files::Status::ok) return false;
    try {
        if (!gz_) {
            // The chunk that open() read comes before anything still in the file.
            if (!raw_.empty()) {
                buf_.append(raw_);
                raw_.clear();
                raw_.shrink_to_fit();
                return true;
            }
            const std::size_t at = buf_.size();
            buf_.resize(at + kChunk);
            std::size_t got = 0;
            const files::Status s = in_.read_some(buf_.data() + at, kChunk, &got, &problem_);
            // Shrunk before the status is tested, so unread filler never counts as text, even
            // after a failed read.
            buf_.resize(at + got);
            if (s != files::Status::ok) return false;
            if (got == 0) ended_ = true;
            return got > 0;
        }
        z_stream &z = z_->z;
        // Input can be consumed without yielding text, a gzip header for instance, so this repeats
        // until there is output, the end or a failure.
        for (;;) {
            if (z.avail_in == 0) {
                std::size_t got = 0;
                if (in_.read_some(z_->in.data(), z_->in.size(), &got, &problem_) != files::Status::ok) return false;
                if (got == 0) {
                    // The end of the file is a proper end only between members.
                    ended_ = true;
                    if (z_->in_member) return fail(files::Status::read_failed, "the compressed text ends inside a gzip member");
                    return false;
                }
                z.next_in = z_->in.data();
                z.avail_in = static_cast<uInt>(got);
            }
            if (!z_->in_member) {
                // Another member after the last one ended.
                if (inflateReset(&z) != Z_OK) return fail(files::Status::read_failed, "cannot restart the decompression");
                z_->in_member = true;
            }
            const std::size_t at = buf_.size();
            buf_.resize(at + kChunk);
            z.next_out = reinterpret_cast<Bytef *>(buf_.data() + at);
            z.avail_out = static_cast<uInt>(kChunk);
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t made = kChunk - z.avail_out;
            buf_.resize(at + made);
            // Input left over after a member stays in place; the next pass resets the inflater and
            // goes on with it.
            if (rc == Z_STREAM_END) {
                z_->in_member = false;
            } else if (rc == Z_BUF_ERROR && made == 0 && z.avail_in == 0) {
                // Needs more input.
            } else if (rc != Z_OK) {
                return fail(rc == Z_MEM_ERROR ? files::Status::out_of_memory : files::Status::read_failed,
                            std::string("not a valid gzip stream (") + (z.msg ? z.msg : "damaged data") + ")");
            }
            if (made > 0) return true;
        }
    } catch (const std::bad_alloc &) {
        return fail(files::Status::out_of_memory, "out of memory");
    }
}

bool LineStream::next(std::string_view &line, long &number, bool &cut) noexcept {
    cut = false;
    bool skipping = skip_rest_;  // the rest of a line handed out cut
    skip_rest_ = false;
    // Where the search for '\n' resumes, kept apart from pos_, where the line starts.
    std::size_t scanned = pos_;
    for (;;) {
        const std::size_t nl = buf_.find('\n', scanned);
        if (nl != std::string::npos) {
            if (skipping) {
                pos_ = nl + 1;
                scanned = pos_;
                skipping = false;
                continue;
            }
            std::string_view l(buf_.data() + pos_, nl - pos_);
            pos_ = nl + 1;
            // Dropped before the length test: with a limit of 4, "abcd\r\n" found whole in the
            // buffer is not cut.
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            if (l.size() > max_line_) {
                l = l.substr(0, max_line_);
                cut = true;
            }
            line = l;
            number = ++number_;
            return true;
        }
        if (skipping) {
            // The skipped bytes belong to a line already numbered, so they are discarded without
            // counting.
            pos_ = buf_.size();
        } else if (buf_.size() - pos_ > max_line_) {
            // A line longer than the limit: its first max_line bytes, the rest skipped.
            line = std::string_view(buf_.data() + pos_, max_line_);
            number = ++number_;
            cut = true;
            skip_rest_ = true;
            // Only the position moves; the bytes stay in buf_ so that the view remains readable
            // until the next call.
            pos_ = buf_.size();
            return true;
        }
        // Keep what is pending at the front, and read more.
        buf_.erase(0, pos_);
        pos_ = 0;
        // Everything pending is known to hold no '\n', so a line spanning several reads is not
        // searched again from its start.
        scanned = buf_.size();
        if (!fill()) {
            // After a failure the unfinished line is withheld, not passed off as the last one.
            if (problem_.status != files::Status::ok) return false;
            if (skipping || buf_.empty()) {
                buf_.clear();
                return false;
            }
            std::string_view l(buf_.data(), buf_.size());
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            pos_ = buf_.size();
            if (l.size() > max_line_) {
                l = l.substr(0, max_line_);
                cut = true;
            }
            line = l;
            number = ++number_;
            return true;
        }
    }
}

// Reads only when all buffered text has been handed out. At the end of the text it succeeds with
// an empty view.
bool LineStream::peek(std::string_view &text) noexcept {
    if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
        while (buf_.empty() && fill()) {
        }
        if (problem_.status != files::Status::ok) return false;
    }
    text = std::string_view(buf_.data() + pos_, buf_.size() - pos_);
    return true;
}

// The cap covers what out already holds: with 10 bytes in out and a cap of 12, at most 2 are
// added. The test precedes each append, so a refused piece is left out but earlier pieces remain.
bool LineStream::read_rest(std::string &out, std::size_t cap) noexcept {
    try {
        for (;;) {
            const std::size_t n = buf_.size() - pos_;
            if (out.size() + n > cap) {
                problem_.status = files::Status::too_large;
                problem_.error = EFBIG;
                problem_.message = problem_.path + ": more than " + std::to_string(cap) + " bytes of text";
                return false;
            }
            out.append(buf_, pos_, n);
            buf_.clear();
            pos_ = 0;
            // fill() returns false both at the end and on failure; the status tells them apart.
            if (!fill()) return problem_.status == files::Status::ok;
        }
    } catch (const std::bad_alloc &) {
        return fail(files::Status::out_of_memory, "out of memory");
    }
}

}  // namespace telva::text
