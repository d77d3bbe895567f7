// Minor bodies whose orbits are read from an SPK kernel (telva_minor_from_spk): the body is
// the one minor-body handle, and its states come from the kernel's segments of its target
// instead of an integration.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/constants.hpp"
#include "common/files.hpp"
#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/spk.hpp"
#include "minor/body.hpp"
#include "minor/kepler.hpp"
#include "minor/readers.hpp"
#include "minor/registry.hpp"
#include "telva_minor.h"

namespace telva::minor {
namespace {

std::string day_words(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The segments of one target of a kernel, about the Sun or the barycentre (the Sun then
// taken away with the ephemeris given).  The kernel is immutable and every state reads
// through a record of its own, so any number of threads may ask at once and each date gets
// the same bits whatever was asked before.
class SpkOrbit final : public KernelOrbit {
public:
    ~SpkOrbit() override {
        if (fd_ >= 0) ::close(fd_);
    }

    static std::shared_ptr<const SpkOrbit> open(const char *path, long target, telva_context *ctx, int &status,
                                                State &mid_state, double &mid_date) {
        status = TELVA_MINOR_NO_EPHEMERIS;
        auto o = std::shared_ptr<SpkOrbit>(new SpkOrbit());
        files::Reader in;
        if (in.open(path) != files::Status::ok) return nullptr;
        o->fd_ = in.release();
        int st = 0;
        o->kernel_ = ephem::SpkKernel::open(o->fd_, st, false);
        if (!o->kernel_) return nullptr;
        status = TELVA_MINOR_BAD_ARGUMENT;
        if (target < INT32_MIN || target > INT32_MAX) return nullptr;
        o->target_ = static_cast<int>(target);
        int centre = -1;
        if (!o->kernel_->target_span(o->target_, o->first_, o->last_, centre)) return nullptr;
        if (centre != TELVA_MINOR_SPK_SUN && centre != TELVA_MINOR_SPK_BARYCENTRE) return nullptr;
        o->centre_ = centre;
        if (centre == TELVA_MINOR_SPK_BARYCENTRE) {
            telva::Context &c = ctx ? *ctx : default_context();
            if (!ephem::file_for_request(c.reader)) {
                status = TELVA_MINOR_NO_EPHEMERIS;
                return nullptr;
            }
            o->eph_ = c.reader.file;
            o->first_ = std::fmax(o->first_, o->eph_->first_date());
            o->last_ = std::fmin(o->last_, o->eph_->last_date());
            if (!(o->first_ < o->last_)) {
                status = TELVA_MINOR_OUT_OF_RANGE;
                return nullptr;
            }
        }
        mid_date = 0.5 * (o->first_ + o->last_);
        status = o->state(mid_date, mid_state);
        if (status) return nullptr;
        return o;
    }

    int state(double tdb, State &out) const override {
        auto h = std::make_unique<ephem::HeldRecord>();
        double p[3], v[3];
        int centre = 0;
        if (!(tdb >= first_ && tdb <= last_)) return TELVA_MINOR_OUT_OF_RANGE;
        const ephem::Access a = kernel_->target_state(*h, tdb, target_, p, v, centre);
        if (a == ephem::Access::out_of_range) return TELVA_MINOR_OUT_OF_RANGE;
        if (a != ephem::Access::ok) return TELVA_MINOR_NO_EPHEMERIS;
        // The kernel carries no AU: DE405's, as the kernel readers take (and the writer gives
        // from the bundled file).
        if (eph_) {
            auto hs = std::make_unique<ephem::HeldRecord>();
            stateType sun;
            const ephem::Access b = eph_->state(*hs, tdb, 0.0, 10, sun);
            if (b == ephem::Access::out_of_range) return TELVA_MINOR_OUT_OF_RANGE;
            if (b != ephem::Access::ok) return TELVA_MINOR_NO_EPHEMERIS;
            for (int k = 0; k < 3; ++k) {
                p[k] -= sun.Position[k];
                v[k] -= sun.Velocity[k];
            }
        }
        for (int k = 0; k < 3; ++k) {
            out.r[k] = p[k] / kKmPerAuDe405;
            out.v[k] = v[k] * kSecondsPerDay / kKmPerAuDe405;
        }
        return TELVA_MINOR_OK;
    }

    void span(double &first, double &last) const override {
        first = first_;
        last = last_;
    }

    std::string why(double tdb, int status) const override {
        if (status != TELVA_MINOR_OUT_OF_RANGE) return telva_minor_status_text(status);
        if (!std::isfinite(tdb)) return "the date is not a number";
        return "the date " + day_words(tdb) + " lies outside its kernel's span " + day_words(first_) + " .. " +
               day_words(last_);
    }

private:
    SpkOrbit() = default;
    int fd_ = -1;
    std::unique_ptr<const ephem::SpkKernel> kernel_;
    int target_ = 0;
    int centre_ = 10;
    double first_ = 0.0, last_ = 0.0;
    std::shared_ptr<const ephem::Ephemeris> eph_;  // the Sun's, for a kernel about the barycentre
};

}  // namespace

Body::Body(const telva_minor_elements &el, const State &state0, std::shared_ptr<const KernelOrbit> orbit)
    : el_(el), state0_(state0), options_(TELVA_MINOR_TWO_BODY), orbit_(std::move(orbit)) {
    forward_.t_end = backward_.t_end = 0.0;
}

}  // namespace telva::minor

using namespace telva::minor;

extern "C" {

telva_minor_body *telva_minor_from_spk(const char *path, long target, const char *name, long number, double H,
                                       double G, telva_context *ctx, int *status) {
    int st = TELVA_MINOR_BAD_ARGUMENT;
    if (!path) {
        if (status) *status = st;
        return nullptr;
    }
    try {
        State mid;
        double mid_date = 0.0;
        auto orbit = SpkOrbit::open(path, target, ctx, st, mid, mid_date);
        if (!orbit) {
            if (status) *status = st;
            return nullptr;
        }
        telva_minor_elements el{};
        const State ecl{equatorial_to_ecliptic(mid.r), equatorial_to_ecliptic(mid.v)};
        if (!state_elements(ecl, mid_date, kGmSun, el)) {
            if (status) *status = TELVA_MINOR_BAD_ARGUMENT;
            return nullptr;
        }
        copy_name(el.name, sizeof el.name, name && *name ? name : std::to_string(target));
        el.number = number;
        el.is_comet = 0;
        el.H = H;
        el.G = G;
        el.M1 = el.K1 = NAN;
        el.A1 = el.A2 = el.A3 = 0.0;
        auto *h = new telva_minor_body;
        h->body = std::make_shared<Body>(el, mid, std::move(orbit));
        if (status) *status = 0;
        return h;
    } catch (const std::bad_alloc &) {
        if (status) *status = TELVA_MINOR_NO_MEMORY;
        return nullptr;
    }
}

}  // extern "C"
