// ASCII to binary conversion of the DE405 ephemeris (see convert.hpp).
#include "convert.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "common/files.hpp"

namespace telva::de405 {
namespace {

constexpr int kRecordDoubles = 1018;
constexpr std::size_t kRecordBytes = kRecordDoubles * 8;
constexpr int kLinesPerRecord = (kRecordDoubles + 2) / 3;  // three numbers a line
constexpr std::size_t kTitleLineChars = 84;                // three lines make 252 bytes
constexpr int kTitleLines = 3;
constexpr std::size_t kNameChars = 6;
constexpr int kMaxConstants = 400;  // 2400 bytes of names
constexpr int kWorkDoubles = 50;    // K x N the reader accepts per granule

// What a JPL ASCII text can hold.  Its lines are at most 81 characters, and it holds no blank
// runs; beyond these limits the input is refused as something else, before it is read to the
// end (a file of NUL bytes, one endless line, or a sea of blank lines).
constexpr std::size_t kMaxLineChars = 1024;
constexpr int kMaxBlankRun = 1000;                  // blank lines in a row
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;  // the DE405 header has 6 kB
constexpr std::size_t kReadChunk = 64 * 1024;

// Offsets of the fields of record 1.
constexpr std::size_t kOffNames = 252;
constexpr std::size_t kOffSs = 2652;
constexpr std::size_t kOffNcon = 2676;
constexpr std::size_t kOffAu = 2680;
constexpr std::size_t kOffEmrat = 2688;
constexpr std::size_t kOffIpt = 2696;
constexpr std::size_t kOffDenum = 2840;
constexpr std::size_t kOffLpt = 2844;

struct Refusal {
    Status status;
    std::string message;
};

// A file that cannot be opened, read (doing "read") or written ("written"): "<path>: cannot
// be read: <reason>".
Refusal file_refusal(const files::Problem &why, const char *doing = "read") {
    if (why.status == files::Status::out_of_memory) return Refusal{Status::out_of_memory, "out of memory"};
    std::string reason = why.message;
    if (reason.compare(0, why.path.size() + 2, why.path + ": ") == 0) reason.erase(0, why.path.size() + 2);
    if (reason.empty()) reason = files::status_name(why.status);
    return Refusal{Status::io_error, why.path + ": cannot be " + doing + ": " + reason};
}

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// The first byte of [p, p + n) that no text holds (a control character other than tab, CR,
// LF, VT and FF), or -1.
int binary_byte(const char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f') return b;
    }
    return -1;
}

// The lines of a text held in memory or read from a file, one at a time, without their line
// ends (a final line without one counts).  Refuses, and then yields no more lines, at a byte
// that no text holds (a control character other than tab, CR, LF, VT, FF), at a line longer
// than kMaxLineChars, after kMaxBlankRun blank lines in a row, or on a read error.  Reading
// a file holds one chunk and one line: memory does not grow with the input.
class Lines {
public:
    Lines(std::string_view text, std::string name, Status status)
        : rest_(text), name_(std::move(name)), status_(status) {}
    Lines(files::Reader &file, std::string name, Status status)
        : file_(&file), name_(std::move(name)), status_(status), chunk_(kReadChunk) {}

    // The next line in line (valid until the next call): false at the end of the input or
    // after a refusal.
    bool next(std::string_view &line) {
        if (refusal_ || done_) return false;
        if (!(file_ ? next_from_file(line) : next_from_memory(line))) return false;
        ++number_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim(line).empty()) {
            if (++blank_run_ > kMaxBlankRun) {
                return refuse("more than " + std::to_string(kMaxBlankRun) +
                              " blank lines in a row: not a JPL ASCII file");
            }
        } else {
            blank_run_ = 0;
        }
        return true;
    }

    std::size_t number() const { return number_; }  // of the line last returned
    const std::optional<Refusal> &refusal() const { return refusal_; }
    // A refusal that names this text and a line.
    Refusal at(std::size_t line, const std::string &what) const {
        return Refusal{status_, name_ + ":" + std::to_string(line) + ": " + what};
    }

private:
    bool refuse(const std::string &what) {
        refusal_ = at(number_, what);
        return false;
    }

    // Refuses at the first byte of [p, p + n) that no text holds; the line being read is
    // number_ + 1.
    bool refuse_binary(const char *p, std::size_t n) {
        const int b = binary_byte(p, n);
        if (b < 0) return true;
        char what[96];
        std::snprintf(what, sizeof what, "byte 0x%02x: binary data, not a JPL ASCII file", b);
        ++number_;
        return refuse(what);
    }

    bool next_from_memory(std::string_view &line) {
        if (rest_.empty()) {
            done_ = true;
            return false;
        }
        std::size_t nl = rest_.find('\n');
        if (nl == std::string_view::npos) nl = rest_.size();
        line = rest_.substr(0, nl);
        rest_.remove_prefix(nl < rest_.size() ? nl + 1 : nl);
        if (!refuse_binary(line.data(), std::min(line.size(), kMaxLineChars + 1))) return false;
        if (line.size() > kMaxLineChars) {
            ++number_;
            return refuse("a line longer than " + std::to_string(kMaxLineChars) +
                          " characters: not a JPL ASCII file");
        }
        return true;
    }

    bool next_from_file(std::string_view &line) {
        line_.clear();
        bool any = false;
        while (true) {
            if (pos_ == len_) {
                files::Problem why;
                pos_ = 0;
                if (file_->read_some(chunk_.data(), chunk_.size(), &len_, &why) != files::Status::ok) {
                    refusal_ = file_refusal(why);
                    return false;
                }
                if (len_ == 0) {
                    if (!any) {
                        done_ = true;
                        return false;
                    }
                    break;  // a last line without a line end
                }
            }
            any = true;
            const char *begin = chunk_.data() + pos_;
            const auto *nl = static_cast<const char *>(std::memchr(begin, '\n', len_ - pos_));
            const std::size_t n = nl ? static_cast<std::size_t>(nl - begin) : len_ - pos_;
            if (!refuse_binary(begin, std::min(n, kMaxLineChars + 1))) return false;
            if (line_.size() + n > kMaxLineChars) {
                ++number_;
                return refuse("a line longer than " + std::to_string(kMaxLineChars) +
                              " characters: not a JPL ASCII file");
            }
            line_.append(begin, n);
            pos_ += n;
            if (nl) {
                ++pos_;
                break;
            }
        }
        line = line_;
        return true;
    }

    std::string_view rest_;
    files::Reader *file_ = nullptr;
    std::string name_;
    Status status_;
    std::vector<char> chunk_;
    std::size_t pos_ = 0, len_ = 0;
    std::string line_;
    std::size_t number_ = 0;
    int blank_run_ = 0;
    bool done_ = false;
    std::optional<Refusal> refusal_;
};

std::vector<std::string_view> split_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t\r\f\v", pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t\r\f\v", pos);
        if (end == std::string_view::npos) end = line.size();
        tokens.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

// A Fortran real such as 0.245153650000000000D+07: the exponent letter D (or E), an
// optional sign.  The whole token must be the number, and it must be finite.
std::optional<double> parse_real(std::string_view token) {
    if (token.empty() || token.size() > 64) return std::nullopt;
    std::array<char, 65> buf{};
    std::size_t n = 0;
    std::size_t i = 0;
    if (token[0] == '+') i = 1;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        buf[n++] = (c == 'D' || c == 'd') ? 'E' : c;
    }
    if (n == 0) return std::nullopt;
    double v = 0.0;
    const auto [p, ec] = std::from_chars(buf.data(), buf.data() + n, v, std::chars_format::general);
    if (ec != std::errc() || p != buf.data() + n || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parse_int(std::string_view token) {
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    long long v = 0;
    const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || p != token.data() + token.size() || token.empty()) return std::nullopt;
    return v;
}

template <typename T>
void put(std::vector<char> &rec, std::size_t offset, const T &value) {
    std::memcpy(rec.data() + offset, &value, sizeof value);
}

struct Header {
    std::array<std::string, kTitleLines> title;
    std::array<double, 3> span{};  // start, end, days per record (group 1030)
    std::vector<std::string> names;
    std::vector<double> values;
    std::array<std::array<std::int32_t, 3>, 13> triples{};  // 12 items and the librations
    double au = 0.0;
    double emrat = 0.0;
    std::int32_t denum = 0;
};

std::optional<Refusal> header_refusal(const std::string &what) {
    return Refusal{Status::bad_header, "header: " + what};
}

std::optional<Refusal> parse_header(std::string_view text, Header &h) {
    if (text.size() > kMaxHeaderBytes) {
        return header_refusal("more than " + std::to_string(kMaxHeaderBytes / 1024) +
                              " KiB: not a JPL header file");
    }
    Lines lines(text, "header", Status::bad_header);
    // Groups: "GROUP   1010" lines and the lines that follow each up to the next group.
    std::map<int, std::vector<std::string_view>> groups;
    int current = -1;
    std::optional<long long> ncoeff;
    std::string_view line;
    while (lines.next(line)) {
        const auto tokens = split_tokens(line);
        if (!tokens.empty() && tokens[0] == "GROUP") {
            const auto id = tokens.size() == 2 ? parse_int(tokens[1]) : std::nullopt;
            if (!id || *id < 1000 || *id > 9999) return header_refusal("malformed GROUP line");
            current = static_cast<int>(*id);
            if (groups.count(current)) {
                return header_refusal("GROUP " + std::to_string(current) + " appears twice");
            }
            groups[current];
            continue;
        }
        if (current < 0) {
            // Before the first group: the line "KSIZE= 2036    NCOEFF= 1018".
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
                if (tokens[i] == "NCOEFF=") ncoeff = parse_int(tokens[i + 1]);
            }
            continue;
        }
        groups[current].push_back(line);
    }
    if (lines.refusal()) return lines.refusal();
    if (!ncoeff) return header_refusal("missing NCOEFF");
    if (*ncoeff != kRecordDoubles) {
        return header_refusal("NCOEFF is " + std::to_string(*ncoeff) + ", the reader needs " +
                              std::to_string(kRecordDoubles));
    }
    for (int id : {1010, 1030, 1040, 1041, 1050}) {
        if (!groups.count(id)) return header_refusal("missing GROUP " + std::to_string(id));
    }
    auto group_tokens = [&](int id) {
        std::vector<std::string_view> all;
        for (const auto line : groups[id]) {
            for (const auto t : split_tokens(line)) all.push_back(t);
        }
        return all;
    };

    // 1010: up to three title lines.
    int n_title = 0;
    for (const auto line : groups[1010]) {
        const auto t = trim(line);
        if (t.empty()) continue;
        if (n_title == kTitleLines) return header_refusal("GROUP 1010 has more than 3 title lines");
        h.title[n_title++] = std::string(t.substr(0, kTitleLineChars));
    }
    if (n_title == 0) return header_refusal("GROUP 1010 has no title");
    // The title opens the binary file, and a file whose first eight bytes are a DAF's
    // identification word is read as a kernel: such a title would make an ephemeris that
    // loads as a damaged kernel.
    if (h.title[0].rfind("DAF/SPK ", 0) == 0 || h.title[0].rfind("NAIF/DAF", 0) == 0)
        return header_refusal("GROUP 1010's first title line begins as a DAF kernel's identification word");

    // 1030: start, end and days per record.
    const auto span = group_tokens(1030);
    if (span.size() != 3) return header_refusal("GROUP 1030 must hold 3 numbers");
    for (int i = 0; i < 3; ++i) {
        const auto v = parse_real(span[i]);
        if (!v) return header_refusal("GROUP 1030: malformed number '" + std::string(span[i]) + "'");
        h.span[i] = *v;
    }
    if (!(h.span[2] > 0.0)) return header_refusal("GROUP 1030: days per record must be positive");

    // 1040: the number of constants and their names; 1041: the same number and the values.
    const auto names = group_tokens(1040);
    const auto values = group_tokens(1041);
    if (names.empty()) return header_refusal("GROUP 1040 is empty");
    const auto ncon = parse_int(names[0]);
    if (!ncon || *ncon < 0 || *ncon > kMaxConstants) {
        return header_refusal("GROUP 1040: the number of constants must be 0 to 400");
    }
    if (static_cast<long long>(names.size()) - 1 != *ncon) {
        return header_refusal("GROUP 1040: " + std::to_string(names.size() - 1) + " names for " +
                              std::to_string(*ncon) + " constants");
    }
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i].size() > kNameChars) {
            return header_refusal("GROUP 1040: name '" + std::string(names[i]) +
                                  "' is longer than 6 characters");
        }
        h.names.emplace_back(names[i]);
    }
    if (values.empty() || parse_int(values[0]) != ncon) {
        return header_refusal("GROUP 1041 must begin with the number of constants of GROUP 1040");
    }
    if (static_cast<long long>(values.size()) - 1 != *ncon) {
        return header_refusal("GROUP 1041: " + std::to_string(values.size() - 1) + " values for " +
                              std::to_string(*ncon) + " constants");
    }
    for (std::size_t i = 1; i < values.size(); ++i) {
        const auto v = parse_real(values[i]);
        if (!v) return header_refusal("GROUP 1041: malformed number '" + std::string(values[i]) + "'");
        h.values.push_back(*v);
    }

    // 1050: three rows of 13 integers (first coefficient, N, G; the 13th column is the
    // librations).
    const auto ipt = group_tokens(1050);
    if (ipt.size() != 39) return header_refusal("GROUP 1050 must hold 3 rows of 13 integers");
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 13; ++col) {
            const auto v = parse_int(ipt[row * 13 + col]);
            if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
                *v > std::numeric_limits<std::int32_t>::max()) {
                return header_refusal("GROUP 1050: malformed integer '" +
                                      std::string(ipt[row * 13 + col]) + "'");
            }
            h.triples[col][row] = static_cast<std::int32_t>(*v);
        }
    }
    for (int col = 0; col < 13; ++col) {
        const long long start = h.triples[col][0];
        const long long n = h.triples[col][1];
        const long long g = h.triples[col][2];
        const long long k = col == 11 ? 2 : 3;  // the nutations have two angles
        if (start < 1 || n < 1 || g < 1 || k * n > kWorkDoubles ||
            start - 1 + g * k * n > kRecordDoubles) {
            return header_refusal("GROUP 1050: item " + std::to_string(col) +
                                  " does not fit a record of 1018 doubles");
        }
    }

    auto constant = [&](const char *name) -> std::optional<double> {
        for (std::size_t i = 0; i < h.names.size(); ++i) {
            if (h.names[i] == name) return h.values[i];
        }
        return std::nullopt;
    };
    const auto au = constant("AU");
    const auto emrat = constant("EMRAT");
    const auto denum = constant("DENUM");
    if (!au || !emrat || !denum) return header_refusal("the constants AU, EMRAT and DENUM are needed");
    if (*denum != std::floor(*denum) || std::fabs(*denum) > 1e9) {
        return header_refusal("DENUM is not an integer");
    }
    h.au = *au;
    h.emrat = *emrat;
    h.denum = static_cast<std::int32_t>(*denum);
    return std::nullopt;
}

std::vector<char> header_records(const Header &h, double first, double last) {
    std::vector<char> out(2 * kRecordBytes, '\0');
    // Title: three lines of 84 characters, blank-padded.
    std::memset(out.data(), ' ', kTitleLines * kTitleLineChars);
    for (int i = 0; i < kTitleLines; ++i) {
        std::memcpy(out.data() + i * kTitleLineChars, h.title[i].data(), h.title[i].size());
    }
    std::memset(out.data() + kOffNames, ' ', kMaxConstants * kNameChars);
    for (std::size_t i = 0; i < h.names.size(); ++i) {
        std::memcpy(out.data() + kOffNames + i * kNameChars, h.names[i].data(), h.names[i].size());
    }
    const std::array<double, 3> ss{first, last, h.span[2]};
    put(out, kOffSs, ss);
    put(out, kOffNcon, static_cast<std::int32_t>(h.names.size()));
    put(out, kOffAu, h.au);
    put(out, kOffEmrat, h.emrat);
    for (int i = 0; i < 12; ++i) put(out, kOffIpt + i * 12, h.triples[i]);
    put(out, kOffDenum, h.denum);
    put(out, kOffLpt, h.triples[12]);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        put(out, kRecordBytes + i * 8, h.values[i]);
    }
    return out;
}

// Where accepted data records go: false when they cannot be written.
using RecordSink = std::function<bool(const std::array<double, kRecordDoubles> &)>;

struct DataState {
    explicit DataState(RecordSink sink) : put(std::move(sink)) {}
    RecordSink put;
    long long count = 0;
    double first = 0.0;
    double prev_beg = 0.0;
    double prev_end = 0.0;
    std::array<double, kRecordDoubles> prev{};
};

std::optional<Refusal> parse_data(Lines &lines, const std::string &name, bool later_file,
                                  double step, DataState &st) {
    auto refuse = [&](std::size_t line, const std::string &what) { return lines.at(line, what); };
    long long prev_recno = 0;
    bool first_in_file = true;
    std::array<double, kRecordDoubles> rec{};
    std::string_view line;
    while (true) {
        bool more;
        while ((more = lines.next(line)) && trim(line).empty()) {
        }
        if (!more) break;
        const std::size_t head_line = lines.number();
        const auto head = split_tokens(line);
        const auto recno = head.size() == 2 ? parse_int(head[0]) : std::nullopt;
        const auto ncoeff = head.size() == 2 ? parse_int(head[1]) : std::nullopt;
        if (!recno || !ncoeff) {
            return refuse(head_line, "expected a record line 'number 1018'");
        }
        if (*ncoeff != kRecordDoubles) return refuse(head_line, "a record must hold 1018 numbers");
        if (!first_in_file && *recno != prev_recno + 1) {
            if (*recno > prev_recno + 1) {
                return refuse(head_line, "gap: record " + std::to_string(*recno) +
                                             " follows record " + std::to_string(prev_recno));
            }
            return refuse(head_line, "record " + std::to_string(*recno) +
                                         " out of order after record " + std::to_string(prev_recno));
        }
        int k = 0;
        for (int l = 0; l < kLinesPerRecord; ++l) {
            if (!lines.next(line)) {
                if (lines.refusal()) return lines.refusal();
                return refuse(lines.number(), "the file ends inside a record");
            }
            const auto tokens = split_tokens(line);
            if (tokens.size() != 3) return refuse(lines.number(), "expected 3 numbers on the line");
            for (const auto t : tokens) {
                const auto v = parse_real(t);
                if (!v) return refuse(lines.number(), "malformed number '" + std::string(t) + "'");
                if (k < kRecordDoubles) rec[k] = *v;
                ++k;
            }
        }
        const double beg = rec[0];
        const double end = rec[1];
        if (end - beg != step) {
            return refuse(head_line, "the record spans " + std::to_string(end - beg) +
                                         " days, the header says " + std::to_string(step));
        }
        bool keep = true;
        if (st.count > 0) {
            if (first_in_file && later_file && beg == st.prev_beg && end == st.prev_end) {
                // The overlap between consecutive files: the same record twice.
                if (rec != st.prev) {
                    return refuse(head_line, "the record repeats the previous file's last record "
                                             "with other coefficients");
                }
                keep = false;
            } else if (beg < st.prev_end) {
                return refuse(head_line, "record out of order: it begins at " +
                                             std::to_string(beg) + ", before the previous end " +
                                             std::to_string(st.prev_end));
            } else if (beg > st.prev_end) {
                return refuse(head_line, "gap: the record begins at " + std::to_string(beg) +
                                             ", the previous one ended at " +
                                             std::to_string(st.prev_end));
            }
        }
        if (keep) {
            if (!st.put(rec)) return Refusal{Status::io_error, "writing the output failed"};
            if (st.count == 0) st.first = beg;
            ++st.count;
            st.prev_beg = beg;
            st.prev_end = end;
            st.prev = rec;
        }
        prev_recno = *recno;
        first_in_file = false;
    }
    if (lines.refusal()) return lines.refusal();
    if (first_in_file) return Refusal{Status::bad_data, name + ": no data records"};
    return std::nullopt;
}

// Reads the header file whole: it is small, and anything larger than a header is refused
// (a regular file only: its size is known before it is read).
std::optional<Refusal> read_header(const std::string &path, std::string &out) {
    files::Problem why;
    const files::Status s = files::read_file(path, kMaxHeaderBytes, out, &why);
    if (s == files::Status::too_large) {
        return Refusal{Status::bad_header, path + ": more than " + std::to_string(kMaxHeaderBytes / 1024) +
                                               " KiB: not a JPL header file"};
    }
    if (s == files::Status::out_of_memory) throw std::bad_alloc();
    if (s != files::Status::ok) return file_refusal(why);
    if (const int b = binary_byte(out.data(), out.size()); b >= 0) {
        char what[96];
        std::snprintf(what, sizeof what, ": byte 0x%02x: binary data, not a JPL header file", b);
        return Refusal{Status::bad_header, path + what};
    }
    return std::nullopt;
}

Result refused(const Refusal &r) {
    Result result;
    result.status = r.status;
    result.message = r.message;
    return result;
}

Result convert_streams(const std::string &header_path, const std::vector<std::string> &data_paths,
                       const std::string &output_path) {
    std::string header_text;
    if (auto r = read_header(header_path, header_text)) return refused(*r);
    Header h;
    if (auto r = parse_header(header_text, h)) {
        Refusal named = *r;
        if (named.message.rfind("header", 0) == 0) named.message.replace(0, 6, header_path);
        return refused(named);
    }
    if (data_paths.empty()) return refused({Status::bad_data, "no data files given"});

    // The output: a new file beside output_path, renamed over it once complete; removed on
    // every way out before that.
    files::Writer out;
    files::Problem why;
    if (out.open(output_path, &why) != files::Status::ok) return refused(file_refusal(why, "written"));
    // The data records go straight to their place in the file; the two header records, which
    // need the first and last dates, are written last.
    if (out.seek(2 * kRecordBytes, &why) != files::Status::ok) return refused(file_refusal(why, "written"));
    DataState st([&out, &why](const std::array<double, kRecordDoubles> &rec) {
        return out.write(rec.data(), kRecordBytes, &why) == files::Status::ok;
    });
    for (std::size_t f = 0; f < data_paths.size(); ++f) {
        files::Reader in;
        files::Problem in_why;
        if (in.open(data_paths[f], &in_why, files::kNoCap, files::Accept::regular_or_stream) != files::Status::ok)
            return refused(file_refusal(in_why));
        Lines lines(in, data_paths[f], Status::bad_data);
        if (auto r = parse_data(lines, data_paths[f], f > 0, h.span[2], st)) {
            if (r->status == Status::io_error && r->message == "writing the output failed")
                *r = file_refusal(why, "written");
            return refused(*r);
        }
    }
    const auto head = header_records(h, st.first, st.prev_end);
    if (out.write_at(head.data(), head.size(), 0, &why) != files::Status::ok || out.commit(&why) != files::Status::ok)
        return refused(file_refusal(why, "written"));
    Result result;
    result.records = st.count;
    result.first = st.first;
    result.last = st.prev_end;
    return result;
}

}  // namespace

Result convert_texts(std::string_view header_text, const std::vector<std::string_view> &data_texts,
                     std::ostream &out, const std::vector<std::string> &data_names) {
    try {
        Header h;
        if (auto r = parse_header(header_text, h)) return refused(*r);
        if (data_texts.empty()) return refused({Status::bad_data, "no data files given"});
        // Held until the whole input is accepted: out receives nothing on a refusal.
        std::vector<char> records;
        DataState st([&records](const std::array<double, kRecordDoubles> &rec) {
            const std::size_t at = records.size();
            records.resize(at + kRecordBytes);
            std::memcpy(records.data() + at, rec.data(), kRecordBytes);
            return true;
        });
        for (std::size_t f = 0; f < data_texts.size(); ++f) {
            const std::string name =
                f < data_names.size() ? data_names[f] : "data file " + std::to_string(f + 1);
            Lines lines(data_texts[f], name, Status::bad_data);
            if (auto r = parse_data(lines, name, f > 0, h.span[2], st)) return refused(*r);
        }
        const auto head = header_records(h, st.first, st.prev_end);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.write(records.data(), static_cast<std::streamsize>(records.size()));
        out.flush();
        if (!out) return refused({Status::io_error, "writing the output failed"});
        Result result;
        result.records = st.count;
        result.first = st.first;
        result.last = st.prev_end;
        return result;
    } catch (const std::bad_alloc &) {
        return refused({Status::out_of_memory, "out of memory"});
    }
}

void remove_pending_output() noexcept { files::remove_pending_writes(); }

Result convert_files(const std::string &header_path, const std::vector<std::string> &data_paths,
                     const std::string &output_path) {
    // Every way out, a refusal, a failed write or an exhausted memory, removes the temporary
    // file (the Writer's destructor) before the result is returned.
    try {
        return convert_streams(header_path, data_paths, output_path);
    } catch (const std::bad_alloc &) {
        return refused({Status::out_of_memory, "out of memory"});
    } catch (const std::exception &e) {
        return refused({Status::io_error, e.what()});
    }
}

}  // namespace telva::de405
