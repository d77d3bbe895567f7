// The query of the field index: the cells a field reaches in the slices its exposure spans,
// the cones of the bodies listed there, and for a body whose cone meets the field its places
// from the place chain (the body a minor body whose orbit is the index's).
#include "field/query.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "batch/workers.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "minor/photometry.hpp"
#include "minor/registry.hpp"
#include "telva_model.h"
#include "telva_r.h"

namespace telva::field {

namespace {

Vec3 direction(double ra_hours, double dec_deg) {
    const double a = ra_hours * 15.0 * kDeg2Rad, d = dec_deg * kDeg2Rad;
    return {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
}

double angle(const Vec3 &a, const Vec3 &b) {
    const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(length(c), dot(a, b));
}

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A convex spherical polygon: its corners, and its edges' poles (a place is inside when it is
// on no edge's far side).
struct Polygon {
    std::size_t n = 0;
    Vec3 v[TELVA_MINOR_FIELD_CORNERS], e[TELVA_MINOR_FIELD_CORNERS];

    bool inside(const Vec3 &p) const {
        for (std::size_t i = 0; i < n; ++i)
            if (dot(e[i], p) < 0.0) return false;
        return true;
    }
    // Whether the arc from a to b (shorter than half a turn) meets the polygon: an end inside,
    // or the arc across an edge (both ends of each on the two sides of the other's circle,
    // and the one crossing of the two circles on both).
    bool meets(const Vec3 &a, const Vec3 &b) const {
        if (inside(a) || inside(b)) return true;
        const Vec3 n1 = cross(a, b);
        if (!(length(n1) > 1e-15)) return false;
        const Vec3 ab{a[0] + b[0], a[1] + b[1], a[2] + b[2]};
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 &p = v[i], &q = v[(i + 1) % n];
            if (dot(n1, p) * dot(n1, q) > 0.0 || dot(e[i], a) * dot(e[i], b) > 0.0) continue;
            Vec3 t = cross(n1, e[i]);
            if (dot(t, ab) < 0.0) t = Vec3{-t[0], -t[1], -t[2]};
            if (dot(t, Vec3{p[0] + q[0], p[1] + q[1], p[2] + q[2]}) > 0.0) return true;
        }
        return false;
    }
};

// The polygon of g and its bounding circle (centre c on the mean of the corners, radius in
// radians); false for a polygon the query refuses (see telva_minor_in_field_polygons).
bool make_polygon(const telva_minor_field_polygon &g, Polygon &out, Vec3 &c, double &radius) {
    const std::size_t n = g.n;
    if (n < 3 || n > TELVA_MINOR_FIELD_CORNERS) return false;
    Vec3 sum{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(g.ra[i]) || !(std::fabs(g.dec[i]) <= 90.0)) return false;
        out.v[i] = direction(g.ra[i], g.dec[i]);
        for (int k = 0; k < 3; ++k) sum[k] += out.v[i][k];
    }
    const double ls = length(sum);
    if (!(ls > 1e-9)) return false;
    c = Vec3{sum[0] / ls, sum[1] / ls, sum[2] / ls};
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 e = cross(out.v[i], out.v[(i + 1) % n]);
        const double le = length(e);
        if (!(le > 1e-9)) return false;  // two corners together (or opposite)
        out.e[i] = Vec3{e[0] / le, e[1] / le, e[2] / le};
    }
    // Corners given clockwise: the poles turned to the centre's side.
    if (dot(out.e[0], c) < 0.0)
        for (std::size_t i = 0; i < n; ++i) out.e[i] = Vec3{-out.e[i][0], -out.e[i][1], -out.e[i][2]};
    // Convex, not crossing itself, no three corners on one circle: every other corner strictly
    // on each edge's near side.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && j != (i + 1) % n && !(dot(out.e[i], out.v[j]) > 1e-12)) return false;
    radius = 0.0;
    for (std::size_t i = 0; i < n; ++i) radius = std::max(radius, angle(c, out.v[i]));
    if (!(radius <= 0.5 * kPi)) return false;
    out.n = n;
    return true;
}

// The least angle between c and the arc of great circle from a to b (radians).
double arc_distance(const Vec3 &c, const Vec3 &a, const Vec3 &b) {
    const double da = angle(c, a), db = angle(c, b);
    Vec3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double ln = length(n);
    if (!(ln > 1e-15)) return std::min(da, db);
    for (double &x : n) x /= ln;
    // The foot of c on the circle, and whether it lies between a and b.
    const double s = dot(c, n);
    Vec3 f{c[0] - s * n[0], c[1] - s * n[1], c[2] - s * n[2]};
    const double lf = length(f);
    if (!(lf > 1e-15)) return std::min(da, db);
    for (double &x : f) x /= lf;
    const double ab = angle(a, b);
    if (angle(a, f) <= ab && angle(f, b) <= ab) return std::min({da, db, std::asin(std::min(1.0, std::fabs(s)))});
    return std::min(da, db);
}

// A worker's place computations: its context, and the body handles it made.
struct Placer {
    telva_context *ctx = nullptr;
    const site_info *site = nullptr;
    double deltat = 0.0;
    body home{};
    int kind = TELVA_PLACE_ASTROMETRIC;

    short place(const body &rec, double tt, Vec3 &u, double &ra, double &dec, double &dis) {
        const short s = ctx->chain->body_place(*ctx, kind, tt, rec, home, deltat, site, ra, dec, dis);
        if (s == 0) u = direction(ra, dec);
        return s;
    }
};

}  // namespace

int in_field(telva_context *ctx, const std::shared_ptr<const Index> &idx, const telva_minor_field_exposure *exposures,
             const telva_minor_field_polygon *polygons, std::size_t m, const site_info *site, double deltat, double mag_limit, int threads,
             std::vector<telva_minor_field_hit> &hits, int *exposure_status) {
    const Index &ix = *idx;
    const Cells cells(ix.cell);
    const std::size_t n = ix.size();
    std::vector<std::vector<telva_minor_field_hit>> found(m);
    std::vector<int> statuses(m, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> no_memory{false};
    auto work = [&](int) {
        Placer p;
        p.ctx = telva_context_clone(ctx);
        p.site = site;
        p.deltat = deltat;
        p.kind = site ? TELVA_PLACE_TOPO_ASTROMETRIC : TELVA_PLACE_ASTROMETRIC;
        set_body(0, 3, "Earth", &p.home);
        std::unique_ptr<Stand> stand;
        std::vector<std::uint32_t> stamp;
        std::vector<std::uint32_t> candidates;
        std::uint32_t mark = 0;
        bool ok = p.ctx != nullptr;
        try {
            if (ok) {
                stamp.assign(n, 0);
                if (n > 0) {
                    stand = std::make_unique<Stand>(idx);
                    ok = stand->record() != nullptr;
                }
            }
        } catch (const std::bad_alloc &) {
            ok = false;
        }
        if (!ok) no_memory = true;
        for (;;) {
            const std::size_t e = next.fetch_add(1, std::memory_order_relaxed);
            if (e >= m) break;
            if (!ok) {
                statuses[e] = TELVA_MINOR_NO_MEMORY;
                continue;
            }
            const telva_minor_field_exposure &x = exposures[e];
            const double half = 0.5 * x.duration / kSecondsPerDay;
            // The field: the exposure's circle, or a polygon and its bounding circle.
            Polygon poly;
            Vec3 c{};
            double radius = 0.0;
            const bool polygon = polygons && polygons[e].n > 0;
            const bool good = polygon ? make_polygon(polygons[e], poly, c, radius)
                                      : std::isfinite(x.ra) && std::fabs(x.dec) <= 90.0 && x.radius > 0.0 &&
                                            x.radius <= 90.0;
            if (!good || !std::isfinite(x.tt) || !(x.duration >= 0.0) || !std::isfinite(half)) {
                statuses[e] = TELVA_MINOR_BAD_ARGUMENT;
                continue;
            }
            if (!polygon) {
                c = direction(x.ra, x.dec);
                radius = x.radius * kDeg2Rad;
            }
            const double ta = x.tt - half, tb = x.tt + half;
            if (!(ta >= ix.t0 && tb <= ix.t1)) {
                statuses[e] = TELVA_MINOR_FIELD_OUTSIDE;
                continue;
            }
            try {
                const double ra = std::atan2(c[1], c[0]), dec = std::asin(std::clamp(c[2], -1.0, 1.0));
                // The slices the exposure spans (a date on a slice's boundary takes both).
                const std::size_t j0 = static_cast<std::size_t>(std::max(0.0, std::floor((ta - ix.t0) / ix.slice - 1e-9)));
                const std::size_t j1 = std::min(ix.slices - 1, static_cast<std::size_t>(std::floor((tb - ix.t0) / ix.slice + 1e-9)));
                if (++mark == 0) {
                    std::fill(stamp.begin(), stamp.end(), 0);
                    mark = 1;
                }
                candidates.clear();
                for (std::size_t j = j0; j <= j1; ++j) {
                    const Grid &g = ix.grids[j];
                    const float *cone = &ix.cones[j * n * 4];
                    auto consider = [&](std::uint32_t i) {
                        if (stamp[i] == mark) return;
                        const float *q = cone + 4 * static_cast<std::size_t>(i);
                        const Vec3 u{q[0], q[1], q[2]};
                        if (angle(c, u) <= radius + q[3]) {
                            stamp[i] = mark;
                            candidates.push_back(i);
                        }
                    };
                    cells.each_cell(ra, dec, radius, [&](std::size_t cell) {
                        for (std::uint64_t k = g.start[cell]; k < g.start[cell + 1]; ++k) consider(g.ids[k]);
                    });
                    for (std::uint32_t i : g.wide) consider(i);
                }
                std::sort(candidates.begin(), candidates.end());
                // The Earth at the middle, for a first look at each candidate: its geometric
                // direction from the Earth's centre, which the place seen from the site differs
                // from by the parallax, the light time's displacement (v / c) and, over the
                // exposure, the motion relative to the Earth.
                double tdb, eb[3], evb[3], eh[3], evh[3];
                const bool look = get_earth_r(p.ctx, x.tt, &p.home, &tdb, eb, evb, eh, evh) == 0;
                for (std::uint32_t i : candidates) {
                    if (look) {
                        Vec3 bp, bv;
                        if (ix.state(i, tdb, bp, &bv)) {
                            const Vec3 g{bp[0] - eh[0], bp[1] - eh[1], bp[2] - eh[2]};
                            const Vec3 gv{bv[0] - evh[0], bv[1] - evh[1], bv[2] - evh[2]};
                            const double r = length(g);
                            const double reach = std::asin(std::min(1.0, 6500.0 / kKmAu / r)) * 1.05 +
                                                 1.2 * (length(bv) + 1e-4) / kC + 1.2 * length(gv) * half / r + 1e-6;
                            if (angle(c, Vec3{g[0] / r, g[1] / r, g[2] / r}) > radius + reach) continue;
                        }
                    }
                    stand->choose(i);
                    const body &rec = *stand->record();
                    Vec3 um, ua, ub;
                    double r, d, dis, r2, d2, dis2;
                    short s = p.place(rec, x.tt, um, r, d, dis);
                    double closest = angle(c, um);
                    bool meets = polygon && poly.inside(um);
                    if (s == 0 && half > 0.0) {
                        s = p.place(rec, ta, ua, r2, d2, dis2);
                        if (s == 0) s = p.place(rec, tb, ub, r2, d2, dis2);
                        if (s == 0) closest = std::min(arc_distance(c, ua, um), arc_distance(c, um, ub));
                        if (s == 0 && polygon) meets = poly.meets(ua, um) || poly.meets(um, ub);
                    }
                    if (s != 0) {
                        statuses[e] = s;
                        break;
                    }
                    if (polygon ? !meets : !(closest <= radius)) continue;
                    telva_minor_field_hit h{};
                    h.exposure = e;
                    h.body = i;
                    h.ra = r;
                    h.dec = d;
                    h.distance = dis;
                    h.separation = angle(c, um) * kRad2Deg;
                    h.closest = closest * kRad2Deg;
                    // The geometry of telva_minor_photometry_r, the magnitude from the body's own
                    // elements (the stand-in's are another body's).
                    double mag = NAN, phase, elong, rr, dd;
                    if (telva_minor_photometry_r(p.ctx, x.tt, &rec, &mag, &phase, &elong, &rr, &dd) == 0)
                        mag = minor::magnitude(ix.elements[i], rr, dd, phase);
                    else
                        mag = NAN;
                    h.magnitude = mag;
                    if (std::isfinite(mag_limit) && mag > mag_limit) continue;
                    // Rate and direction from the places 30 s either side.
                    constexpr double kStep = 30.0 / kSecondsPerDay;
                    Vec3 u0, u1;
                    if (p.place(rec, x.tt - kStep, u0, r2, d2, dis2) == 0 &&
                        p.place(rec, x.tt + kStep, u1, r2, d2, dis2) == 0) {
                        h.rate = angle(u0, u1) * kRad2Deg * 3600.0 * 60.0;  // over a minute: per hour
                        // East and north at the middle place.
                        const Vec3 east{-um[1], um[0], 0.0};
                        const double le = length(east);
                        const Vec3 eu = le > 0 ? Vec3{east[0] / le, east[1] / le, 0.0} : Vec3{0.0, 1.0, 0.0};
                        const Vec3 north{um[1] * eu[2] - um[2] * eu[1], um[2] * eu[0] - um[0] * eu[2],
                                         um[0] * eu[1] - um[1] * eu[0]};
                        const Vec3 dv{u1[0] - u0[0], u1[1] - u0[1], u1[2] - u0[2]};
                        double pa = std::atan2(dot(dv, eu), dot(dv, north)) * kRad2Deg;
                        if (pa < 0.0) pa += 360.0;
                        h.angle = pa;
                    } else {
                        h.rate = h.angle = NAN;
                    }
                    found[e].push_back(h);
                }
            } catch (const std::bad_alloc &) {
                statuses[e] = TELVA_MINOR_NO_MEMORY;
            }
        }
        stand.reset();
        telva_context_free(p.ctx);
    };
    // Some 2 ms of one core an exposure (its cells, cones and the places of its bodies).
    batch::WorkerShare share(threads, std::max<std::size_t>(m, 1), static_cast<double>(m) * 2.0e6);
    batch::run_workers(share.count(), work);
    if (no_memory) return TELVA_MINOR_NO_MEMORY;
    std::size_t total = 0;
    for (auto &f : found) total += f.size();
    hits.clear();
    hits.reserve(total);
    for (auto &f : found) hits.insert(hits.end(), f.begin(), f.end());
    if (exposure_status) std::copy(statuses.begin(), statuses.end(), exposure_status);
    return 0;
}

}  // namespace telva::field
