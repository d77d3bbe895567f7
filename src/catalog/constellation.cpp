// The constellation of a place.  The IAU boundaries (Delporte 1930) run along hour circles and
// parallels of the equinox B1875.0, so there a boundary is a polygon in (ra, dec) whose edges
// keep ra or dec constant, and a place is inside it when a ray from the place northwards along
// its hour circle crosses the polygon's parallel edges an odd number of times (an even number
// for the polygon around the north celestial pole, which holds the end of every ray).
//
// The vertices are the source's J2000.0 ones (constellation_bounds.hpp, 0.0001 degree),
// precessed back to B1875.0 with the library's IAU 1976 precession once, on first use.  Their
// rounding leaves the ra of an hour-circle edge's two ends, and the dec of a parallel edge's,
// a fraction of an arcsecond apart, and a neighbour's copy of the same edge a little elsewhere;
// so the values are snapped: every dec of the table's vertices to the mean of the decs within
// kSnapDecDeg of it, every ra to the mean of the ras within kSnapRaDeg.  Then neighbours share
// their edges exactly and each place lies in exactly one ring.
#include "catalog/constellation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "catalog/constellation_bounds.hpp"
#include "common/constants.hpp"
#include "common/vec.hpp"
#include "telva_sky.h"
#include "time/precession.hpp"

namespace telva {

namespace {

// Julian date (TDB) of the Besselian epoch B1875.0: 2415020.31352 + (1875 - 1900) * 365.242198781
// (Lieske 1979, the Besselian year of the IAU 1976 system).
constexpr double kB1875 = 2405889.258550475;

// Snapping tolerances, degrees: above the source's rounding carried through the precession (a
// few 0.0001 degree in dec, in ra that over cos(dec), up to about 0.003 degree at the highest
// boundary vertices, dec 88), below the smallest distance of two distinct boundary values.
constexpr double kSnapDecDeg = 0.002;
constexpr double kSnapRaDeg = 0.02;

struct ParallelEdge {
    double dec;      // degrees, B1875.0
    double lo, hi;   // ra span [lo, hi), degrees, lo in [0, 360), hi up to lo + 180
};

struct Ring {
    int con;             // index into kConstellationAbbr
    bool north_pole;     // the ring goes round the north celestial pole
    double dec_min;      // its lowest dec: no place below it is inside
    double dec_max;      // its highest: nor any place above it
    std::vector<ParallelEdge> edges;
};

struct Table {
    Matrix3 to_b1875;
    std::vector<Ring> rings;
    ConstellationTableStats stats{};
};

double wrap180(double a) { return a - 360.0 * std::floor((a + 180.0) / 360.0); }

// Values snapped to the means of their clusters (sorted neighbours closer than tol); periodic
// values (ra) also join across 360.
std::vector<double> snapped(const std::vector<double> &values, double tol, bool periodic) {
    const size_t n = values.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<int> group(n);
    std::vector<double> sum, count;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (k == 0 || values[i] - values[order[k - 1]] > tol) {
            sum.push_back(0.0);
            count.push_back(0.0);
        }
        group[i] = static_cast<int>(sum.size()) - 1;
    }
    // The last cluster joins the first across 360: its values count 360 less.
    const bool join = periodic && sum.size() > 1 &&
                      values[order.front()] + 360.0 - values[order.back()] <= tol;
    const int last = static_cast<int>(sum.size()) - 1;
    for (size_t i = 0; i < n; ++i) {
        int g = group[i];
        double v = values[i];
        if (join && g == last) {
            g = 0;
            v -= 360.0;
            group[i] = 0;
        }
        sum[static_cast<size_t>(g)] += v;
        count[static_cast<size_t>(g)] += 1.0;
    }
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double m = sum[static_cast<size_t>(group[i])] / count[static_cast<size_t>(group[i])];
        out[i] = periodic ? m - 360.0 * std::floor(m / 360.0) : m;
    }
    return out;
}

// ra (degrees, [0, 360)) and dec (degrees) of a unit vector.
void angles(const double *v, double &ra, double &dec) {
    ra = std::atan2(v[1], v[0]) * kRad2Deg;
    if (ra < 0.0) ra += 360.0;
    if (ra >= 360.0) ra -= 360.0;
    dec = std::atan2(v[2], std::hypot(v[0], v[1])) * kRad2Deg;
}

void unit(double ra_deg, double dec_deg, double *v) {
    const double a = ra_deg * kDeg2Rad, d = dec_deg * kDeg2Rad;
    v[0] = std::cos(d) * std::cos(a);
    v[1] = std::cos(d) * std::sin(a);
    v[2] = std::sin(d);
}

int abbr_index(const char *con) {
    for (size_t i = 0; i < kConstellationAbbr.size(); ++i)
        if (std::strcmp(kConstellationAbbr[i], con) == 0) return static_cast<int>(i);
    return -1;
}

Table build() {
    Table t;
    t.to_b1875 = precession_matrix(kT0, kB1875);
    constexpr size_t nv = sizeof(sky_data::kBoundVertices) / sizeof(sky_data::kBoundVertices[0]);
    std::vector<double> ra(nv), dec(nv);
    for (size_t i = 0; i < nv; ++i) {
        double v[3], p[3];
        unit(sky_data::kBoundVertices[i].ra, sky_data::kBoundVertices[i].dec, v);
        rotate(t.to_b1875, v, p);
        angles(p, ra[i], dec[i]);
    }
    dec = snapped(dec, kSnapDecDeg, false);
    ra = snapped(ra, kSnapRaDeg, true);
    for (const auto &r : sky_data::kBoundRings) {
        Ring ring{abbr_index(r.con), false, 90.0, -90.0, {}};
        if (ring.con < 0) {
            ++t.stats.unnamed_rings;
            continue;
        }
        // The ring's corners: the source puts a few points along the parallel of +88 degrees
        // (between Cepheus and Ursa Minor) that lie off it at B1875.0; a vertex between two
        // edges along neither a parallel nor an hour circle is such a point, and is left out.
        std::vector<size_t> corner;
        for (int k = 0; k < r.count; ++k) {
            const auto prev = static_cast<size_t>(r.first + (k + r.count - 1) % r.count);
            const auto here = static_cast<size_t>(r.first + k);
            const auto next = static_cast<size_t>(r.first + (k + 1) % r.count);
            const bool skew_in = dec[prev] != dec[here] && ra[prev] != ra[here];
            const bool skew_out = dec[here] != dec[next] && ra[here] != ra[next];
            if (!(skew_in && skew_out)) corner.push_back(here);
        }
        double turn = 0.0;
        for (size_t k = 0; k < corner.size(); ++k) {
            const size_t a = corner[k], b = corner[(k + 1) % corner.size()];
            const double d_ra = wrap180(ra[b] - ra[a]);
            turn += d_ra;
            ring.dec_min = std::min(ring.dec_min, dec[a]);
            ring.dec_max = std::max(ring.dec_max, dec[a]);
            if (dec[a] == dec[b] && d_ra != 0.0) {
                const double lo = d_ra > 0.0 ? ra[a] : ra[b];
                ring.edges.push_back({dec[a], lo, lo + std::fabs(d_ra)});
                ++t.stats.parallel_edges;
            } else if (d_ra == 0.0) {
                ++t.stats.hour_circle_edges;
            } else {
                ++t.stats.skew_edges;
            }
        }
        // A ring round a pole turns by 360 degrees of ra; the north one has its vertices north.
        // The south one holds every place south of its lowest vertex.
        ring.north_pole = std::fabs(turn) > 180.0 && ring.dec_min > 0.0;
        if (std::fabs(turn) > 180.0 && !ring.north_pole) ring.dec_min = -90.0;
        if (ring.north_pole) ring.dec_max = 90.0;
        t.rings.push_back(std::move(ring));
        ++t.stats.rings;
    }
    return t;
}

const Table &table() {
    static const Table t = build(); // built once, thread-safe; read-only after
    return t;
}

bool inside(const Ring &ring, double ra, double dec) {
    if (dec < ring.dec_min || dec > ring.dec_max) return false;
    bool odd = ring.north_pole;
    for (const auto &e : ring.edges) {
        if (e.dec <= dec) continue;
        // ra within [lo, hi), the span allowed to pass 360.
        const double x = ra < e.lo ? ra + 360.0 : ra;
        if (x < e.hi) odd = !odd;
    }
    return odd;
}

} // namespace

const std::array<const char *, 88> kConstellationAbbr = {
    "And", "Ant", "Aps", "Aql", "Aqr", "Ara", "Ari", "Aur", "Boo", "CMa", "CMi", "CVn", "Cae",
    "Cam", "Cap", "Car", "Cas", "Cen", "Cep", "Cet", "Cha", "Cir", "Cnc", "Col", "Com", "CrA",
    "CrB", "Crt", "Cru", "Crv", "Cyg", "Del", "Dor", "Dra", "Equ", "Eri", "For", "Gem", "Gru",
    "Her", "Hor", "Hya", "Hyi", "Ind", "LMi", "Lac", "Leo", "Lep", "Lib", "Lup", "Lyn", "Lyr",
    "Men", "Mic", "Mon", "Mus", "Nor", "Oct", "Oph", "Ori", "Pav", "Peg", "Per", "Phe", "Pic",
    "PsA", "Psc", "Pup", "Pyx", "Ret", "Scl", "Sco", "Sct", "Ser", "Sex", "Sge", "Sgr", "Tau",
    "Tel", "TrA", "Tri", "Tuc", "UMa", "UMi", "Vel", "Vir", "Vol", "Vul"};

ConstellationTableStats constellation_table_stats() { return table().stats; }

int constellation_rings_containing_b1875(double ra_deg, double dec_deg) {
    int n = 0;
    for (const auto &ring : table().rings) n += inside(ring, ra_deg, dec_deg) ? 1 : 0;
    return n;
}

int constellation_index(double ra_hours, double dec_deg) {
    if (!std::isfinite(ra_hours) || !(dec_deg >= -90.0 && dec_deg <= 90.0)) return -1;
    const Table &t = table();
    double v[3], p[3], ra, dec;
    unit(ra_hours * 15.0, dec_deg, v);
    rotate(t.to_b1875, v, p);
    angles(p, ra, dec);
    for (const auto &ring : t.rings)
        if (inside(ring, ra, dec)) return ring.con;
    return -1; // not reached for boundaries that tile the sky (tests/catalog checks they do)
}

} // namespace telva

extern "C" {

TELVA_API int telva_constellation(double ra, double dec, char abbr[4]) {
    const int i = telva::constellation_index(ra, dec);
    if (abbr != nullptr) std::strcpy(abbr, i < 0 ? "" : telva::kConstellationAbbr[static_cast<size_t>(i)]);
    return i;
}

TELVA_API const char *telva_constellation_abbr(int index) {
    if (index < 0 || index >= TELVA_CONSTELLATIONS) return nullptr;
    return telva::kConstellationAbbr[static_cast<size_t>(index)];
}

} // extern "C"
