// Shared pieces of the context tests: a table of place requests that exercises every kind of
// kept value (Earth state, nutation, rotations, site vectors, observer terms, held record),
// run through the unsuffixed functions (ctx null) or through a context.
#pragma once

#include <cstring>
#include <vector>

#include "place/place_test_util.hpp"
#include "telva_r.h"

namespace context_test {

// Bodies and stars as the place tests make them.
using place_test::major_body;
using place_test::star;

// Dates across the bundled file (2000-2040), far enough apart that each needs another data
// record, and two within 1e-6 day (kept Earth state and nutation).
constexpr double kDates[] = {2451545.0,  2455197.5,       2458849.9,  2455197.5000004,
                             2462502.3,  2452000.25,      2464000.75, 2457000.125,
                             2460000.5,  2453333.3,       2461111.1,  2456789.01};
constexpr int kDateCount = sizeof kDates / sizeof kDates[0];

// The request table run from date number first on (wrapping), so that several runs at one
// moment are at different dates.  Every result and status is appended to out.
inline void run_table(telva_context *ctx, int first, std::vector<double> &out) {
    const body earth = major_body(3);
    const body bodies[] = {major_body(4), major_body(11), major_body(10), major_body(5)};
    const cat_entry stars[] = {star(2.53, 89.26, 19.877, -1.52, 0.0075, -17.4),
                               star(6.75, -16.7, -3.8, -121.0, 0.379, -7.6),
                               star(18.6, 38.8, 1.7, 28.6, 0.13, -13.5),
                               star(14.26, 19.18, -7.7, -200.0, 0.089, -5.0)};
    const site_info sites[] = {{51.48, 0.0, 46.0, 10.0, 1010.0}, {-30.17, -70.8, 2200.0, 5.0, 780.0}};
    for (int n = 0; n < kDateCount; ++n) {
        const double tjd = kDates[(first + n) % kDateCount];
        for (const cat_entry &s : stars) {
            double ra, dec;
            short st = ctx ? app_star_r(ctx, tjd, &earth, &s, &ra, &dec)
                           : app_star(tjd, &earth, &s, &ra, &dec);
            out.insert(out.end(), {double(st), ra, dec});
            st = ctx ? virtual_star_r(ctx, tjd, &earth, &s, &ra, &dec)
                     : virtual_star(tjd, &earth, &s, &ra, &dec);
            out.insert(out.end(), {double(st), ra, dec});
            st = ctx ? astro_star_r(ctx, tjd, &earth, &s, &ra, &dec)
                     : astro_star(tjd, &earth, &s, &ra, &dec);
            out.insert(out.end(), {double(st), ra, dec});
            for (const site_info &site : sites) {
                double tra, tdec;
                st = ctx ? topo_star_r(ctx, tjd, &earth, 67.5, &s, &site, &tra, &tdec)
                         : topo_star(tjd, &earth, 67.5, &s, &site, &tra, &tdec);
                out.insert(out.end(), {double(st), tra, tdec});
                st = ctx ? local_star_r(ctx, tjd, &earth, 67.5, &s, &site, &ra, &dec)
                         : local_star(tjd, &earth, 67.5, &s, &site, &ra, &dec);
                out.insert(out.end(), {double(st), ra, dec});
                double zd, az, rar, decr;
                if (ctx)
                    equ2hor_r(ctx, tjd, 67.5, 0.1, -0.2, &site, tra, tdec, 1, &zd, &az, &rar, &decr);
                else
                    equ2hor(tjd, 67.5, 0.1, -0.2, &site, tra, tdec, 1, &zd, &az, &rar, &decr);
                out.insert(out.end(), {zd, az, rar, decr});
            }
        }
        double mra, mdec;
        short st = ctx ? mean_star_r(ctx, tjd, &earth, 3.3, -44.0, &mra, &mdec)
                       : mean_star(tjd, &earth, 3.3, -44.0, &mra, &mdec);
        out.insert(out.end(), {double(st), mra, mdec});
        for (const body &b : bodies) {
            double ra, dec, dis;
            st = ctx ? app_planet_r(ctx, tjd, &b, &earth, &ra, &dec, &dis)
                     : app_planet(tjd, &b, &earth, &ra, &dec, &dis);
            out.insert(out.end(), {double(st), ra, dec, dis});
            st = ctx ? virtual_planet_r(ctx, tjd, &b, &earth, &ra, &dec, &dis)
                     : virtual_planet(tjd, &b, &earth, &ra, &dec, &dis);
            out.insert(out.end(), {double(st), ra, dec, dis});
            st = ctx ? astro_planet_r(ctx, tjd, &b, &earth, &ra, &dec, &dis)
                     : astro_planet(tjd, &b, &earth, &ra, &dec, &dis);
            out.insert(out.end(), {double(st), ra, dec, dis});
            st = ctx ? topo_planet_r(ctx, tjd, &b, &earth, 66.0, &sites[1], &ra, &dec, &dis)
                     : topo_planet(tjd, &b, &earth, 66.0, &sites[1], &ra, &dec, &dis);
            out.insert(out.end(), {double(st), ra, dec, dis});
            st = ctx ? local_planet_r(ctx, tjd, &b, &earth, 66.0, &sites[0], &ra, &dec, &dis)
                     : local_planet(tjd, &b, &earth, 66.0, &sites[0], &ra, &dec, &dis);
            out.insert(out.end(), {double(st), ra, dec, dis});
        }
        double mobl, tobl, eq, dpsi, deps;
        if (ctx)
            earthtilt_r(ctx, tjd + 0.25, &mobl, &tobl, &eq, &dpsi, &deps);
        else
            earthtilt(tjd + 0.25, &mobl, &tobl, &eq, &dpsi, &deps);
        out.insert(out.end(), {mobl, tobl, eq, dpsi, deps});
    }
}

// Index of the first value that differs bit for bit (NaN included), or -1.
inline long first_difference(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace context_test
