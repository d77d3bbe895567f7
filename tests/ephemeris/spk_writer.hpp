// Test code: a small writer of NAIF SPK kernels (type 2 or 3 segments, either byte order) and of
// JPL DE binaries of other layouts, both re-packed from the records of the bundled DE405
// file.  Written from the file formats alone, so that the readers are checked against an
// independent producer.
#pragma once

#include <algorithm>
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
    std::vector<double> data;  // the records, rsize() doubles each
    int rsize() const { return 2 + (type == 3 ? 6 : 3) * n; }
    long long count() const { return static_cast<long long>(data.size()) / rsize(); }
};

// The same type 2 segment with n coefficients per component (n at least in.n): the series
// padded with zero coefficients of the higher degrees, which add nothing to any sum.
inline Segment with_terms(const Segment &in, int n) {
    Segment out = in;
    out.n = n;
    out.data.clear();
    for (long long r = 0; r < in.count(); ++r) {
        const double *rec = in.data.data() + r * in.rsize();
        out.data.push_back(rec[0]);
        out.data.push_back(rec[1]);
        for (int c = 0; c < 3; ++c) {
            out.data.insert(out.data.end(), rec + 2 + c * in.n, rec + 2 + (c + 1) * in.n);
            out.data.insert(out.data.end(), static_cast<std::size_t>(n - in.n), 0.0);
        }
    }
    return out;
}

// The same segment as type 3: each record also carries the velocity's series (km/s), the
// derivative of the position's series, of degree n - 2, padded with a zero coefficient.
inline Segment as_type3(const Segment &in) {
    Segment out = in;
    out.type = 3;
    out.data.clear();
    const int n = in.n;
    for (long long r = 0; r < in.count(); ++r) {
        const double *rec = in.data.data() + r * in.rsize();
        out.data.push_back(rec[0]);
        out.data.push_back(rec[1]);
        out.data.insert(out.data.end(), rec + 2, rec + 2 + 3 * n);
        for (int c = 0; c < 3; ++c) {
            const double *a = rec + 2 + c * n;
            // d/dtau of sum a_k T_k: b_{k-1} = b_{k+1} + 2 k a_k from the top, b_0 halved.
            std::vector<double> b(static_cast<std::size_t>(n) + 1, 0.0);
            for (int k = n - 1; k >= 1; --k) b[k - 1] = b[k + 1] + 2.0 * k * a[k];
            b[0] *= 0.5;
            for (int k = 0; k < n; ++k) out.data.push_back(b[k] / rec[1]);
        }
    }
    return out;
}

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
        b.put_double(w + 16, static_cast<double>(s.rsize()));
        b.put_double(w + 24, static_cast<double>(s.count()));
        address += words;
    }
    b.put_int(84, static_cast<std::int32_t>(address));
    return b.data;
}

// A DE binary of another layout holding the bundled records: the items in the order given
// (source item per slot: 0..12 the DE405 items, 13 a copy of the librations standing for the
// lunar mantle, 14 the first nutation angle's series standing for TT-TDB), denum and ncon as
// given (items 13 and 14 are written from ephemeris number 430 on), either byte order.
struct DeSpec {
    std::int32_t denum = 430;
    std::int32_t ncon = 450;
    bool big = false;
    std::vector<int> order;  // items in record order; an item not listed is absent
};

inline std::vector<char> write_de(const De405 &d, const DeSpec &spec) {
    // Triples of the new layout, and where each item's doubles come from in a DE405 record.
    struct Place {
        std::int32_t start = 0, n = 0, g = 0;
        int from = 0;    // first DE405 coefficient (0-based)
        int doubles = 0; // how many
        int stride = 0;  // DE405 doubles per granule (K x N of the source)
        int take = 0;    // doubles taken per granule
    };
    std::array<Place, 15> place{};
    int next = 3;
    for (int item : spec.order) {
        Place p;
        const int src = item == 13 ? 12 : (item == 14 ? 11 : item);
        const int k_src = src == 11 ? 2 : 3;
        const int k = item == 14 ? 1 : (item == 11 ? 2 : 3);
        p.n = d.ipt[src][1];
        p.g = d.ipt[src][2];
        p.start = next;
        p.from = d.ipt[src][0] - 1;
        p.stride = k_src * p.n;
        p.take = k * p.n;
        p.doubles = p.take * p.g;
        next += p.doubles;
        place[item] = p;
    }
    const int record = next - 1;
    const std::size_t rb = static_cast<std::size_t>(record) * 8;
    Bytes b(spec.big);
    b.ensure((2 + static_cast<std::size_t>(d.count)) * rb);
    b.put_text(0, "JPL Planetary Ephemeris, re-packed for a test");
    double first = d.record(0)[0], last = d.record(d.count - 1)[1];
    b.put_double(2652, first);
    b.put_double(2660, last);
    b.put_double(2668, 32.0);
    b.put_int(2676, spec.ncon);
    double au, emrat;
    std::memcpy(&au, d.header.data() + 2680, 8);
    std::memcpy(&emrat, d.header.data() + 2688, 8);
    b.put_double(2680, au);
    b.put_double(2688, emrat);
    for (int i = 0; i < 12; ++i) {
        b.put_int(2696 + 12 * i, place[i].start);
        b.put_int(2700 + 12 * i, place[i].n);
        b.put_int(2704 + 12 * i, place[i].g);
    }
    b.put_int(2840, spec.denum);
    b.put_int(2844, place[12].start);
    b.put_int(2848, place[12].n);
    b.put_int(2852, place[12].g);
    if (spec.denum >= 430) {
        const std::size_t at = 2856 + static_cast<std::size_t>(spec.ncon > 400 ? spec.ncon - 400 : 0) * 6;
        for (int j = 0; j < 2; ++j) {
            const Place &p = place[13 + j];
            b.put_int(at + 12 * j, p.start);
            b.put_int(at + 12 * j + 4, p.n);
            b.put_int(at + 12 * j + 8, p.g);
        }
    }
    // Record 2: the DE405 constants.
    for (int i = 0; i < std::min(record, kDe405Doubles); ++i) {
        double v;
        std::memcpy(&v, d.header.data() + kDe405Doubles * 8 + i * 8, 8);
        b.put_double(rb + static_cast<std::size_t>(i) * 8, v);
    }
    for (long long k = 0; k < d.count; ++k) {
        const double *r = d.record(k);
        const std::size_t base = (2 + static_cast<std::size_t>(k)) * rb;
        b.put_double(base, r[0]);
        b.put_double(base + 8, r[1]);
        for (int item : spec.order) {
            const Place &p = place[item];
            for (int j = 0; j < p.g; ++j) {
                for (int i = 0; i < p.take; ++i) {
                    const double v = r[p.from + j * p.stride + i];
                    b.put_double(base + static_cast<std::size_t>(p.start - 1 + j * p.take + i) * 8, v);
                }
            }
        }
    }
    return b.data;
}

// Writes bytes to path.
inline void save(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace spk_test
