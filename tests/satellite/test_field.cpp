// Satellites crossing a field (telva_satellites_in_field) against brute force: every
// satellite's separation from the field's centre sampled every 10 ms over the window on the
// chain's exact frames of each instant, for fields set on the tracks of fast near-Earth
// satellites (small fields, chords off the centre and grazing ones), a Molniya and a
// geostationary satellite (inside the whole window), from a site and from the Earth's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "satellite/field.hpp"
#include "satellite/geometry.hpp"
#include "satellite/sky.hpp"
#include "telva_model.h"
#include "telva_r.h"
#include "telva_satellite.h"

using namespace telva::satellite;

namespace {

struct ContextFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using ContextPtr = std::unique_ptr<telva_context, ContextFree>;

const char *kIss[2] = {"1 25544U 98067A   26364.50000000  .00016717  00000-0  10270-3 0  9005",
                       "2 25544  51.6400 208.9163 0006317  69.9862 290.2136 15.49560532 12345"};
const char *kMolniya[2] = {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                           "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"};
const char *kGeo[2] = {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"};

telva_satellite *make(const char *const lines[2], double epoch_jd, double mean_anomaly_shift, double node_shift) {
    telva_satellite_elements el{};
    EXPECT_EQ(telva_tle_parse(lines[0], lines[1], 0, &el, nullptr, 0), 0);
    el.epoch_jd = epoch_jd;
    el.mean_anomaly = std::fmod(el.mean_anomaly + mean_anomaly_shift, 360.0);
    el.node = std::fmod(el.node + node_shift, 360.0);
    return telva_satellite_new(&el, TELVA_SGP4_WGS72, TELVA_SGP4_IMPROVED, nullptr);
}

struct Interval {
    double entry, exit;  // seconds from the window's start
};

}  // namespace

TEST(SatellitesInField, EveryCrossingThatBruteForceSees) {
    constexpr double kT0 = 2461404.5, kF0 = 0.25;  // 2026 December 31, 6h UTC
    constexpr double kSpan = 600.0, kFine = 0.01;
    std::vector<telva_satellite *> sats;
    for (int k = 0; k < 10; ++k) sats.push_back(make(kIss, kT0 - 1.0, 11.0 * k, 3.0 * k));
    sats.push_back(make(kMolniya, kT0 - 2.0, 0.0, 0.0));
    sats.push_back(make(kGeo, kT0 - 3.0, 0.0, 0.0));
    const size_t n = sats.size();
    std::vector<const Satellite *> inner;
    const site_info site{31.9, -111.6, 2100.0, 10.0, 1010.0};

    for (int model : {TELVA_MODEL_IAU1976, TELVA_MODEL_IAU2006}) {
        ContextPtr ctx(telva_context_new_without_ephemeris());
        ASSERT_EQ(telva_context_set_model(ctx.get(), model), 0);
        for (const site_info *where : {&site, static_cast<const site_info *>(nullptr)}) {
            // The brute force: each satellite's place every 10 ms on the exact frames.
            const size_t m = static_cast<size_t>(kSpan / kFine) + 1;
            std::vector<telva_satellite_sky_instant> when(m);
            for (size_t j = 0; j < m; ++j) {
                const double f = kF0 + static_cast<double>(j) * kFine / 86400.0;
                when[j] = {kT0, f, kT0, f + 0.1 / 86400.0, kT0, f + 69.184 / 86400.0, 0.1, 0.3};
            }
            std::vector<std::vector<double>> ra(n, std::vector<double>(m)), dec = ra, dist = ra;
            std::vector<int> st(m);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(telva_satellite_radec(ctx.get(), sats[i], where, TELVA_ELLIPSOID_WGS84, m, when.data(), 0, 0,
                                                ra[i].data(), dec[i].data(), dist[i].data(), st.data()),
                          0);
            // Fields on the tracks: a near-Earth satellite at a few instants with the centre
            // moved off its track by 0, 0.6 and 0.97 of the radius (a grazing chord), and
            // the Molniya's and the geostationary satellite's places at mid-window.
            struct Field {
                double ra, dec, radius;
            };
            std::vector<Field> fields;
            for (int k = 0; k < 10; ++k) {
                const size_t j = static_cast<size_t>(500 + 5431 * k) % m;
                const double offset[] = {0.0, 0.6, 0.97};
                const double r = k % 2 ? 0.1 : 0.5;
                fields.push_back({ra[k][j], dec[k][j] + offset[k % 3] * r, r});
            }
            fields.push_back({ra[10][m / 2], dec[10][m / 2], 0.3});
            fields.push_back({ra[11][m / 2], dec[11][m / 2], 0.2});

            size_t total = 0;
            for (const Field &fd : fields) {
                telva_field_options o{};
                o.ra = fd.ra;
                o.dec = fd.dec;
                o.radius = fd.radius;
                o.ut1_minus_utc = 0.1;
                o.tt_minus_utc = 69.184;
                o.xp = 0.1;
                o.yp = 0.3;
                o.tolerance_s = 1e-3;
                int status = -9;
                telva_field_crossings *got =
                    telva_satellites_in_field(ctx.get(), n, sats.data(), where, kT0, kF0, kT0, kF0 + kSpan / 86400.0, &o, 0, &status);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(status, 0);
                const double c_ra = fd.ra * 15.0 * M_PI / 180.0, c_dec = fd.dec * M_PI / 180.0;
                for (size_t i = 0; i < n; ++i) {
                    std::vector<Interval> brute;
                    bool in = false;
                    for (size_t j = 0; j < m; ++j) {
                        const double a = ra[i][j] * 15.0 * M_PI / 180.0, d = dec[i][j] * M_PI / 180.0;
                        const double cs = std::sin(d) * std::sin(c_dec) + std::cos(d) * std::cos(c_dec) * std::cos(a - c_ra);
                        const bool now = std::acos(std::min(1.0, cs)) <= fd.radius * M_PI / 180.0;
                        if (now && !in) brute.push_back({static_cast<double>(j) * kFine, kSpan});
                        if (!now && in) brute.back().exit = static_cast<double>(j) * kFine;
                        in = now;
                    }
                    std::vector<Interval> found;
                    for (size_t k = 0; k < telva_field_crossings_count(got); ++k) {
                        telva_field_crossing c{};
                        ASSERT_EQ(telva_field_crossings_get(got, k, &c), 0);
                        if (c.satellite != i) continue;
                        found.push_back({((c.entry_utc_high - kT0) + (c.entry_utc_low - kF0)) * 86400.0,
                                         ((c.exit_utc_high - kT0) + (c.exit_utc_low - kF0)) * 86400.0});
                        // The track runs from entry to exit inside the field.
                        std::vector<telva_field_point> track(c.track_count);
                        ASSERT_EQ(telva_field_crossings_track(got, k, track.data(), track.size()), c.track_count);
                        ASSERT_GE(c.track_count, 2u);
                        EXPECT_EQ(track.front().utc_low, c.entry_utc_low);
                        EXPECT_EQ(track.back().utc_low, c.exit_utc_low);
                        for (const auto &p : track) EXPECT_LE(p.separation, fd.radius + 1e-4);
                        EXPECT_LE(c.closest, fd.radius);
                    }
                    // Brute force sees a crossing where it samples one: the first sample in and
                    // the first out lie within 10 ms (and the tolerance) after entry and exit.
                    size_t matched = 0;
                    for (const Interval &b : brute) {
                        if (b.exit - b.entry < 3 * kFine) continue;  // a chord within the step
                        bool hit = false;
                        for (const Interval &f : found) {
                            if (f.entry <= b.entry + 1e-3 && f.entry > b.entry - kFine - 2e-3 &&
                                (b.exit == kSpan ? f.exit == kSpan : (f.exit <= b.exit + 1e-3 && f.exit > b.exit - kFine - 2e-3)))
                                hit = true;
                        }
                        EXPECT_TRUE(hit) << "model " << model << " satellite " << i << " field " << fd.ra << ","
                                         << fd.dec << " r " << fd.radius << ": brute force " << b.entry << " - " << b.exit;
                        matched += hit;
                    }
                    // And nothing that brute force does not see (beyond chords within its step).
                    for (const Interval &f : found) {
                        if (f.exit - f.entry < 3 * kFine) continue;
                        bool seen = false;
                        for (const Interval &b : brute) seen |= b.entry < f.exit && b.exit > f.entry;
                        EXPECT_TRUE(seen) << "satellite " << i << ": found " << f.entry << " - " << f.exit;
                    }
                    total += matched;
                }
                telva_field_crossings_free(got);
            }
            // Each field holds the satellite it was set on (and the fast ones cross in well
            // under a second: 2 degrees a second or more near the zenith, less far from it).
            EXPECT_GE(total, fields.size());
        }
    }
    int status = 0;
    telva_field_options bad{};
    bad.radius = 0.0;
    ContextPtr ctx(telva_context_new_without_ephemeris());
    EXPECT_EQ(telva_satellites_in_field(ctx.get(), n, sats.data(), &site, kT0, kF0, kT0, kF0 + 0.001, &bad, 0, &status),
              nullptr);
    EXPECT_EQ(status, TELVA_SATELLITE_BAD_ARGUMENT);
    bad.radius = 1.0;
    EXPECT_EQ(telva_satellites_in_field(ctx.get(), n, sats.data(), &site, kT0, kF0 + 0.001, kT0, kF0, &bad, 0, &status),
              nullptr);
    bad.tolerance_s = NAN;
    EXPECT_EQ(telva_satellites_in_field(ctx.get(), n, sats.data(), &site, kT0, kF0, kT0, kF0 + 0.001, &bad, 0, &status),
              nullptr);
    for (auto *s : sats) telva_satellite_free(s);
}
