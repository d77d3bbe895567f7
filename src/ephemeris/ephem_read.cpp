// Chebyshev evaluation of the held data record, and the exported reader functions on the
// calling thread's default context.
#include "ephemeris/ephem_read.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/constants.hpp"
#include "common/messages.hpp"
#include "context/context.hpp"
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

// Chebyshev polynomial values and their derivatives with respect to tc, degrees 0 .. n-1.
struct Polynomials {
    std::array<double, kWorkDoubles> cp;
    std::array<double, kWorkDoubles> up;
};

inline void make_polynomials(double tc, int n, Polynomials &p) {
    p.cp[0] = 1.0;
    p.cp[1] = tc;
    p.cp[2] = 2.0 * tc * tc - 1.0;
    p.up[0] = 0.0;
    p.up[1] = 1.0;
    p.up[2] = 4.0 * tc;
    for (int k = 3; k < n; ++k) {
        p.cp[k] = 2.0 * tc * p.cp[k - 1] - p.cp[k - 2];
        p.up[k] = 2.0 * tc * p.up[k - 1] + 2.0 * p.cp[k - 1] - p.up[k - 2];
    }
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

// The values of item target (k components) at time on the default context, when its file
// can serve the date; nothing is written otherwise.
void interpolate_values(double time, int target, int k, double *out) {
    Context &ctx = default_context();
    const Ephemeris *e = ephemeris_held(ctx);
    if (!out || require_record(e, ctx.reader.held, time) != Access::ok) return;
    if (e->item(target).n < 1) return;  // an item the file's layout does not have
    double v[3];
    evaluate_values(ctx.reader.held, e->item(target), k, time, v);
    if (!all_finite(v, k)) return;
    for (int i = 0; i < k; ++i) out[i] = v[i];
}

}  // namespace

bool loaded() { return ephemeris_held(default_context()) != nullptr; }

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

HeldSpan held_record() {
    const Context &ctx = default_context();
    return {ctx.reader.held.t_beg, ctx.reader.held.t_end, ctx.reader.held.reads};
}

FileSpan file_span() {
    const Ephemeris *e = ephemeris_held(default_context());
    if (!e) return {0.0, 0.0};
    return {e->first_date(), e->last_date()};
}

void reset_reader_for_tests() { reset_process_ephemeris_for_tests(); }

}  // namespace telva::ephem

using telva::ephem::Access;

extern "C" {

int Initialize_Ephemeris_64(const char *fileName) {
    telva::Context &ctx = telva::default_context();
    return telva::load_default_ephemeris(ctx, fileName);
}

int Initialize_Ephemeris(const char *fileName) { return Initialize_Ephemeris_64(fileName); }

void Read_Coefficients(double Time) {
    telva::Context &ctx = telva::default_context();
    const telva::ephem::Ephemeris *e = telva::ephemeris_held(ctx);
    if (e) e->read_covering(ctx.reader.held, Time);
}

void Interpolate_State(double Time, int Target, stateType *Planet) {
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    telva::Context &ctx = telva::default_context();
    const telva::ephem::Ephemeris *e = telva::ephemeris_held(ctx);
    if (!Planet || telva::ephem::require_record(e, ctx.reader.held, Time) != Access::ok) return;
    stateType s;
    telva::ephem::state_from_held(*e, ctx.reader.held, Time, Target, s);
    if (!telva::ephem::all_finite(s.Position, 3) || !telva::ephem::all_finite(s.Velocity, 3)) return;
    *Planet = s;
}

void Interpolate_Position(double Time, int Target, double *Position) {
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    telva::ephem::interpolate_values(Time, Target, 3, Position);
}

void Interpolate_Nutation(double Time, int Target, double *Nutation) {
    if (Target != telva::ephem::kNutationItem) {
        telva::message("\n This function only computes nutations.\n");
        return;
    }
    telva::ephem::interpolate_values(Time, Target, 2, Nutation);
}

void Interpolate_Libration(double Time, int Target, double *Libration) {
    if (Target != telva::ephem::kLibrationItem) {
        telva::message("\n This function only computes librations.\n");
        return;
    }
    telva::ephem::interpolate_values(Time, Target, 3, Libration);
}

}  // extern "C"
