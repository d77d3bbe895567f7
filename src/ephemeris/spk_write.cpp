// Writing SPK kernels of type 3 segments (see spk_write.hpp).
//
// The DAF layout is NAIF's ("DAF Required Reading", "SPK Required Reading", type 3): records
// of 1024 bytes, addresses counting doubles from 1.
#include "ephemeris/spk_write.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "ephemeris/chebyshev.hpp"

namespace telva::ephem {
namespace {

// Turns state functions into a kernel by working from the data back to the headers. write_spk has
// fit_segment fit each source in turn, and fit_segment calls fit_record for each record until a
// whole segment meets the tolerances. The coefficients go to disk straight after each fit, while
// the address range of each segment is kept in memory. The summary, name and file records hold
// those addresses, so they are written afterwards into space skipped at the start. The commit
// comes last, and every failure returns before it with the cause in the report.
constexpr std::size_t kRecordBytes = 1024;
constexpr std::size_t kRecordWords = kRecordBytes / 8;
constexpr std::size_t kSummaryWords = 5;     // ND 2 + NI 6 packed two to a double
constexpr std::size_t kSummariesPerRecord = 25;
constexpr std::size_t kNameBytes = 8 * kSummaryWords;  // 40
constexpr int kN = kSpkWriteTerms;
// Midpoint, radius, then 16 coefficients for each of six components: 98 doubles.
constexpr int kRecordDoubles = 2 + 6 * kN;
constexpr double kFirstRecordSeconds = 16.0 * 86400.0;
constexpr double kPi = 3.14159265358979323846;
// Record counts of one segment at most (a 32-bit address space of doubles over all).
constexpr long long kMaxRecords = 1LL << 24;

// The low byte of 1 is stored first on a little-endian host, so a zero first byte means
// big-endian.
bool host_big() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// The put functions copy bytes in the host's order, which the file record must then name. Using
// memcpy also frees them from any alignment of the target.
void put_int(unsigned char *at, std::int32_t v) { std::memcpy(at, &v, 4); }
void put_double(unsigned char *at, double v) { std::memcpy(at, &v, 8); }
void put_text(unsigned char *at, std::size_t width, const std::string &s) {
    std::memset(at, ' ', width);
    std::memcpy(at, s.data(), std::min(width, s.size()));
}

// A name cut to width bytes at a UTF-8 character's boundary.
std::string cut(const std::string &s, std::size_t width) {
    if (s.size() <= width) return s;
    std::size_t n = width;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// The cosines of the nodes and of the check points of a record, and the node-to-coefficient
// matrix of the discrete Chebyshev transform.
struct Tables {
    std::array<double, kN> node{};          // x_j = cos(pi (j + 1/2) / N)
    std::array<double, kN + 1> check{};     // half-way between nodes, and the ends
    std::array<std::array<double, kN>, kN> transform{};  // c_k = sum_j T[k][j] f_j
    Tables() {
        for (int j = 0; j < kN; ++j) node[j] = std::cos(kPi * (j + 0.5) / kN);
        // Fifteen interior points, j = 0 to 14, with the two ends filling the last two of the 17
        // places.
        for (int j = 0; j + 1 < kN; ++j) check[j] = std::cos(kPi * (j + 1.0) / kN);
        check[kN - 1] = 1.0;
        check[kN] = -1.0;
        for (int k = 0; k < kN; ++k) {
            for (int j = 0; j < kN; ++j) {
                // The k = 0 row has half the weight of the others, so the constant term is the
                // plain mean of the samples and the series is summed without halving its first
                // coefficient.
                transform[k][j] = (k == 0 ? 1.0 : 2.0) / kN * std::cos(kPi * k * (j + 0.5) / kN);
            }
        }
    }
};

const Tables &tables() {
    // Built on the first call and shared by all later fits; the language makes this initialisation
    // thread-safe.
    static const Tables t;
    return t;
}

// Fits one record over [a, b] into rec (kRecordDoubles); returns 0, or the source's status
// with *at the time it failed; misses are the largest position and velocity misses at the
// check points.
int fit_record(const SpkSource &src, double a, double b, double *rec, double &at, double &miss_km,
               double &miss_km_s) {
    const Tables &t = tables();
    const double mid = 0.5 * (a + b), radius = 0.5 * (b - a);
    double f[6][kN];
    for (int j = 0; j < kN; ++j) {
        double p[3], v[3];
        // Set before the source is called, so that a failure leaves the caller the time that was
        // asked for.
        at = mid + radius * t.node[j];
        if (const int s = src.state(at, p, v)) return s;
        for (int c = 0; c < 3; ++c) {
            f[c][j] = p[c];
            f[c + 3][j] = v[c];
        }
    }
    rec[0] = mid;
    rec[1] = radius;
    for (int c = 0; c < 6; ++c) {
        for (int k = 0; k < kN; ++k) {
            double sum = 0.0;
            for (int j = 0; j < kN; ++j) sum += t.transform[k][j] * f[c][j];
            // Coefficients are grouped by component, x, y, z and then the three velocities, so the
            // velocity series start 3 * kN doubles after the position series.
            rec[2 + c * kN + k] = sum;
        }
    }
    miss_km = miss_km_s = 0.0;
    for (double x : t.check) {
        double p[3], v[3];
        // The ends are taken as a and b themselves, because mid + radius * x could round to just
        // outside the interval and ask the source for a time beyond its span.
        at = x == 1.0 ? b : x == -1.0 ? a : mid + radius * x;
        if (const int s = src.state(at, p, v)) return s;
        Polynomials poly;
        make_polynomials((at - mid) / radius, kN, poly);
        double fp[3], fv[3];
        series3(rec + 2, kN, poly.cp.data(), fp);
        series3(rec + 2 + 3 * kN, kN, poly.cp.data(), fv);
        // The miss is the length of the difference vector, not the largest single component.
        miss_km = std::max(miss_km, std::hypot(fp[0] - p[0], fp[1] - p[1], fp[2] - p[2]));
        miss_km_s = std::max(miss_km_s, std::hypot(fv[0] - v[0], fv[1] - v[1], fv[2] - v[2]));
    }
    return 0;
}

// The records and directory of one segment over [s0, s1], halving the record length until
// every record meets the tolerances.
int fit_segment(const SpkSource &src, double s0, double s1, std::vector<double> &out,
                SpkWriteReport &report) {
    const double span = s1 - s0;
    // Without a starting count, a span of 40 days gives ceil(2.5) = 3 records of about 13.3 days.
    // A span under 16 days gives one.
    long long count = src.first_records > 0
                          ? src.first_records
                          : std::max(1LL, static_cast<long long>(std::ceil(span / kFirstRecordSeconds)));
    for (;;) {
        const double intlen = span / static_cast<double>(count);
        // Each pass starts afresh, since a new record length changes every record. The four extra
        // doubles are the directory at the segment's end.
        out.assign(static_cast<std::size_t>(count) * kRecordDoubles + 4, 0.0);
        double worst_km = 0.0, worst_km_s = 0.0;
        bool missed = false;
        // The first miss ends the pass, as the whole segment will be fitted again anyway.
        for (long long k = 0; k < count && !missed; ++k) {
            const double a = s0 + static_cast<double>(k) * intlen;
            // The last record ends at s1 itself, so rounding in k * intlen cannot move the
            // segment's end.
            const double b = k + 1 == count ? s1 : s0 + static_cast<double>(k + 1) * intlen;
            double at = a, km = 0.0, km_s = 0.0;
            if (const int s = fit_record(src, a, b, out.data() + k * kRecordDoubles, at, km, km_s)) {
                report.s = at;
                return s;
            }
            missed = !(km <= kSpkWritePositionKm && km_s <= kSpkWriteVelocityKmS);
            worst_km = std::max(worst_km, km);
            worst_km_s = std::max(worst_km_s, km_s);
        }
        if (!missed) {
            // The directory gives the start epoch, record length, doubles per record and record
            // count, from which a reader computes where the record for a date lies.
            double *dir = out.data() + count * kRecordDoubles;
            dir[0] = s0;
            dir[1] = intlen;
            dir[2] = kRecordDoubles;
            dir[3] = static_cast<double>(count);
            // The totals run over all segments, and only an accepted pass is added to them.
            report.records += count;
            report.worst_km = std::max(report.worst_km, worst_km);
            report.worst_km_s = std::max(report.worst_km_s, worst_km_s);
            return 0;
        }
        // Tested before halving: records of 1500 s may go to 750 s, but 750 s would give 375 s,
        // under the 600 s limit, so the fit is given up.
        if (intlen / 2.0 < kSpkWriteShortestRecord || count * 2 > kMaxRecords) return kSpkFitFailed;
        count *= 2;
    }
}

// The caller must have filled report.problem already. Returning the status lets each failure leave
// in one statement.
int file_failed(SpkWriteReport &report) {
    report.status = kSpkFileFailed;
    report.source = -1;
    return report.status;
}

}  // namespace

int write_spk(const std::string &path, const std::string &internal_name,
              const std::vector<SpkSource> &sources, double s0, double s1, SpkWriteReport &report) {
    report = SpkWriteReport{};
    try {
        // Rounded up: 25 sources need one pair of records, 26 need two, and none need none.
        const std::size_t pairs = (sources.size() + kSummariesPerRecord - 1) / kSummariesPerRecord;
        files::Writer w;
        if (w.open(path, &report.problem) != files::Status::ok) return file_failed(report);
        const std::uint64_t data_start = (1 + 2 * pairs) * kRecordBytes;
        if (w.seek(data_start, &report.problem) != files::Status::ok) return file_failed(report);

        struct Placed {
            long long begin, last;
        };
        std::vector<Placed> placed;
        // Addresses count from 1. With one pair the data start at byte 3072, which is address 385.
        long long address = static_cast<long long>(data_start / 8) + 1;
        std::vector<double> data;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const int s = fit_segment(sources[i], s0, s1, data, report);
            if (s != 0) {
                report.status = s;
                report.source = static_cast<int>(i);
                return s;
            }
            // The sum is the next free address, which must itself fit the 32-bit field of the file
            // record. Testing it before the write also covers the narrowing casts of the segment
            // addresses below.
            if (address + static_cast<long long>(data.size()) > INT32_MAX) {
                report.problem = {files::Status::too_large, 0, path, path + ": the kernel would exceed the addresses of a DAF file"};
                return file_failed(report);
            }
            if (w.write(data.data(), data.size() * 8, &report.problem) != files::Status::ok) return file_failed(report);
            // Both addresses are inclusive. One record and its directory take 102 doubles, so a
            // first segment at 385 ends at 486 and the next begins at 487.
            placed.push_back({address, address + static_cast<long long>(data.size()) - 1});
            address += static_cast<long long>(data.size());
        }
        // Taken before the padding, so it names the first double after the real data.
        const long long free_address = address;
        // The last record filled out to its end.
        const long long used = (address - 1) % static_cast<long long>(kRecordWords);
        if (used != 0) {
            const std::vector<double> zeros(kRecordWords - static_cast<std::size_t>(used), 0.0);
            if (w.write(zeros.data(), zeros.size() * 8, &report.problem) != files::Status::ok) return file_failed(report);
        }

        // Summary and name records.
        for (std::size_t p = 0; p < pairs; ++p) {
            std::array<unsigned char, kRecordBytes> sum{}, names{};
            const std::size_t first = p * kSummariesPerRecord;
            const std::size_t count = std::min(kSummariesPerRecord, sources.size() - first);
            // Summary records have the even numbers 2, 4, 6 and so on, each followed by its name
            // record.
            const long long record = 2 + 2 * static_cast<long long>(p);
            // The three control words are stored as doubles: next summary record, previous one,
            // and the count here, with 0 ending the chain either way. For 26 sources, record 2
            // holds 4, 0, 25 and record 4 holds 0, 2, 1.
            put_double(sum.data(), p + 1 < pairs ? static_cast<double>(record + 2) : 0.0);
            put_double(sum.data() + 8, p > 0 ? static_cast<double>(record - 2) : 0.0);
            put_double(sum.data() + 16, static_cast<double>(count));
            std::memset(names.data(), ' ', names.size());
            for (std::size_t i = 0; i < count; ++i) {
                const SpkSource &src = sources[first + i];
                // Three control words and 25 summaries of five words come to exactly 128, so a
                // full record has no room to spare.
                unsigned char *s = sum.data() + (3 + i * kSummaryWords) * 8;
                put_double(s, s0);
                put_double(s + 8, s1);
                put_int(s + 16, src.target);
                put_int(s + 20, src.centre);
                put_int(s + 24, 1);  // ICRF axes (J2000)
                put_int(s + 28, 3);
                put_int(s + 32, static_cast<std::int32_t>(placed[first + i].begin));
                put_int(s + 36, static_cast<std::int32_t>(placed[first + i].last));
                put_text(names.data() + i * kNameBytes, kNameBytes, cut(src.name, kNameBytes));
            }
            // Record numbers start at 1 and byte offsets at 0.
            const std::uint64_t at = static_cast<std::uint64_t>(record - 1) * kRecordBytes;
            if (w.write_at(sum.data(), sum.size(), at, &report.problem) != files::Status::ok ||
                w.write_at(names.data(), names.size(), at + kRecordBytes, &report.problem) != files::Status::ok) {
                return file_failed(report);
            }
        }

        // The file record.
        std::array<unsigned char, kRecordBytes> file{};
        std::memcpy(file.data(), "DAF/SPK ", 8);
        put_int(file.data() + 8, 2);
        put_int(file.data() + 12, 6);
        put_text(file.data() + 16, 60, cut(internal_name, 60));
        // The first and last summary records, where readers enter the chain from either end: two
        // pairs give 2 and 4. Both are 0 when there are no sources.
        put_int(file.data() + 76, pairs ? 2 : 0);
        put_int(file.data() + 80, pairs ? static_cast<std::int32_t>(2 * pairs) : 0);
        put_int(file.data() + 84, static_cast<std::int32_t>(free_address));
        std::memcpy(file.data() + 88, host_big() ? "BIG-IEEE" : "LTL-IEEE", 8);
        // The FTP validation string, by which readers tell a file damaged in a text transfer.
        static const char kFtp[] = "FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP";
        // The string contains a zero byte, so its length comes from sizeof, less the terminator;
        // strlen would stop early.
        std::memcpy(file.data() + 699, kFtp, sizeof kFtp - 1);
        if (w.write_at(file.data(), file.size(), 0, &report.problem) != files::Status::ok) return file_failed(report);
        if (w.commit(&report.problem) != files::Status::ok) return file_failed(report);
        return 0;
    } catch (const std::bad_alloc &) {
        report.problem = {files::Status::out_of_memory, 0, path, path + ": out of memory"};
        return file_failed(report);
    }
}

}  // namespace telva::ephem
