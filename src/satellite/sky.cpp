/*
 * Turns a satellite's orbit into right ascension, declination and distance, seen from the Earth's
 * centre or from a site. For each instant sky_frame gathers the rotations first, since both
 * site_in_teme and sky_vector need them; the difference of satellite and site is formed in TEME,
 * then turned to the true equator of date or on to the celestial frame. places_of runs this chain
 * over many instants, its workers sharing only a chunk counter.
 */
#include "satellite/sky.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "batch/workers.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "time/timescales.hpp"

namespace telva::satellite {

namespace {

// Turns a vector by angle about the pole as the frame does (x toward the angle's meridian).
Vec3 about_pole(const Vec3 &a, double angle) {
    // A positive angle lowers the right ascension: at 90 degrees (0, 1, 0) becomes (1, 0, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * a[0] + s * a[1], -s * a[0] + c * a[1], a[2]};
}

} // namespace

SkyFrame sky_frame(const telva_context &ctx, const SkyInstant &t) {
    SkyFrame f;
    // The TEME's sidereal time as teme_to_itrs takes it.
    f.gmst = sidereal_hours(t.ut1_high, t.ut1_low, 0.0) * 15.0 * kDeg2Rad;
    const PlaceChain::TrueOfDate d = ctx.chain->true_of_date(ctx, t.tt_high, t.tt_low, t.ut1_high, t.ut1_low);
    f.from_celestial = d.from_celestial;
    // Greenwich lies at gmst in TEME and at gast in the frame of date, so turning by the
    // difference moves one origin onto the other.
    f.teme_to_date = f.gmst - d.gast;
    f.xp = t.xp / kRad2Sec;
    f.yp = t.yp / kRad2Sec;
    return f;
}

Vec3 site_in_teme(const SkyFrame &f, const Vec3 &a) {
    // The transpose of teme_to_itrs's polar motion (first order in the offsets), then back
    // by the sidereal time.
    const Vec3 pef = {a[0] - f.xp * a[2], a[1] + f.yp * a[2], f.xp * a[0] - f.yp * a[1] + a[2]};
    return about_pole(pef, -f.gmst);
}

int sky_vector(const Satellite &s, const SkyInstant &t, const SkyFrame &f, const Vec3 *from_teme, bool of_date,
               Vec3 &out, State *teme_out) {
    State teme;
    const int st = s.teme(t.utc_high, t.utc_low, teme);
    // A decayed orbit still has a state; on other errors out and teme_out stay untouched.
    if (st != kSgp4Ok && st != kSgp4Decayed) return st;
    if (teme_out) *teme_out = teme;
    Vec3 d = teme.r;
    if (from_teme) d = {d[0] - (*from_teme)[0], d[1] - (*from_teme)[1], d[2] - (*from_teme)[2]};
    const Vec3 date = about_pole(d, f.teme_to_date);
    if (of_date) {
        out = date;
    } else {
        // The transpose inverts the rotation, leading from date back to celestial.
        rotate_transposed(f.from_celestial, date.data(), out.data());
    }
    return st;
}

RaDec ra_dec(const Vec3 &v) {
    const double xy = std::hypot(v[0], v[1]);
    double ra = std::atan2(v[1], v[0]) * kRad2Deg / 15.0;
    if (ra < 0.0) ra += 24.0;
    // A tiny negative angle plus 24 can round to exactly 24.0, which must become 0.
    if (ra >= 24.0) ra -= 24.0;
    return {ra, std::atan2(v[2], xy) * kRad2Deg, std::sqrt(xy * xy + v[2] * v[2])};
}

} // namespace telva::satellite

namespace telva::satellite {

void places_of(const telva_context &ctx, const Satellite &s, const Vec3 *site_itrs,
               const std::vector<SkyInstant> &instants, bool of_date, int threads, std::vector<RaDec> &out,
               std::vector<int> &statuses) {
    const std::size_t m = instants.size();
    // Instants whose propagation fails keep these NaNs.
    out.assign(m, RaDec{NAN, NAN, NAN});
    statuses.assign(m, kSgp4Ok);
    if (m == 0) return;
    constexpr std::size_t kPerChunk = 64;
    // Rounds up: 130 instants make 3 chunks, the last holding 2.
    const std::size_t chunks = (m + kPerChunk - 1) / kPerChunk;
    // The frames dominate: some 30 us an instant for the IAU 2006/2000A nutation, 3 for IAU 1980.
    const double work_ns = static_cast<double>(m) * (ctx.chain->model() == 0 ? 4000.0 : 30000.0);
    batch::WorkerShare share(threads, chunks, work_ns);
    std::atomic<std::size_t> next{0};
    auto work = [&](int) {
        for (;;) {
            // Relaxed order suffices, as the counter only hands out distinct chunks and each
            // result has its own element.
            const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            const std::size_t end = std::min(m, (c + 1) * kPerChunk);
            for (std::size_t j = c * kPerChunk; j < end; ++j) {
                const SkyFrame f = sky_frame(ctx, instants[j]);
                Vec3 from{}, v{};
                if (site_itrs) from = site_in_teme(f, *site_itrs);
                const int st = sky_vector(s, instants[j], f, site_itrs ? &from : nullptr, of_date, v);
                statuses[j] = st;
                if (st == kSgp4Ok || st == kSgp4Decayed) out[j] = ra_dec(v);
            }
        }
    };
    batch::run_workers(share.count(), work);
}

} // namespace telva::satellite
