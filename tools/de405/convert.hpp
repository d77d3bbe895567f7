// Turns JPL's ASCII distribution of the DE405 ephemeris (a header file and data files in
// time order) into the binary layout that the library's ephemeris reader takes in:
// record 1 (title, constant names, ss, ncon, AU, EMRAT, the 12 item triples, the ephemeris
// number, the libration triple), record 2 (the constants' values), then the data records,
// 1018 doubles of 8 bytes each in host byte order.
//
// Consecutive data files overlap by one record; one copy is kept.  A gap between records, a
// record out of order, a malformed number, a missing header group or any other inconsistency
// refuses the whole conversion with a message.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace telva::de405 {

// 0 success; every other value is a refusal and message says why.
enum class Status : int {
    ok = 0,
    bad_header = 1,  // the header text: missing or malformed group, number or triple
    bad_data = 2,    // a data text: malformed record, number, gap, order or span
    io_error = 3,    // a file could not be read or the output written
    out_of_memory = 4,
};

struct Result {
    Status status = Status::ok;
    std::string message;  // empty on success
    long long records = 0;  // data records written
    double first = 0.0;     // first date covered (ss[0])
    double last = 0.0;      // last date covered (ss[1])
};

// Converts texts held in memory, with the same checks as convert_files.  data_texts are the data files in time order; each entry
// of data_names names its text in messages (may be shorter than data_texts).  The binary
// file is written to out only when the whole input is accepted; on a refusal out receives
// nothing.
Result convert_texts(std::string_view header_text, const std::vector<std::string_view> &data_texts,
                     std::ostream &out, const std::vector<std::string> &data_names = {});

// Reads the named files and writes output_path.  The input is streamed: memory stays a small
// constant whatever the files hold (the header, at most 256 KiB, is read whole), and input
// that cannot be a JPL ASCII file (binary bytes, a line of more than 1024 characters, more
// than 1000 blank lines in a row, a larger header) is refused as soon as it shows.  Data
// files may be pipes; the header must be a regular file.  The output is written through the
// one writer of files (common/files.hpp): a new temporary file beside output_path, created
// exclusively under a fresh name, so no existing file or link is followed or overwritten,
// and renamed into place on success.  On any failure, out of memory included, the temporary
// file is removed and an existing output_path is left as it was.
Result convert_files(const std::string &header_path, const std::vector<std::string> &data_paths,
                     const std::string &output_path);

// Removes the temporary file of a conversion under way, if any.  Safe in a signal handler: the
// command-line program calls it when interrupted.
void remove_pending_output() noexcept;

}  // namespace telva::de405
