// Text files read line by line, plain or gzip-compressed, in bounded memory.
//
// The file is opened through the one opener (files::Reader: regular files only, never
// blocking, close-on-exec).  A file whose first two bytes are gzip's magic (1f 8b) is
// inflated as it is read (zlib; members written one after another are read one after
// another, as gzip -d does); any other file is read as it is.  Lines end at '\n', a '\r'
// before it is dropped, and the last line needs no '\n'.  What is held at once is one line
// of at most max_line bytes and a buffer of each side of the inflater: a longer line is
// handed cut to max_line bytes and flagged, and the rest of it skipped.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/files.hpp"

namespace telva::text {

class LineStream {
public:
    LineStream();
    ~LineStream();
    LineStream(const LineStream &) = delete;
    LineStream &operator=(const LineStream &) = delete;

    // Opens path; on failure *why (if given) names the path and the reason.
    files::Status open(const char *path, files::Problem *why = nullptr,
                       std::size_t max_line = std::size_t{1} << 16) noexcept;

    // The next line and its 1-based number; cut is set for a line longer than max_line
    // (line then holds its first max_line bytes).  False at the end of the text, or on a
    // failure (status() not ok then: a read error, or a compressed stream that is damaged or
    // ends inside).  line stays valid until the next call.
    bool next(std::string_view &line, long &number, bool &cut) noexcept;

    // The text not yet handed out as far as it is read (at least one read's worth unless
    // the text is shorter), without consuming it; false on a failure.
    bool peek(std::string_view &text) noexcept;

    // The rest of the text, whole, appended to out; false on a failure, and with
    // Status::too_large when out would pass cap bytes.
    bool read_rest(std::string &out, std::size_t cap) noexcept;

    bool compressed() const noexcept { return gz_; }
    files::Status status() const noexcept { return problem_.status; }
    const files::Problem &problem() const noexcept { return problem_; }

private:
    // Appends more text to buf_; false at the end or on a failure.
    bool fill() noexcept;
    bool fail(files::Status s, const std::string &reason) noexcept;

    struct Inflater;
    files::Reader in_;
    std::unique_ptr<Inflater> z_;
    bool gz_ = false;
    bool ended_ = false;
    bool skip_rest_ = false;  // the line handed out last was cut: skip to its end
    std::size_t max_line_ = 0;
    std::string raw_;   // bytes read, not yet inflated
    std::string buf_;   // text not yet handed out, from pos_
    std::size_t pos_ = 0;
    long number_ = 0;
    files::Problem problem_;
};

}  // namespace telva::text
