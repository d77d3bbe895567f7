// The field index through its C interface: the bundled bright asteroids and comets, integrated,
// indexed and queried in fields centred near some of them, against telva_bodies_places of every
// body (the astrometric place from a site, exact); the same bits on one thread and on four; the
// statuses of exposures that cannot be answered and of calls that cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "telva_minor.h"
#include "telva_model.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Haversine form, which keeps its precision at the tiny angles compared below in milliarcseconds.
// The clamp to 1 stops rounding from handing asin a value beyond its domain and giving NaN. Right
// ascensions need no wrapping, because the squared sine of half the difference repeats after 24 h:
// on the equator 23.9 h and 0.1 h give 3 degrees, not 357.
double separation(double ra1, double dec1, double ra2, double dec2) {  // hours, degrees -> degrees
    const double a1 = ra1 * 15 * kPi / 180, d1 = dec1 * kPi / 180, a2 = ra2 * 15 * kPi / 180, d2 = dec2 * kPi / 180;
    const double s = std::sin((d2 - d1) / 2), t = std::sin((a2 - a1) / 2);
    return 2 * std::asin(std::sqrt(std::min(1.0, s * s + std::cos(d1) * std::cos(d2) * t * t))) * 180 / kPi;
}

// bodies[i], records[i] and body i of the index are the same object. The tests use a hit's body
// number directly as a subscript, so the three must keep one order.
struct Fixture {
    telva_context *ctx = nullptr;
    std::vector<telva_minor_body *> bodies;
    std::vector<body> records;
    telva_minor_field_index *idx = nullptr;
    double t0 = 0, t1 = 0;

    Fixture() {
        ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
        const std::string path = std::string(TELVAC_SOURCE_DIR) + "/data/minor_bodies.json";
        telva_minor_file f;
        EXPECT_EQ(telva_minor_read_file(path.c_str(), TELVA_MINOR_FORMAT_AUTO, &f), 0);
        t0 = f.elements[0].epoch_tdb;
        // The window is three days from the first element set's epoch; every date the tests ask
        // for is placed relative to t0 and t1.
        t1 = t0 + 3.0;
        for (size_t i = 0; i < f.n; ++i) {
            int st = 0;
            telva_minor_body *b = telva_minor_from_elements(&f.elements[i], TELVA_MINOR_PERTURBED, ctx, &st);
            double p[3], v[3];
            // A body stays only if it can be integrated to two days beyond both ends of the
            // window. One that cannot is dropped here, before either vector grows, so that the
            // index built below has nothing to reject and the numbering has no gaps.
            if (!b || telva_minor_state(b, t0 - 2, p, v) != 0 || telva_minor_state(b, t1 + 2, p, v) != 0) {
                telva_minor_free(b);
                continue;
            }
            bodies.push_back(b);
            body rec;
            EXPECT_EQ(telva_minor_body_record(b, &rec), 0);
            records.push_back(rec);
        }
        telva_minor_file_free(&f);
        int st = -1;
        // Built once, on four threads and with default options; the bodies go in by their order in
        // the vector, which becomes their number in the hits.
        idx = telva_minor_field_build_bodies(ctx, bodies.data(), bodies.size(), t0, t1, nullptr, 4, &st);
        EXPECT_NE(idx, nullptr) << st;
    }
    // Released in the reverse order of making: the index came from the bodies, and both were made
    // with the context, so the context goes last.
    ~Fixture() {
        telva_minor_field_free(idx);
        for (auto *b : bodies) telva_minor_free(b);
        telva_context_free(ctx);
    }
};

// Built at the first call and shared by all the tests, as integrating the bodies is the slow part.
// A failed expectation in the constructor is therefore reported under whichever test runs first.
Fixture &fixture() {
    static Fixture f;
    return f;
}

// The site and kDeltaT go both to the field queries and to telva_bodies_places; the places could
// not agree within 1 mas if the two sides used different values.
const site_info kSite = {-30.2407, -70.7366, 2715.0, 10.0, 740.0};
constexpr double kDeltaT = 69.2;

// Runs one batch of circular fields and copies the hits out, so that the library's handle can be
// freed before returning. The hits keep the library's order, which the comparison between thread
// counts relies on.
std::vector<telva_minor_field_hit> query(const std::vector<telva_minor_field_exposure> &x, int threads,
                                         std::vector<int> &statuses) {
    Fixture &f = fixture();
    int st = -1;
    // Filled with -1 so that an exposure whose status was never written cannot pass for a good
    // one.
    statuses.assign(x.size(), -1);
    telva_minor_field_hits *h =
        telva_minor_in_field(f.ctx, f.idx, x.size(), x.data(), &kSite, kDeltaT, NAN, threads, statuses.data(), &st);
    // The call as a whole succeeds even when single exposures are refused; those are reported in
    // statuses alone.
    EXPECT_EQ(st, 0);
    std::vector<telva_minor_field_hit> out(telva_minor_field_hits_count(h));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(telva_minor_field_hits_get(h, i, &out[i]), 0);
    telva_minor_field_hit none;
    // The count itself is the first index past the end.
    EXPECT_EQ(telva_minor_field_hits_get(h, out.size(), &none), TELVA_MINOR_BAD_ARGUMENT);
    telva_minor_field_hits_free(h);
    return out;
}

TEST(MinorField, FieldsNearBodiesGiveTheBruteForceSetsAndPlaces) {
    Fixture &f = fixture();
    const size_t n = f.bodies.size();
    ASSERT_GT(n, 10u);
    ASSERT_EQ(telva_minor_field_count(f.idx), n);
    // With a body rejected, the numbers in the hits might no longer match the columns of the
    // brute-force tables, so the test stops here.
    ASSERT_EQ(telva_minor_field_reject_count(f.idx), 0u);
    // Fields 0.7 degrees off some bodies' places, at dates spread over the window.
    std::vector<telva_minor_field_exposure> x;
    std::vector<std::vector<double>> ra, dec, dis;
    for (size_t k = 0; k < n; k += 3) {
        // k / n stays below 1, so the dates run from t0 + 0.1 to just short of t0 + 2.9, inside
        // the window. With 30 bodies, k = 15 gives t0 + 1.5.
        const double tt = f.t0 + 0.1 + 2.8 * static_cast<double>(k) / static_cast<double>(n);
        std::vector<double> r(n), d(n), s(n);
        std::vector<short> st(n);
        ASSERT_EQ(telva_bodies_places(f.ctx, TELVA_PLACE_TOPO_ASTROMETRIC, tt, nullptr, kDeltaT, &kSite, n,
                                      f.records.data(), r.data(), d.data(), s.data(), st.data(), 4), 0);
        // The shift is in declination alone, so the body lies exactly 0.7 degrees from the centre.
        // Near the north pole it goes south: 89.5 + 0.7 would be 90.2, which is no declination.
        const double off = d[k] > 80 ? -0.7 : 0.7;
        // Zero length makes the exposure an instant, so the places at tt are the ones to compare
        // with.
        x.push_back({tt, r[k], d[k] + off, 2.0, 0.0});
        ra.push_back(r);
        dec.push_back(d);
        dis.push_back(s);
    }
    std::vector<int> statuses;
    const auto hits = query(x, 4, statuses);
    for (size_t e = 0; e < x.size(); ++e) {
        EXPECT_EQ(statuses[e], 0) << e;
        std::set<size_t> want, got;
        for (size_t i = 0; i < n; ++i)
            if (separation(ra[e][i], dec[e][i], x[e].ra, x[e].dec) <= x[e].radius) want.insert(i);
        for (const auto &h : hits) {
            if (h.exposure != e) continue;
            got.insert(h.body);
            // Degrees to milliarcseconds.
            const double err = separation(h.ra, h.dec, ra[e][h.body], dec[e][h.body]) * 3600e3;
            EXPECT_LT(err, 1.0) << "exposure " << e << " body " << h.body << ": " << err << " mas";
            // A relative bound: at 2.5 AU it allows 2.5e-9 AU, about 370 m.
            EXPECT_NEAR(h.distance, dis[e][h.body], 1e-9 * dis[e][h.body]);
            EXPECT_LE(h.closest, x[e].radius);
        }
        EXPECT_EQ(got, want) << "exposure " << e;
        // Two empty sets would compare equal and prove nothing. Each field has radius 2 and is 0.7
        // degrees off its own body, so it must hold at least that one.
        EXPECT_FALSE(want.empty()) << "exposure " << e;
    }
    // One thread: the same hits, to the bit.
    const auto single = query(x, 1, statuses);
    // The sizes must agree before the loop reads both vectors by one index. Hits are compared
    // position by position, so their order must match too.
    ASSERT_EQ(single.size(), hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(std::memcmp(&single[i], &hits[i], sizeof hits[i]), 0) << i;
}

TEST(MinorField, ExposuresThatCannotBeAnsweredAndCallsThatCannotBeMade) {
    Fixture &f = fixture();
    const double mid = 0.5 * (f.t0 + f.t1);
    // Each bad row has one thing wrong and the last has none, which shows that refused neighbours
    // do not spoil a good exposure. In the second row the date is inside the window, 0.001 day
    // after t0, and it is the length that carries the exposure outside.
    const std::vector<telva_minor_field_exposure> x = {
        {f.t1 + 1.0, 1.0, 0.0, 1.0, 0.0},    // after the window
        {f.t0 + 0.001, 1.0, 0.0, 1.0, 600.0},  // its start before the window
        {mid, 1.0, 0.0, 0.0, 0.0},           // no radius
        {mid, 1.0, 95.0, 1.0, 0.0},          // no such declination
        {mid, NAN, 0.0, 1.0, 0.0},
        {mid, 1.0, 0.0, 1.0, -1.0},          // a negative length
        {mid, 1.0, 0.0, 1.0, 0.0},           // good
    };
    std::vector<int> statuses;
    query(x, 2, statuses);
    const std::vector<int> want = {TELVA_MINOR_FIELD_OUTSIDE, TELVA_MINOR_FIELD_OUTSIDE, TELVA_MINOR_BAD_ARGUMENT,
                                   TELVA_MINOR_BAD_ARGUMENT, TELVA_MINOR_BAD_ARGUMENT, TELVA_MINOR_BAD_ARGUMENT, 0};
    EXPECT_EQ(statuses, want);
    int st = 0;
    EXPECT_EQ(telva_minor_in_field(nullptr, f.idx, 1, x.data(), nullptr, 0, NAN, 0, nullptr, &st), nullptr);
    EXPECT_EQ(st, TELVA_MINOR_BAD_ARGUMENT);
    EXPECT_EQ(telva_minor_in_field(f.ctx, f.idx, 1, x.data(), nullptr, 0, NAN, -1, nullptr, &st), nullptr);
    // The window's ends are swapped, so it would end before it starts.
    EXPECT_EQ(telva_minor_field_build_bodies(f.ctx, f.bodies.data(), f.bodies.size(), f.t1, f.t0, nullptr, 1, &st),
              nullptr);
    EXPECT_EQ(st, TELVA_MINOR_BAD_ARGUMENT);
    const telva_minor_field_options tiny = {1e-4, 0.0};
    EXPECT_EQ(telva_minor_field_build_bodies(f.ctx, f.bodies.data(), 1, f.t0, f.t1, &tiny, 1, &st), nullptr);
    EXPECT_EQ(st, TELVA_MINOR_BAD_ARGUMENT);
    // Parts of another window do not merge.
    telva_minor_field_index *other = telva_minor_field_build_bodies(f.ctx, f.bodies.data(), 2, f.t0, f.t1 + 1, nullptr,
                                                                    1, &st);
    // The second part must be a valid index by itself, or the refused merge would say nothing
    // about the windows.
    ASSERT_NE(other, nullptr);
    const telva_minor_field_index *parts[2] = {f.idx, other};
    EXPECT_EQ(telva_minor_field_merge(parts, 2, 1, &st), nullptr);
    EXPECT_EQ(st, TELVA_MINOR_BAD_ARGUMENT);
    telva_minor_field_free(other);
    // A body of the index answers states as the body it was made from, within a metre.
    telva_minor_body *b = telva_minor_field_body(f.idx, 0);
    ASSERT_NE(b, nullptr);
    double p[3], v[3], q[3], w[3];
    ASSERT_EQ(telva_minor_state(b, mid, p, v), 0);
    ASSERT_EQ(telva_minor_state(f.bodies[0], mid, q, w), 0);
    // The difference is in AU; one metre is about 6.7e-12 AU.
    EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) * 1.495978707e11, 1.0);
    // A body taken from the index answers only around its window, and 30 days past the end is too
    // far.
    EXPECT_EQ(telva_minor_state(b, f.t1 + 30, p, v), TELVA_MINOR_OUT_OF_RANGE);
    // The handle from telva_minor_field_body belongs to the caller and is freed apart from the
    // index.
    telva_minor_free(b);
    EXPECT_EQ(telva_minor_field_body(f.idx, telva_minor_field_count(f.idx)), nullptr);
}

}  // namespace

namespace {

// Corners beyond the arrays' capacity are counted but not stored, so n tells of too many while
// nothing is written past the end.
telva_minor_field_polygon polygon(std::initializer_list<std::pair<double, double>> corners) {
    telva_minor_field_polygon g{};
    for (const auto &c : corners) {
        if (g.n < TELVA_MINOR_FIELD_CORNERS) {
            g.ra[g.n] = c.first;
            g.dec[g.n] = c.second;
        }
        ++g.n;
    }
    return g;
}

}  // namespace

TEST(MinorField, PolygonFieldsHoldTheirBodiesAndBadPolygonsAreRefused) {
    Fixture &f = fixture();
    const double mid = 0.5 * (f.t0 + f.t1);
    const size_t n = f.bodies.size();
    std::vector<double> r(n), d(n), s(n);
    std::vector<short> st(n);
    ASSERT_EQ(telva_bodies_places(f.ctx, TELVA_PLACE_TOPO_ASTROMETRIC, mid, nullptr, kDeltaT, &kSite, n,
                                  f.records.data(), r.data(), d.data(), s.data(), st.data(), 4), 0);
    // A square of 0.2 degrees round body 0 (clockwise), and the same to one side of it.
    const double w = 0.1 / 15 / std::cos(d[0] * kPi / 180);
    // About -19.47 degrees: with the pole, three points at this declination 8 h apart are the
    // corners of a regular tetrahedron, so the last polygon of the table surrounds the whole
    // sphere.
    const double tetra = -std::asin(1.0 / 3) * 180 / kPi;
    telva_minor_field_polygon many{};
    many.n = TELVA_MINOR_FIELD_CORNERS + 1;
    // The two good polygons come first, as the status check below counts on e < 2. They run in
    // opposite senses, so both directions must be accepted. w is 0.1 degree on the sky in hours of
    // right ascension: at declination 60 it is 0.1 / 15 / 0.5 = 0.0133 h. The second square starts
    // at w, which leaves body 0 outside by 0.1 degree.
    const std::vector<std::pair<const char *, telva_minor_field_polygon>> table = {
        {"round body 0", polygon({{r[0] - w, d[0] - 0.1}, {r[0] - w, d[0] + 0.1}, {r[0] + w, d[0] + 0.1}, {r[0] + w, d[0] - 0.1}})},
        {"beside body 0", polygon({{r[0] + w, d[0] - 0.1}, {r[0] + 3 * w, d[0] - 0.1}, {r[0] + 3 * w, d[0] + 0.1}, {r[0] + w, d[0] + 0.1}})},
        {"two corners", polygon({{1.0, 0.0}, {1.1, 0.0}})},
        {"too many corners", many},
        {"not finite", polygon({{1.0, 0.0}, {NAN, 0.0}, {1.0, 1.0}})},
        {"off the sphere", polygon({{1.0, 0.0}, {1.1, 0.0}, {1.0, 90.5}})},
        {"two together", polygon({{1.0, 0.0}, {1.1, 0.0}, {1.1, 0.0}, {1.0, 1.0}})},
        {"on one great circle", polygon({{1.0, 0.0}, {1.1, 0.0}, {1.2, 0.0}})},
        {"not convex", polygon({{1.0, 0.0}, {1.2, 0.0}, {1.1, 0.5}, {1.2, 1.0}, {1.0, 1.0}})},
        {"crossing itself", polygon({{1.0, 0.0}, {1.2, 1.0}, {1.2, 0.0}, {1.0, 1.0}})},
        {"round the sphere", polygon({{0.0, 90.0}, {0.0, tetra}, {8.0, tetra}, {16.0, tetra}})},
    };
    // Centre and radius stay zero, since the polygon gives the field; a zero radius is refused
    // only in the circular query.
    std::vector<telva_minor_field_exposure> x(table.size(), telva_minor_field_exposure{mid, 0.0, 0.0, 0.0, 0.0});
    std::vector<telva_minor_field_polygon> g;
    for (const auto &t : table) g.push_back(t.second);
    std::vector<int> statuses(x.size(), -1);
    int status = -1;
    telva_minor_field_hits *h = telva_minor_in_field_polygons(f.ctx, f.idx, x.size(), x.data(), g.data(), &kSite,
                                                              kDeltaT, NAN, 2, statuses.data(), &status);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(status, 0);
    for (size_t e = 0; e < table.size(); ++e)
        EXPECT_EQ(statuses[e], e < 2 ? 0 : TELVA_MINOR_BAD_ARGUMENT) << table[e].first;
    std::set<size_t> round, beside;
    for (size_t i = 0; i < telva_minor_field_hits_count(h); ++i) {
        telva_minor_field_hit hit;
        ASSERT_EQ(telva_minor_field_hits_get(h, i, &hit), 0);
        (hit.exposure == 0 ? round : beside).insert(hit.body);
        // The line above puts every exposure but 0 into beside, so a hit from a refused polygon
        // has to be caught here.
        EXPECT_LT(hit.exposure, 2u);
    }
    telva_minor_field_hits_free(h);
    // Other bodies may happen to lie in either square, so only body 0 is checked.
    EXPECT_EQ(round.count(0), 1u);
    EXPECT_EQ(beside.count(0), 0u);
}
