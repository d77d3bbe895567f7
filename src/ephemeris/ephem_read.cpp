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

// Position and velocity of a three-component item from its granule's coefficients:
// descending sums of the polynomial values and of their derivatives.
inline void sum_state(const HeldRecord &r, const Item &it, const double *a, const Polynomials &p,
                      stateType &out) {
    const int n = it.n;
    // The three components in one pass: six independent sums, each still accumulated from
    // the highest degree down.
    const double *ax = a;
    const double *ay = a + n;
    const double *az = a + 2 * n;
    double px = 0.0, py = 0.0, pz = 0.0;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        px += ax[k] * p.cp[k];
        py += ay[k] * p.cp[k];
        pz += az[k] * p.cp[k];
        sx += ax[k] * p.up[k];
        sy += ay[k] * p.up[k];
        sz += az[k] * p.up[k];
    }
    out.Position[0] = px + ax[0] * p.cp[0];
    out.Position[1] = py + ay[0] * p.cp[0];
    out.Position[2] = pz + az[0] * p.cp[0];
    // d/dt in seconds: the granule's half-length in days is t_span / (2 G).
    const double g = static_cast<double>(it.g);
    const double vel_div = r.t_span * kSecondsPerDay;
    out.Velocity[0] = (2.0 * sx * g) / vel_div;
    out.Velocity[1] = (2.0 * sy * g) / vel_div;
    out.Velocity[2] = (2.0 * sz * g) / vel_div;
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
    const double tc = gr.tc;
    const double *coeff = granule_coefficients(r, it, k, gr.index);
    for (int i = 0; i < k; ++i) {
        const double *a = coeff + i * n;
        if (n == 1) {
            out[i] = a[0];
            continue;
        }
        double v = a[1] * tc + a[0];
        double c2 = 1.0;
        double c1 = tc;
        for (int j = 2; j < n; ++j) {
            const double c = 2.0 * tc * c1 - c2;
            v += c * a[j];
            c2 = c1;
            c1 = c;
        }
        out[i] = v;
    }
}

}  // namespace

void interpolate_state(Reader &reader, double time, int target, stateType *out) {
    const Ephemeris *e = reader.file.get();
    if (!out || require_record(e, reader.held, time) != Access::ok) return;
    stateType s;
    state_from_held(*e, reader.held, time, target, s);
    // Finite coefficients can still overflow (a damaged file): such a state is not handed out.
    if (!all_finite(s.Position, 3) || !all_finite(s.Velocity, 3)) return;
    *out = s;
}

void interpolate_values(Reader &reader, double time, int target, int k, double *out) {
    const Ephemeris *e = reader.file.get();
    if (!out || require_record(e, reader.held, time) != Access::ok) return;
    if (e->item(target).n < 1) return;  // an item the file's layout does not have
    double v[3];
    evaluate_values(reader.held, e->item(target), k, time, v);
    if (!all_finite(v, k)) return;
    for (int i = 0; i < k; ++i) out[i] = v[i];
}

Access require_record(const Ephemeris *e, HeldRecord &h, double time) {
    if (!e) return Access::not_loaded;
    if (h.held && h.t_beg <= time && time <= h.t_end) return Access::ok;
    return e->read_covering(h, time);
}

void state_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item,
                     stateType &out, double time_low) {
    evaluate_state(h, e.item(item), time, time_low, out);
}

void two_states_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item_a,
                          stateType &out_a, int item_b, stateType &out_b, double time_low) {
    const Item &a = e.item(item_a);
    const Item &b = e.item(item_b);
    if (a.g != b.g) {
        evaluate_state(h, a, time, time_low, out_a);
        evaluate_state(h, b, time, time_low, out_b);
        return;
    }
    // Same granules, same normalised time: one set of polynomials serves both items.
    const Granule gr = select_granule(h, a.g, time, time_low);
    Polynomials p;
    make_polynomials(gr.tc, a.n > b.n ? a.n : b.n, p);
    sum_state(h, a, granule_coefficients(h, a, 3, gr.index), p, out_a);
    sum_state(h, b, granule_coefficients(h, b, 3, gr.index), p, out_b);
}

bool values_from_held(const Ephemeris &e, const HeldRecord &h, double time, int item, double *out) {
    if (item < kNutationItem || item > kTtTdbItem || e.item(item).n < 1) return false;
    evaluate_values(h, e.item(item), components_of(item), time, out);
    return true;
}

}  // namespace telva::ephem
