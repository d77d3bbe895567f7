// Readers of element files: the MPC's one-line orbits and comet elements, and JPL small-body
// database exports (JSON and CSV).  Each line (JSON: each row of "data") that does not give
// a usable orbit is reported with its number and the reason, and skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "telva_minor.h"

namespace telva::minor {

struct BadLine {
    long line;
    std::string reason;
};

struct ReadResult {
    std::vector<telva_minor_elements> elements;
    std::vector<BadLine> bad;
    int status = 0;  // TELVA_MINOR_BAD_ARGUMENT when the format is unknown or cannot be told
};

ReadResult read_elements(std::string_view text, int format);

// Reads the element file at path as it comes (gzip-compressed or not, told from its first
// bytes), handing each element and each refused line to the callbacks in the order of the
// file.  The line formats are read a line at a time (memory bounded by the longest line,
// 64 KiB; a longer line is refused), a JSON document whole (at most 256 MiB of text).  The
// format AUTO is told from the first lines (at most 1000).  Returns 0,
// TELVA_MINOR_BAD_ARGUMENT (an unknown format, or one that cannot be told),
// TELVA_MINOR_NO_MEMORY, or -errno when the file cannot be opened or read (EINVAL: not a
// regular file; EIO also for a damaged compressed stream; EFBIG: a JSON document too large).
int read_file_each(const char *path, int format, const std::function<void(const telva_minor_elements &)> &element,
                   const std::function<void(const BadLine &)> &bad);

// The format of a text (TELVA_MINOR_FORMAT_*), or TELVA_MINOR_FORMAT_AUTO when none fits.
int detect_format(std::string_view text);

// Unpacks an MPC packed designation ("00001" -> "1", "A0345" -> "100345", "K07Tf8A" ->
// "2007 TA418", "PLS2040" -> "2040 P-L"); false when it is not one.
bool unpack_designation(std::string_view packed, std::string &out, long &number);

// TT Julian date of an MPC packed date ("K2285" -> 2022 August 5, 0h), false if malformed.
bool unpack_epoch(std::string_view packed, double &jd);

// A name into out (size bytes, zero-terminated), always valid UTF-8 and kept as far as it
// can be read: UTF-8 as it is, a byte that is not UTF-8 taken as Latin-1, a character cut by
// the end of the field dropped, and the text shortened at a character's boundary.
void copy_name(char *out, std::size_t size, std::string_view name);

// The whole of a regular file of at most max_bytes; -errno on failure (EINVAL: not a
// regular file, EFBIG: too large).  Opened without blocking and closed on exec.
int read_whole_file(const char *path, std::size_t max_bytes, std::string &out);

}  // namespace telva::minor
