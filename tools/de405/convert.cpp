// ASCII to binary conversion of the DE405 ephemeris (see convert.hpp).
#include "convert.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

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

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    return lines;
}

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
    const auto lines = split_lines(text);
    // Groups: "GROUP   1010" lines and the lines that follow each up to the next group.
    std::map<int, std::vector<std::string_view>> groups;
    int current = -1;
    std::optional<long long> ncoeff;
    for (const auto line : lines) {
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

struct DataState {
    std::vector<char> records;  // binary data records
    long long count = 0;
    double first = 0.0;
    double prev_beg = 0.0;
    double prev_end = 0.0;
    std::array<double, kRecordDoubles> prev{};
};

std::optional<Refusal> parse_data(std::string_view text, const std::string &name, bool later_file,
                                  double step, DataState &st) {
    const auto lines = split_lines(text);
    auto refuse = [&](std::size_t line, const std::string &what) {
        return Refusal{Status::bad_data, name + ":" + std::to_string(line + 1) + ": " + what};
    };
    std::size_t i = 0;
    long long prev_recno = 0;
    bool first_in_file = true;
    std::array<double, kRecordDoubles> rec{};
    while (true) {
        while (i < lines.size() && trim(lines[i]).empty()) ++i;
        if (i == lines.size()) break;
        const std::size_t head_line = i;
        const auto head = split_tokens(lines[i]);
        const auto recno = head.size() == 2 ? parse_int(head[0]) : std::nullopt;
        const auto ncoeff = head.size() == 2 ? parse_int(head[1]) : std::nullopt;
        if (!recno || !ncoeff) {
            return refuse(i, "expected a record line 'number 1018'");
        }
        if (*ncoeff != kRecordDoubles) return refuse(i, "a record must hold 1018 numbers");
        if (!first_in_file && *recno != prev_recno + 1) {
            if (*recno > prev_recno + 1) {
                return refuse(i, "gap: record " + std::to_string(*recno) + " follows record " +
                                     std::to_string(prev_recno));
            }
            return refuse(i, "record " + std::to_string(*recno) + " out of order after record " +
                                 std::to_string(prev_recno));
        }
        ++i;
        int k = 0;
        for (int l = 0; l < kLinesPerRecord; ++l, ++i) {
            if (i == lines.size()) return refuse(i - 1, "the file ends inside a record");
            const auto tokens = split_tokens(lines[i]);
            if (tokens.size() != 3) return refuse(i, "expected 3 numbers on the line");
            for (const auto t : tokens) {
                const auto v = parse_real(t);
                if (!v) return refuse(i, "malformed number '" + std::string(t) + "'");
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
            if (st.count == 0) st.first = beg;
            const std::size_t at = st.records.size();
            st.records.resize(at + kRecordBytes);
            std::memcpy(st.records.data() + at, rec.data(), kRecordBytes);
            ++st.count;
            st.prev_beg = beg;
            st.prev_end = end;
            st.prev = rec;
        }
        prev_recno = *recno;
        first_in_file = false;
    }
    if (first_in_file) return Refusal{Status::bad_data, name + ": no data records"};
    return std::nullopt;
}

bool read_file(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

}  // namespace

Result convert_texts(std::string_view header_text, const std::vector<std::string_view> &data_texts,
                     std::ostream &out, const std::vector<std::string> &data_names) {
    Result result;
    auto fail = [&](const Refusal &r) {
        result.status = r.status;
        result.message = r.message;
        result.records = 0;
        return result;
    };
    Header h;
    if (auto r = parse_header(header_text, h)) return fail(*r);
    if (data_texts.empty()) return fail({Status::bad_data, "no data files given"});
    DataState st;
    for (std::size_t f = 0; f < data_texts.size(); ++f) {
        const std::string name =
            f < data_names.size() ? data_names[f] : "data file " + std::to_string(f + 1);
        if (auto r = parse_data(data_texts[f], name, f > 0, h.span[2], st)) return fail(*r);
    }
    const auto head = header_records(h, st.first, st.prev_end);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(st.records.data(), static_cast<std::streamsize>(st.records.size()));
    out.flush();
    if (!out) return fail({Status::io_error, "writing the output failed"});
    result.records = st.count;
    result.first = st.first;
    result.last = st.prev_end;
    return result;
}

Result convert_files(const std::string &header_path, const std::vector<std::string> &data_paths,
                     const std::string &output_path) {
    Result result;
    std::string header;
    if (!read_file(header_path, header)) {
        result.status = Status::io_error;
        result.message = header_path + ": cannot be read";
        return result;
    }
    std::vector<std::string> texts(data_paths.size());
    for (std::size_t i = 0; i < data_paths.size(); ++i) {
        if (!read_file(data_paths[i], texts[i])) {
            result.status = Status::io_error;
            result.message = data_paths[i] + ": cannot be read";
            return result;
        }
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());

    const std::string part = output_path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            result.status = Status::io_error;
            result.message = part + ": cannot be written";
            return result;
        }
        result = convert_texts(header, views, out, data_paths);
        out.close();
        if (result.status == Status::ok && !out) {
            result.status = Status::io_error;
            result.message = part + ": writing failed";
        }
    }
    if (result.status != Status::ok) {
        std::remove(part.c_str());
        return result;
    }
    if (std::rename(part.c_str(), output_path.c_str()) != 0) {
        std::remove(part.c_str());
        result.status = Status::io_error;
        result.message = output_path + ": cannot be written";
    }
    return result;
}

}  // namespace telva::de405
