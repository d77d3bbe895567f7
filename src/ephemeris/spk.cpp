// The segments and body chains of an SPK kernel (see spk.hpp).
#include "ephemeris/spk.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/constants.hpp"
#include "ephemeris/chebyshev.hpp"
#include "telva_ephem.h"

namespace telva::ephem {
namespace {

constexpr double kJ2000 = kT0;  // the epochs are TDB seconds from J2000.0
constexpr int kJ2000Frame = 1;                  // NAIF frame id of the file's frame
// A date converted from a Julian date lands within this of a segment's end (seconds; a Julian
// date near 2451545 has steps of 4e-5 s) and is still served by it.
constexpr double kEdgeSeconds = 1e-3;
constexpr double kTauSlack = 1e-9;  // |tau| beyond 1 still inside a record (rounding)
// The longest record accepted leaves no series longer than the evaluator takes.
static_assert((kSpkMaxRecordDoubles - 2) / 3 <= kMaxChebyshevTerms, "type 2 series fit the table");

// NAIF ids of jpleph's items 0..10, in order of preference.
struct Candidates {
    int first;
    int second;  // 0: none
};
constexpr std::array<Candidates, 11> kBodies = {{
    {1, 199}, {2, 299}, {399, 0}, {4, 499}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {301, 0}, {10, 0},
}};

bool whole_in(double v, double lo, double hi, long long &out) {
    if (!(v >= lo && v <= hi) || v != std::floor(v)) return false;
    out = static_cast<long long>(v);
    return true;
}

}  // namespace

std::unique_ptr<const SpkKernel> SpkKernel::open(int fd, int &status, bool need_bodies) {
    try {
        auto k = std::make_unique<SpkKernel>();
        status = k->daf_.open(fd);
        if (status != 0) return nullptr;

        for (const DafSummary &d : k->daf_.summaries()) {
            if ((d.type != 2 && d.type != 3) || d.frame != kJ2000Frame) continue;
            if (!(std::isfinite(d.start) && std::isfinite(d.end) && d.start <= d.end)) {
                status = TELVA_EPH_LOAD_SPK_BAD_SEGMENT;
                return nullptr;
            }
            Segment seg;
            seg.summary = d;
            seg.components = d.type == 2 ? 3 : 6;
            const long long length = d.last - d.begin + 1;
            double dir[4];
            long long rsize = 0;
            if (length < 4 || !k->daf_.read(d.last - 3, 4, dir)) {
                status = TELVA_EPH_LOAD_SPK_BAD_SEGMENT;
                return nullptr;
            }
            seg.init = dir[0];
            seg.intlen = dir[1];
            const bool ok =
                std::isfinite(seg.init) && std::isfinite(seg.intlen) && seg.intlen > 0.0 &&
                whole_in(dir[2], 2.0 + seg.components, static_cast<double>(kSpkMaxRecordDoubles), rsize) &&
                (rsize - 2) % seg.components == 0 &&
                whole_in(dir[3], 1.0, static_cast<double>(length), seg.count) &&
                seg.count * rsize + 4 == length;
            if (!ok) {
                status = TELVA_EPH_LOAD_SPK_BAD_SEGMENT;
                return nullptr;
            }
            seg.rsize = static_cast<int>(rsize);
            if (k->segments_.empty() || seg.rsize > k->slot_stride_) k->slot_stride_ = seg.rsize;
            seg.coefficients = static_cast<int>((rsize - 2) / seg.components);
            k->segments_.push_back(seg);
        }

        if (!k->segments_.empty()) {
            k->slots_ = std::min(kSpkSlots, kMaxRecordDoubles / k->slot_stride_);
        }

        // One link per target, about the centre of its first segment.
        for (int i = 0; i < static_cast<int>(k->segments_.size()); ++i) {
            const DafSummary &d = k->segments_[i].summary;
            Link *link = nullptr;
            for (Link &l : k->links_) {
                if (l.target == d.target) link = &l;
            }
            if (!link) {
                k->links_.push_back(Link{d.target, d.centre, {}, d.start, d.end});
                link = &k->links_.back();
            }
            if (link->centre != d.centre) continue;
            link->segments.push_back(i);
            link->start = std::min(link->start, d.start);
            link->end = std::max(link->end, d.end);
        }

        // The bodies whose chains reach the barycentre, and the dates all of them cover.
        double start = -HUGE_VAL, end = HUGE_VAL;
        bool any = false;
        for (std::size_t b = 0; b < kBodies.size(); ++b) {
            for (int id : {kBodies[b].first, kBodies[b].second}) {
                Chain c;
                if (id == 0 || !k->chain_of(id, c)) continue;
                for (int i = 0; i < c.length; ++i) {
                    const Link &l = k->links_[static_cast<std::size_t>(c.links[i])];
                    start = std::max(start, l.start);
                    end = std::min(end, l.end);
                }
                k->bodies_[b] = id;
                k->chains_[b] = c;
                any = true;
                break;
            }
        }
        if (!any && !need_bodies && !k->links_.empty()) {
            start = -HUGE_VAL;
            end = HUGE_VAL;
            for (const Link &l : k->links_) {
                start = std::max(start, l.start);
                end = std::min(end, l.end);
            }
            any = true;
        }
        if (!any || !(start <= end)) {
            status = TELVA_EPH_LOAD_SPK_NO_BODIES;
            return nullptr;
        }
        k->first_ = kJ2000 + start / kSecondsPerDay;
        k->last_ = kJ2000 + end / kSecondsPerDay;
        status = 0;
        return k;
    } catch (const std::bad_alloc &) {
        status = TELVA_EPH_LOAD_OPEN_OR_DENUM;
        return nullptr;
    }
}

const SpkKernel::Link *SpkKernel::link_of(int naif) const {
    for (const Link &l : links_) {
        if (l.target == naif) return &l;
    }
    return nullptr;
}

Access SpkKernel::segment_state(HeldRecord &h, int index, double s, double s_low, double pos[3],
                                double vel[3], bool velocity) const {
    const Segment &seg = segments_[static_cast<std::size_t>(index)];
    // The record: whole intervals from the first epoch, the last one closed at its end.
    double r = std::floor((s - seg.init) / seg.intlen);
    const double max_record = static_cast<double>(seg.count - 1);
    if (!(r >= 0.0)) r = 0.0;
    if (r > max_record) r = max_record;
    const long long record = static_cast<long long>(r);

    const int slot = index % slots_;
    double *rec = h.coeff.data() + static_cast<std::ptrdiff_t>(slot) * slot_stride_;
    SpkSlot &kept = h.spk[static_cast<std::size_t>(slot)];
    if (kept.segment != index || kept.record != record) {
        kept = SpkSlot{};
        if (!daf_.read(seg.summary.begin + record * seg.rsize, static_cast<std::size_t>(seg.rsize), rec)) {
            return Access::read_failed;
        }
        ++h.reads;
        for (int i = 0; i < seg.rsize; ++i) {
            if (!std::isfinite(rec[i])) return Access::read_failed;
        }
        if (!(rec[1] > 0.0)) return Access::read_failed;
        kept = SpkSlot{index, record};
    }
    const double radius = rec[1];
    // s - mid is exact near the record (the two lie within a factor 2 of each other), and
    // s_low restores the bits that seconds of the order of 1e9 lose (a few 1e-7 s, a
    // centimetre of Mercury's motion).
    const double tau = ((s - rec[0]) + s_low) / radius;
    if (!(std::fabs(tau) <= 1.0 + kTauSlack)) return Access::read_failed;

    const int n = seg.coefficients;
    Polynomials p;
    const double *a = rec + 2;
    if (!velocity) {
        make_values(tau, n, p);
        series3(a, n, p.cp.data(), pos);
        vel[0] = vel[1] = vel[2] = 0.0;
        return Access::ok;
    }
    make_polynomials(tau, n, p);
    if (seg.components == 6) {
        series3(a, n, p.cp.data(), pos);
        series3(a + 3 * n, n, p.cp.data(), vel);
    } else {
        // d/ds: the series in tau differentiated, over the record's half-length in seconds.
        chebyshev_state(a, n, p, 1.0, 2.0 * radius, pos, vel);
    }
    return Access::ok;
}

bool SpkKernel::chain_of(int naif, Chain &out) const {
    out.length = 0;
    for (int at = naif; at != 0;) {
        const Link *l = out.length < kMaxChain ? link_of(at) : nullptr;
        if (!l) return false;
        out.links[static_cast<std::size_t>(out.length++)] = static_cast<int>(l - links_.data());
        at = l->centre;
    }
    return out.length > 0;
}

Access SpkKernel::chain_state(HeldRecord &h, double jd, const Chain &c, double pos[3],
                              double vel[3], double jd_low, bool velocity) const {
    if (!std::isfinite(jd) || jd < first_ || jd > last_) return Access::out_of_range;
    // The date in seconds as an unevaluated sum s + s_low: jd - J2000 is exact, its product
    // with 86400 is rounded, and the fused multiply-add gives the rounding error exactly.
    const double days = jd - kJ2000;
    const double s = days * kSecondsPerDay;
    // A date's low part joins s_low (jd_low 0 leaves it as it is).
    const double s_low = std::fma(days, kSecondsPerDay, -s) + jd_low * kSecondsPerDay;
    double p[3] = {0.0, 0.0, 0.0}, v[3] = {0.0, 0.0, 0.0};
    for (int step = 0; step < c.length; ++step) {
        const Link &l = links_[static_cast<std::size_t>(c.links[static_cast<std::size_t>(step)])];
        // The last segment that covers the date takes precedence.
        int chosen = -1;
        for (int i : l.segments) {
            const DafSummary &d = segments_[static_cast<std::size_t>(i)].summary;
            if (d.start - kEdgeSeconds <= s && s <= d.end + kEdgeSeconds) chosen = i;
        }
        if (chosen < 0) return Access::read_failed;
        double sp[3], sv[3];
        const Access a = segment_state(h, chosen, s, s_low, sp, sv, velocity);
        if (a != Access::ok) return a;
        for (int i = 0; i < 3; ++i) {
            p[i] += sp[i];
            v[i] += sv[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        pos[i] = p[i];
        vel[i] = v[i];
    }
    return Access::ok;
}

Access SpkKernel::target_state(HeldRecord &h, double jd, int naif, double pos[3], double vel[3],
                               int &centre) const {
    const Link *l = link_of(naif);
    if (!l) return Access::read_failed;
    centre = l->centre;
    if (!std::isfinite(jd)) return Access::out_of_range;
    const double first = kJ2000 + l->start / kSecondsPerDay, last = kJ2000 + l->end / kSecondsPerDay;
    if (jd < first || jd > last) return Access::out_of_range;
    // The link's own segments, read over its own dates rather than the kernel's common span.
    const double days = jd - kJ2000;
    const double s = days * kSecondsPerDay;
    const double s_low = std::fma(days, kSecondsPerDay, -s);
    int chosen = -1;
    for (int i : l->segments) {
        const DafSummary &d = segments_[static_cast<std::size_t>(i)].summary;
        if (d.start - kEdgeSeconds <= s && s <= d.end + kEdgeSeconds) chosen = i;
    }
    if (chosen < 0) return Access::read_failed;
    return segment_state(h, chosen, s, s_low, pos, vel);
}

bool SpkKernel::target_span(int naif, double &first, double &last, int &centre) const {
    const Link *l = link_of(naif);
    if (!l) return false;
    first = kJ2000 + l->start / kSecondsPerDay;
    last = kJ2000 + l->end / kSecondsPerDay;
    centre = l->centre;
    return true;
}

std::vector<int> SpkKernel::targets() const {
    std::vector<int> out;
    for (const Link &l : links_) out.push_back(l.target);
    return out;
}

Access SpkKernel::barycentric_naif(HeldRecord &h, double jd, int naif, double pos[3],
                                   double vel[3]) const {
    if (!std::isfinite(jd) || jd < first_ || jd > last_) return Access::out_of_range;
    Chain c;
    if (!chain_of(naif, c)) {
        if (naif != 0) return Access::read_failed;
        for (int i = 0; i < 3; ++i) pos[i] = vel[i] = 0.0;  // the barycentre itself
        return Access::ok;
    }
    return chain_state(h, jd, c, pos, vel);
}

Access SpkKernel::barycentric(HeldRecord &h, double jd, int targ, double pos[3], double vel[3],
                              double jd_low, bool velocity) const {
    if (targ < 0 || targ > 10) return Access::read_failed;
    if (!std::isfinite(jd) || jd < first_ || jd > last_) return Access::out_of_range;
    if (bodies_[static_cast<std::size_t>(targ)] == 0) return Access::read_failed;
    return chain_state(h, jd, chains_[static_cast<std::size_t>(targ)], pos, vel, jd_low, velocity);
}

}  // namespace telva::ephem
