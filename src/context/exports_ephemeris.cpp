// The exported ephemeris functions (the reader's Initialize_Ephemeris, Read_Coefficients and
// Interpolate_*, and jpleph, solarsystem, ephemeris with their _r forms): each is the
// ephemeris code's function on a context's reader, the unsuffixed ones on the calling
// thread's default context's.  Also the test hooks on the default context's reader.
#include "common/messages.hpp"
#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva.h"
#include "telva_r.h"

namespace telva::ephem {

// default_context() compares the process versions first, so the answer reflects the shared file as
// of this call, not as of the thread's last request.
bool loaded() { return ephemeris_held(default_context()) != nullptr; }

HeldSpan held_record() {
    const Context &ctx = default_context();
    // Copied out by value with no lock, since the context belongs to the calling thread; later
    // reads by this thread do not alter the returned span.
    return {ctx.reader.held.t_beg, ctx.reader.held.t_end, ctx.reader.held.reads};
}

FileSpan file_span() {
    const Ephemeris *e = ephemeris_held(default_context());
    if (!e) return {0.0, 0.0};
    return {e->first_date(), e->last_date()};
}

// Resets the process-wide name and shared file as well as this thread's reader, exactly as
// reset_ephemeris_for_tests does, so it reaches further than one context.
void reset_reader_for_tests() { reset_process_ephemeris_for_tests(); }

void reset_ephemeris_for_tests() { reset_process_ephemeris_for_tests(); }

}  // namespace telva::ephem

extern "C" {

int Initialize_Ephemeris_64(const char *fileName) {
    telva::Context &ctx = telva::default_context();
    return telva::load_default_ephemeris(ctx, fileName);
}

int Initialize_Ephemeris(const char *fileName) { return Initialize_Ephemeris_64(fileName); }

void Read_Coefficients(double Time) {
    telva::Context &ctx = telva::default_context();
    const telva::ephem::Ephemeris *e = telva::ephemeris_held(ctx);
    // Brings the record covering Time into the context's held record, where the thread's later
    // interpolations look first. With no ephemeris, or one whose de() is null, it returns silently
    // and the held record stays as it was.
    if (e && e->de()) e->de()->read_covering(ctx.reader.held, Time);
}

void Interpolate_State(double Time, int Target, stateType *Planet) {
    // Targets 0 to 10 pass; 11, for example, gives the message and returns before the context is
    // touched, leaving the output unwritten.
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    telva::ephem::interpolate_state(telva::default_context().reader, Time, Target, Planet);
}

void Interpolate_Position(double Time, int Target, double *Position) {
    if (Target < 0 || Target > 10) {
        telva::message("\n This function does not compute nutations or librations.\n");
        return;
    }
    // The 3 is the number of values requested, so Position needs room for three doubles; no
    // velocity is asked for here.
    telva::ephem::interpolate_values(telva::default_context().reader, Time, Target, 3, Position);
}

void Interpolate_Nutation(double Time, int Target, double *Nutation) {
    if (Target != telva::ephem::kNutationItem) {
        telva::message("\n This function only computes nutations.\n");
        return;
    }
    // Two values are requested for nutation, against three for a position or a libration, so a
    // two-element array is enough.
    telva::ephem::interpolate_values(telva::default_context().reader, Time, Target, 2, Nutation);
}

void Interpolate_Libration(double Time, int Target, double *Libration) {
    if (Target != telva::ephem::kLibrationItem) {
        telva::message("\n This function only computes librations.\n");
        return;
    }
    telva::ephem::interpolate_values(telva::default_context().reader, Time, Target, 3, Libration);
}

int jpleph_r(telva_context *ctx, double jdt, int targ, int cent, double *pos, double *vel) {
    return telva::ephem::jpleph_in(ctx->reader, jdt, targ, cent, pos, vel);
}

int jpleph(double jdt, int targ, int cent, double *pos, double *vel) {
    return telva::ephem::jpleph_in(telva::default_context().reader, jdt, targ, cent, pos, vel);
}

short solarsystem_r(telva_context *ctx, double tjd, short body, short origin, double *pos,
                    double *vel) {
    return telva::ephem::solarsystem_in(ctx->reader, tjd, body, origin, pos, vel);
}

short solarsystem(double tjd, short body, short origin, double *pos, double *vel) {
    return telva::ephem::solarsystem_in(telva::default_context().reader, tjd, body, origin, pos, vel);
}

short ephemeris_r(telva_context *ctx, double tjd, const body *cel_obj, short origin,
                  double *pos, double *vel) {
    // The cast folds both bounds into one comparison: -1 becomes 65535 and is refused along with 2
    // and above. This test comes first, so a bad origin is reported even when cel_obj is null as
    // well.
    if (static_cast<unsigned short>(origin) > 1) return TELVA_EPHEMERIS_BAD_ORIGIN;
    // Must precede the call below, which binds *cel_obj to a reference and so cannot detect a null
    // pointer itself.
    if (!cel_obj) return TELVA_EPHEMERIS_BAD_TYPE;
    return telva::ephem::ephemeris_in(ctx->reader, tjd, *cel_obj, origin, pos, vel);
}

short ephemeris(double tjd, const body *cel_obj, short origin, double *pos, double *vel) {
    // Goes through ephemeris_r so that both forms share its argument checks and their order.
    return ephemeris_r(&telva::default_context(), tjd, cel_obj, origin, pos, vel);
}

}  // extern "C"
