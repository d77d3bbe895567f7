/*
 * Keeps a process-wide table of satellites under numeric ids and lets an ordinary body record
 * stand for one of them. make_record stores a satellite and registers the place and event
 * functions for its body type, record_body writes the id into a record's name, and record_place
 * and record_events read it back to find the satellite. Both then derive the time scales they need
 * and hand the work to the sky and pass code. Access to the table goes through a reader-writer
 * lock.
 */
#include "satellite/body.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "context/own_places.hpp"
#include "satellite/geometry.hpp"
#include "satellite/passes.hpp"
#include "satellite/sky.hpp"
#include "telva_civil.h"
#include "telva_r.h"
#include "telva_satellite.h"

namespace telva::satellite {

namespace {

// The hex escape ends at 1b only because the s after it is no hex digit; a prefix beginning with a
// to f would be swallowed into the escape.
constexpr char kPrefix[] = "\x1bsatellite ";
constexpr double kSecondsPerDay = 86400.0;

struct Table {
    std::shared_mutex lock;
    std::unordered_map<unsigned long long, std::shared_ptr<const Satellite>> by_id;
    // Ids count up from 1 under the lock, which leaves 0 free to mean no record.
    unsigned long long next = 1;
};

Table &table() {
    static Table *t = new Table;  // never destroyed: records may be looked up at exit
    return *t;
}

// Returns 0 for another body type, another prefix, a missing number or characters after the
// number. A suffix of 2a gives 42.
unsigned long long id_of(const body &object) {
    if (object.type != TELVA_BODY_SATELLITE) return 0;
    const std::size_t n = sizeof kPrefix - 1;
    if (std::strncmp(object.name, kPrefix, n) != 0) return 0;
    char *end = nullptr;
    const unsigned long long id = std::strtoull(object.name + n, &end, 16);
    return end && *end == '\0' ? id : 0;
}

// A Julian date as its day's 0h and the fraction of the day (as the element sets' epochs),
// the fraction carrying low, what the date's one double leaves out.
void split(double jd, double &day, double &fraction, double low = 0.0) {
    // Julian dates change at noon, so a civil day begins at .5: 2451545.25 gives day 2451544.5 and
    // fraction 0.75.
    day = std::floor(jd - 0.5) + 0.5;
    fraction = (jd - day) + low;
}

// The instant of a TT date as telva.Time holds one (its two-part scales, _time.py), so that
// a record's places are those of telva.body_places on the same TT dates: UTC from the
// leap-second table, with what its one double rounds away found by converting that date
// back; UT1 = TT - (TT - UT1) as an exact sum of two doubles.
SkyInstant instant_of_tt(double tjd, double tt_minus_ut1) {
    SkyInstant t;
    double utc = 0.0, tt1 = 0.0, tt2 = 0.0;
    tt_to_utc(tjd, &utc);  // beyond the table the last offset, as the library's UTC is
    const double start = std::floor(utc - 0.5) + 0.5;
    utc_to_tt2(start, utc - start, &tt1, &tt2);
    // A double near 2.45 million days steps by about 40 microseconds, so the rounding left in utc
    // is recovered as TT minus its reconversion. Adding 0.0 turns a negative zero into a positive
    // one.
    split(utc, t.utc_high, t.utc_low, ((tjd - tt1) - tt2) + 0.0);
    const double b = -tt_minus_ut1 / kSecondsPerDay;
    // b_part is the share of b that survived the addition, from which the next line rebuilds what
    // was rounded off. The order of operations matters: simplified algebraically, the correction
    // is zero.
    const double ut1 = tjd + b, b_part = ut1 - tjd;
    split(ut1, t.ut1_high, t.ut1_low, ((tjd - (ut1 - b_part)) + (b - b_part)) + 0.0);
    split(tjd, t.tt_high, t.tt_low, 0.0);
    return t;
}

} // namespace

unsigned long long make_record(std::shared_ptr<const Satellite> s) {
    register_own_place(TELVA_BODY_SATELLITE, &record_place);
    register_own_events(TELVA_BODY_SATELLITE, &record_events);
    Table &t = table();
    std::unique_lock guard(t.lock);
    try {
        // The id is taken before the insertion that may throw, so a failure skips a number and
        // does not lead to one being given twice.
        const unsigned long long id = t.next++;
        t.by_id.emplace(id, std::move(s));
        return id;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

void drop_record(unsigned long long id) {
    if (id == 0) return;
    Table &t = table();
    std::unique_lock guard(t.lock);
    t.by_id.erase(id);
}

void record_body(unsigned long long id, body &out) {
    std::memset(&out, 0, sizeof out);
    out.type = TELVA_BODY_SATELLITE;
    out.number = 0;
    std::snprintf(out.name, sizeof out.name, "%s%llx", kPrefix, id);
}

// The shared pointer is copied under the lock, so a calculation can finish on its satellite even
// if another thread drops the record meanwhile.
std::shared_ptr<const Satellite> record_satellite(const body &object) {
    const unsigned long long id = id_of(object);
    if (id == 0) return nullptr;
    Table &t = table();
    std::shared_lock guard(t.lock);
    const auto it = t.by_id.find(id);
    return it == t.by_id.end() ? nullptr : it->second;
}

short record_place(telva_context &ctx, int kind, double tjd, const body &object, double deltat,
                   const site_info *site, double &ra, double &dec, double &dis) {
    ra = dec = dis = 0.0;
    const std::shared_ptr<const Satellite> s = record_satellite(object);
    if (!s) return TELVA_SATELLITE_NO_BODY;
    bool of_date = false, from_site = false;
    switch (kind) {
    case TELVA_PLACE_ASTROMETRIC:
    case TELVA_PLACE_VIRTUAL: break;
    case TELVA_PLACE_APPARENT: of_date = true; break;
    case TELVA_PLACE_TOPOCENTRIC: of_date = from_site = true; break;
    case TELVA_PLACE_LOCAL: from_site = true; break;
    default: return TELVA_SATELLITE_NOT_A_KIND;
    }
    if (from_site && !site) return TELVA_SATELLITE_NOT_A_KIND;
    // Non-finite input is refused for the geocentric kinds too, although they go on to replace
    // deltat with the library's value.
    if (!std::isfinite(tjd) || !std::isfinite(deltat)) return TELVA_SATELLITE_PLACE + TELVA_SGP4_MEAN_MOTION;
    double dt = deltat;
    if (!from_site) {
        double utc = 0.0, sigma = 0.0;
        short source = 0;
        tt_to_utc(tjd, &utc);
        delta_t(utc, &dt, &sigma, &source);
    }
    const SkyInstant t = instant_of_tt(tjd, dt);
    const SkyFrame f = sky_frame(ctx, t);
    Vec3 from{}, v{};
    if (from_site) from = site_in_teme(f, site_position(site->latitude, site->longitude, site->height, kWgs84));
    const int st = sky_vector(*s, t, f, from_site ? &from : nullptr, of_date, v);
    // On this path ra, dec and dis are still the zeros set at the top.
    if (st != kSgp4Ok) return static_cast<short>(TELVA_SATELLITE_PLACE + st);
    const RaDec p = ra_dec(v);
    ra = p.ra_hours;
    dec = p.dec_degrees;
    dis = p.distance / TELVA_KMAU;
    return 0;
}

short record_events(telva_context &ctx, const body &object, const site_info &site, double jd_utc_start,
                    double jd_utc_end, short options, telva_event *events, int capacity, int *count, short *always) {
    *count = 0;
    if (always) *always = TELVA_EV_RISES_AND_SETS;
    const std::shared_ptr<const Satellite> s = record_satellite(object);
    // Negating the comparison also refuses a NaN date, for which every ordering test is false; an
    // infinite date fails it or the 400-day limit.
    if (!s || (options & (TELVA_EV_TWILIGHT | TELVA_EV_WEATHER)) || !(jd_utc_end > jd_utc_start) ||
        jd_utc_end - jd_utc_start > 400.0 || !std::isfinite(site.height))
        return TELVA_CIVIL_BAD_ARGUMENT;
    try {
        // The time scales at the start, constant over the window (as the passes take them).
        double tt = 0.0, dt = 0.0, sigma = 0.0;
        short source = 0;
        // The status is kept, not acted on: it becomes the return value once the events are
        // complete.
        const short civil = utc_to_tt(jd_utc_start, &tt);
        delta_t(jd_utc_start, &dt, &sigma, &source);
        EarthRotation rot;
        rot.tt_minus_utc = (tt - jd_utc_start) * kSecondsPerDay;
        // UT1 - UTC is (TT - UTC) - (TT - UT1): 69.184 s less 69.1 s leaves 0.084 s.
        rot.ut1_minus_utc = rot.tt_minus_utc - dt;
        const Site where{site.latitude, site.longitude, site.height, kWgs84};
        double h0 = 0.0, l0 = 0.0, h1 = 0.0, l1 = 0.0;
        split(jd_utc_start, h0, l0);
        split(jd_utc_end, h1, l1);
        std::vector<Pass> passes;
        if (find_passes(*s, where, h0, l0, h1, l1, rot, PassOptions{}, &ctx, passes) != kSgp4Ok)
            return TELVA_EV_PLACE_FAILED;
        std::vector<telva_event> found;
        auto add = [&](short kind, const PassPoint &p) {
            found.push_back(telva_event{kind, p.utc_high + p.utc_low, p.altitude, p.azimuth});
        };
        // Events are appended pass by pass as rise, culmination and set. No sort follows, so their
        // time order rests on the order of passes.
        for (const Pass &p : passes) {
            if ((options & TELVA_EV_RISE_SET) && !p.rise_at_start) add(TELVA_EVENT_RISE, p.rise);
            if (options & TELVA_EV_TRANSIT) add(TELVA_EVENT_TRANSIT, p.culmination);
            if ((options & TELVA_EV_RISE_SET) && !p.set_at_end) add(TELVA_EVENT_SET, p.set);
        }
        const int n = static_cast<int>(std::min<std::size_t>(found.size(), static_cast<std::size_t>(capacity)));
        std::copy(found.begin(), found.begin() + n, events);
        *count = n;
        // Judged from the passes and not from found, so events left out by options or capacity do
        // not change the answer.
        if (always) {
            if (passes.empty())
                *always = TELVA_EV_NEVER_UP;
            else if (passes.size() == 1 && passes[0].rise_at_start && passes[0].set_at_end)
                *always = TELVA_EV_ALWAYS_UP;
        }
        if (found.size() > static_cast<std::size_t>(capacity)) return TELVA_EV_TRUNCATED;
        return civil;
    } catch (const std::bad_alloc &) {
        return TELVA_EV_NO_MEMORY;
    }
}

} // namespace telva::satellite
