// Test code: a small writer of NAIF SPK kernels (type 2 segments, either byte order) and of
// JPL DE binaries of other layouts, both re-packed from the records of the bundled DE405
// file.  Written from the file formats alone, so that the readers are checked against an
// independent producer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace spk_test {

constexpr int kDe405Doubles = 1018;
constexpr double kJ2000 = 2451545.0;
constexpr double kDay = 86400.0;
constexpr double kEarthMoonDivisor = 82.30056;  // 1 + the Earth/Moon mass ratio of DE405

inline bool host_big() {
    const std::uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 0;
}

// The bundled DE405 file, host order, as values.
struct De405 {
    std::vector<char> header;  // records 1 and 2, bytes
    std::array<std::array<std::int32_t, 3>, 13> ipt{};  // 0..11, 12 the librations
    std::vector<double> records;  // data records, kDe405Doubles each
    long long count = 0;
    const double *record(long long k) const { return records.data() + k * kDe405Doubles; }
};

inline De405 read_de405(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    De405 d;
    const std::size_t rec = kDe405Doubles * 8;
    if (bytes.size() < 3 * rec) return d;
    d.header.assign(bytes.begin(), bytes.begin() + 2 * rec);
    for (int i = 0; i < 12; ++i) std::memcpy(d.ipt[i].data(), bytes.data() + 2696 + 12 * i, 12);
    std::memcpy(d.ipt[12].data(), bytes.data() + 2844, 12);
    d.count = static_cast<long long>((bytes.size() - 2 * rec) / rec);
    d.records.resize(static_cast<std::size_t>(d.count) * kDe405Doubles);
    std::memcpy(d.records.data(), bytes.data() + 2 * rec, d.records.size() * 8);
    return d;
}

// Bytes in a chosen order.
class Bytes {
public:
    explicit Bytes(bool big) : swap_(big != host_big()) {}
    std::vector<char> data;
    void put_double(std::size_t at, double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        if (swap_) u = __builtin_bswap64(u);
        ensure(at + 8);
        std::memcpy(data.data() + at, &u, 8);
    }
    void put_int(std::size_t at, std::int32_t v) {
        std::uint32_t u = static_cast<std::uint32_t>(v);
        if (swap_) u = __builtin_bswap32(u);
        ensure(at + 4);
        std::memcpy(data.data() + at, &u, 4);
    }
    void put_text(std::size_t at, const std::string &s) {
        ensure(at + s.size());
        std::memcpy(data.data() + at, s.data(), s.size());
    }
    void ensure(std::size_t n) {
        if (data.size() < n) data.resize(n, 0);
    }

private:
    bool swap_;
};

// One type 2 segment: records of (MID, RADIUS, x[n], y[n], z[n]), seconds and km.
struct Segment {
    int target = 0;
    int centre = 0;
    int type = 2;
    double init = 0.0;    // seconds from J2000 of the first record's start
    double intlen = 0.0;  // seconds per record
    int n = 0;            // coefficients per component
    std::vector<double> data;  // the records, (2 + 3n) doubles each
    long long count() const { return static_cast<long long>(data.size()) / (2 + 3 * n); }
};

// Segments of the bundled records first .. first + count - 1: the bodies about the
// barycentre (NAIF 1, 2, 3 the Earth-Moon barycentre, 4..9, 10), the Moon (301) and the Earth
// (399) about the Earth-Moon barycentre, from the geocentric Moon as the DE reader splits it.
inline std::vector<Segment> segments_from(const De405 &d, long long first, long long count) {
    std::vector<Segment> out;
    const int naif[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 10};
    auto build = [&](int item, int target, int centre, double scale_moon) {
        Segment s;
        s.target = target;
        s.centre = centre;
        const int start = d.ipt[item][0], n = d.ipt[item][1], g = d.ipt[item][2];
        s.n = n;
        const double *r0 = d.record(first);
        const double span = r0[1] - r0[0];
        s.init = (r0[0] - kJ2000) * kDay;
        s.intlen = span / g * kDay;
        for (long long k = first; k < first + count; ++k) {
            const double *r = d.record(k);
            for (int j = 0; j < g; ++j) {
                const long long idx = (k - first) * g + j;
                s.data.push_back(s.init + (static_cast<double>(idx) + 0.5) * s.intlen);
                s.data.push_back(s.intlen / 2.0);
                const double *c = r + (start - 1) + j * 3 * n;
                for (int i = 0; i < 3 * n; ++i) {
                    const double v = c[i];
                    // scale_moon 0: the body as written; -1: the Earth, -Moon/82.30056; +1:
                    // the Moon about the barycentre, Moon - Moon/82.30056.
                    s.data.push_back(scale_moon == 0.0 ? v
                                     : scale_moon < 0.0 ? -(v / kEarthMoonDivisor)
                                                        : v - v / kEarthMoonDivisor);
                }
            }
        }
        out.push_back(std::move(s));
    };
    for (int item = 0; item <= 10; ++item) {
        if (item == 9) continue;
        build(item, naif[item], 0, 0.0);
    }
    build(9, 301, 3, 1.0);
    build(9, 399, 3, -1.0);
    return out;
}

// The bytes of a DAF/SPK file holding segs: file record, one summary record, one name
// record, then the segments' data.  locfmt overrides the format word (tests of damage).
inline std::vector<char> write_spk(const std::vector<Segment> &segs, bool big,
                                   const std::string &locfmt = "") {
    Bytes b(big);
    b.ensure(3 * 1024);
    b.put_text(0, "DAF/SPK ");
    b.put_int(8, 2);
    b.put_int(12, 6);
    b.put_text(16, std::string("telvac test kernel").append(42, ' '));
    b.put_int(76, 2);
    b.put_int(80, 2);
    b.put_text(88, locfmt.empty() ? (big ? "BIG-IEEE" : "LTL-IEEE") : locfmt);
    const char ftp[] = "FTPSTR:\r:\n:\r\n:\r\x00:\x81:\x10\xce:ENDFTP";
    b.put_text(699, std::string(ftp, sizeof ftp - 1));
    // Summary record 2, name record 3, data from address 385.
    long long address = 3 * 128 + 1;
    b.put_double(1024, 0.0);
    b.put_double(1024 + 8, 0.0);
    b.put_double(1024 + 16, static_cast<double>(segs.size()));
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const Segment &s = segs[i];
        const long long words = static_cast<long long>(s.data.size()) + 4;
        const std::size_t at = 1024 + (3 + i * 5) * 8;
        b.put_double(at, s.init);
        b.put_double(at + 8, s.init + static_cast<double>(s.count()) * s.intlen);
        b.put_int(at + 16, s.target);
        b.put_int(at + 20, s.centre);
        b.put_int(at + 24, 1);
        b.put_int(at + 28, s.type);
        b.put_int(at + 32, static_cast<std::int32_t>(address));
        b.put_int(at + 36, static_cast<std::int32_t>(address + words - 1));
        std::string name = "body " + std::to_string(s.target);
        name.resize(40, ' ');
        b.put_text(2048 + i * 40, name);
        std::size_t w = static_cast<std::size_t>(address - 1) * 8;
        for (double v : s.data) {
            b.put_double(w, v);
            w += 8;
        }
        b.put_double(w, s.init);
        b.put_double(w + 8, s.intlen);
        b.put_double(w + 16, 2.0 + 3.0 * s.n);
        b.put_double(w + 24, static_cast<double>(s.count()));
        address += words;
    }
    b.put_int(84, static_cast<std::int32_t>(address));
    return b.data;
}

// Writes bytes to path.
inline void save(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace spk_test
