// Chebyshev evaluation of the held data record.
#include "ephemeris/ephem_read.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/constants.hpp"
#include "ephemeris/chebyshev.hpp"
#include "ephemeris/ephemeris.hpp"

namespace telva::ephem {
namespace {

// The granule (0-based) of a record divided into g granules that holds time, and the
// normalised time in it.
struct Granule {
    int index;
    double tc;  // normalised time, -1 .. +1
};

// time_low: the low part of a date of two parts (0 for one); it moves the normalised time,
// not the choice of granule.
inline Granule select_granule(const HeldRecord &r, int g, double time, double time_low = 0.0) {
    if (g == 1) return {0, 2.0 * ((time - r.t_beg) + time_low) / r.t_span - 1.0};
    const double t_sub = r.t_span / g;
    // Strict comparison: a date on an inner boundary belongs to the earlier granule.
    for (int j = g; j >= 1; --j) {
        const double t_break = (j - 1) * t_sub + r.t_beg;
        if (time > t_break) return {j - 1, 2.0 * ((time - t_break) + time_low) / t_sub - 1.0};
    }
    return {0, 2.0 * ((time - r.t_beg) + time_low) / t_sub - 1.0};
}

inline const double *granule_coefficients(const HeldRecord &r, const Item &it, int k, int index) {
    return r.coeff.data() + (it.start - 1) + static_cast<std::ptrdiff_t>(index) * k * it.n;
}

// Position and velocity of a three-component item from its granule's coefficients; d/dt
// in seconds: the granule's half-length in days is t_span / (2 G).
inline void sum_state(const HeldRecord &r, const Item &it, const double *a, const Polynomials &p,
                      stateType &out) {
    chebyshev_state(a, it.n, p, static_cast<double>(it.g), r.t_span * kSecondsPerDay, out.Position,
                    out.Velocity);
}

void evaluate_state(const HeldRecord &r, const Item &it, double time, double time_low, stateType &out) {
    const Granule gr = select_granule(r, it.g, time, time_low);
    Polynomials p;
    make_polynomials(gr.tc, it.n, p);
    sum_state(r, it, granule_coefficients(r, it, 3, gr.index), p, out);
}

// Values of a K-component item, ascending sums; no derivative.
void evaluate_values(const HeldRecord &r, const Item &it, int k, double time, double *out) {
    const Granule gr = select_granule(r, it.g, time);
    const int n = it.n;
    const double *coeff = granule_coefficients(r, it, k, gr.index);
    for (int i = 0; i < k; ++i) {
        out[i] = series_ascending(coeff + i * n, n, gr.tc);
    }
}

}  // namespace

void interpolate_state(Cursor &cursor, double time, int target, stateType *out) {
    const DeFile *e = cursor.file ? cursor.file->de() : nullptr;
    if (!out || require_record(e, cursor.held, time) != Access::ok) return;
    stateType s;
    state_from_held(*e, cursor.held, time, target, s);
    if (!Ephemeris::usable_state(s)) return;  // the source's one check (ephemeris.hpp)
    *out = s;
}

void interpolate_values(Cursor &cursor, double time, int target, int k, double *out) {
    const DeFile *e = cursor.file ? cursor.file->de() : nullptr;
    if (!out || require_record(e, cursor.held, time) != Access::ok) return;
    if (e->item(target).n < 1) return;  // an item the file's layout does not have
    double v[3];
    evaluate_values(cursor.held, e->item(target), k, time, v);
    if (!all_finite(v, k)) return;
    for (int i = 0; i < k; ++i) out[i] = v[i];
}

Access require_record(const DeFile *e, HeldRecord &h, double time) {
    if (!e) return Access::not_loaded;
    if (h.held && h.t_beg <= time && time <= h.t_end) return Access::ok;
    return e->read_covering(h, time);
}

void state_from_held(const DeFile &e, const HeldRecord &h, double time, int item,
                     stateType &out, double time_low) {
    evaluate_state(h, e.item(item), time, time_low, out);
}

void states_from_held(const DeFile &e, const HeldRecord &h, double time, const int *items, int n,
                      stateType *out, double time_low, unsigned velocities) {
    // One set of polynomials per granule count (DE405: 1, 2, 4 and 8), of the most terms any
    // of its items needs; a polynomial's value does not depend on how many were made.
    struct Shared {
        int g = 0;
        int terms = 0;
        bool rates = false;  // an item of this granule count wants its velocity
        Granule gr{};
        Polynomials p;
    };
    Shared shared[kAllItems];
    int kinds = 0;
    auto find = [&](int g) {
        for (int k = 0; k < kinds; ++k) {
            if (shared[k].g == g) return k;
        }
        shared[kinds].g = g;
        return kinds++;
    };
    for (int i = 0; i < n; ++i) {
        const Item &it = e.item(items[i]);
        Shared &s = shared[find(it.g)];
        if (it.n > s.terms) s.terms = it.n;
        if ((velocities >> i) & 1u) s.rates = true;
    }
    for (int k = 0; k < kinds; ++k) {
        shared[k].gr = select_granule(h, shared[k].g, time, time_low);
        if (shared[k].rates)
            make_polynomials(shared[k].gr.tc, shared[k].terms, shared[k].p);
        else
            make_values(shared[k].gr.tc, shared[k].terms, shared[k].p);
    }
    for (int i = 0; i < n; ++i) {
        const Item &it = e.item(items[i]);
        const Shared &s = shared[find(it.g)];
        const double *a = granule_coefficients(h, it, 3, s.gr.index);
        if ((velocities >> i) & 1u) {
            sum_state(h, it, a, s.p, out[i]);
        } else {
            series3(a, it.n, s.p.cp.data(), out[i].Position);
            out[i].Velocity[0] = out[i].Velocity[1] = out[i].Velocity[2] = 0.0;
        }
    }
}

bool values_from_held(const DeFile &e, const HeldRecord &h, double time, int item, double *out) {
    if (item < kNutationItem || item > kTtTdbItem || e.item(item).n < 1) return false;
    evaluate_values(h, e.item(item), components_of(item), time, out);
    return true;
}

// The bodies from the record that covers tdb: the Earth and the Moon from the Earth-Moon
// barycentre and the geocentric Moon, each body from its own item, in the order of
// operations of jpleph (kilometres; the Earth is the barycentre less the geocentric Moon
// over 1 + the Earth/Moon mass ratio).
Access DeFile::raw_states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                          stateType *out, unsigned velocities) const {
    const Access a = require_record(this, h, tdb);
    if (a != Access::ok) return a;
    constexpr double kEarthMoonDivisor = 82.30056;  // 1 + Earth/Moon mass ratio 81.30056
    // The items the bodies need, each evaluated once: the Earth and the Moon from the
    // Earth-Moon barycentre and the geocentric Moon.
    int items[kBodies + 1] = {};
    int slot[kBodies] = {};  // the item of each body (the barycentre's for the Earth and the Moon)
    int count = 0, emb = -1;
    unsigned rates = 0;  // the items whose velocities are wanted
    for (int i = 0; i < n; ++i) {
        const bool pair = bodies[i] == kEmbItem || bodies[i] == kMoonItem;
        const bool rate = (velocities >> i) & 1u;
        if (pair && emb < 0) {
            emb = count;
            items[count++] = kEmbItem;
            items[count++] = kMoonItem;
        }
        if (pair) {
            slot[i] = emb;
            if (rate) rates |= 3u << emb;
        } else {
            slot[i] = count;
            if (rate) rates |= 1u << count;
            items[count++] = bodies[i];
        }
    }
    stateType s[kBodies + 1];
    states_from_held(*this, h, tdb, items, count, s, tdb_low, rates);
    if (emb >= 0) {
        // The Earth is the barycentre less the geocentric Moon over 1 + Earth/Moon mass ratio,
        // and the Moon the Earth plus the geocentric Moon (the order of operations of jpleph).
        stateType &earth = s[emb];
        const stateType &moon = s[emb + 1];
        for (int k = 0; k < 3; ++k) {
            earth.Position[k] -= moon.Position[k] / kEarthMoonDivisor;
            earth.Velocity[k] -= moon.Velocity[k] / kEarthMoonDivisor;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (bodies[i] != kMoonItem) {
            out[i] = s[slot[i]];
            continue;
        }
        const stateType &earth = s[emb];
        const stateType &moon = s[emb + 1];
        for (int k = 0; k < 3; ++k) {
            out[i].Position[k] = moon.Position[k] + earth.Position[k];
            out[i].Velocity[k] = moon.Velocity[k] + earth.Velocity[k];
        }
    }
    // The Earth and the Moon share their series: one asked with its velocity gives the other
    // one too, which is not handed out.
    for (int i = 0; i < n; ++i)
        if (!((velocities >> i) & 1u)) out[i].Velocity[0] = out[i].Velocity[1] = out[i].Velocity[2] = 0.0;
    return Access::ok;
}

Access DeFile::tt_minus_tdb(HeldRecord &h, double tdb, double &seconds) const {
    if (!has_tt_minus_tdb()) return Access::read_failed;
    const Access a = require_record(this, h, tdb);
    if (a != Access::ok) return a;
    double v;
    if (!values_from_held(*this, h, tdb, kTtTdbItem, &v) || !std::isfinite(v)) return Access::read_failed;
    seconds = v;
    return Access::ok;
}

}  // namespace telva::ephem
