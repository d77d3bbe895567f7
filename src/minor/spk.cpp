// Minor bodies written as an SPK kernel (telva_minor_write_spk): each body's states, from
// its kept or newly integrated orbit, handed to the kernel writer of the ephemeris source
// (ephemeris/spk_write.hpp).
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/spk_write.hpp"
#include "minor/body.hpp"
#include "minor/perturbers.hpp"
#include "minor/registry.hpp"
#include "telva_minor.h"

namespace telva::minor {
namespace {

// Turns a list of body handles into one kernel: each body becomes a source with a target id, a
// centre and a callback through which the kernel writer asks for states. Before writing starts,
// each body is evaluated once at the first date, which settles the ephemeris and the length of the
// AU its callback will use. The callbacks hold plain pointers into a vector of sources that lives
// until the writer returns. Failures come back as a status, with a sentence in the caller's buffer
// if there is one.
constexpr long kNumberedBase = 2000000;
constexpr long kOtherBase = 90000001;
// The largest number whose id still fits a signed 32-bit integer, since ids are later narrowed to
// int: 2145483647 + 2000000 = 2147483647.
constexpr long kLargestNumber = 2147483647L - kNumberedBase;

void say(char *why, std::size_t size, const std::string &text) {
    if (!why || size == 0) return;
    // One byte is kept for the terminator, so longer text is cut: a buffer of 256 takes at most
    // 255 characters.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(why, text.data(), n);
    why[n] = '\0';
}

std::string name_of(const telva_minor_body *b) {
    const char *name = b->body->elements().name;
    return *name ? name : "(no name)";
}

// The state of one body about the kernel's centre, km and km/s.
struct Source {
    // Borrowed from the caller's list, so the handle must stay alive until the kernel is written.
    telva_minor_body *b = nullptr;
    // Null for a heliocentric kernel; its presence alone makes status_at add the Sun.
    std::unique_ptr<Perturbers> sun;  // barycentric kernels: the Sun of the body's file
    double km_per_au = kKmPerAuDe405;
    // Takes s as TDB seconds from kT0. A nonzero status returns early with pos and vel untouched.
    int status_at(double s, double pos[3], double vel[3]) const {
        const double tdb = kT0 + s / kSecondsPerDay;
        double p[3], v[3];
        if (const int st = telva_minor_state(b, tdb, p, v)) return st;
        if (sun) {
            State sv;
            if (const int st = sun->sun(tdb, sv)) return st;
            for (int k = 0; k < 3; ++k) {
                p[k] += sv.r[k];
                v[k] += sv.v[k];
            }
        }
        // The Julian date holds the time to 4e-5 s (a third of a metre of Ceres's motion):
        // the state is carried along its velocity from the date taken to the time asked.
        const double late = (s - (tdb - kT0) * kSecondsPerDay) / kSecondsPerDay;  // days
        // Only the position is carried; over so short a time the change of the velocity is
        // neglected.
        for (int k = 0; k < 3; ++k) {
            p[k] += v[k] * late;
            pos[k] = p[k] * km_per_au;
            vel[k] = v[k] * km_per_au / kSecondsPerDay;
        }
        return 0;
    }
};

}  // namespace
}  // namespace telva::minor

using namespace telva::minor;
using telva::kSecondsPerDay;
using telva::kT0;

extern "C" {

// A numbered asteroid keeps the same id wherever it stands, while comets and bodies without a
// usable number are named by their place in the list: number 1 gives 2000001, a comet at index 3
// gives 90000004. A null handle gives 0.
long telva_minor_spk_id(const telva_minor_body *b, size_t index) {
    if (!b || !b->body) return 0;
    const telva_minor_elements &el = b->body->elements();
    if (!el.is_comet && el.number > 0 && el.number <= kLargestNumber) return kNumberedBase + el.number;
    return kOtherBase + static_cast<long>(index);
}

int telva_minor_write_spk(const char *path, telva_minor_body *const *bodies, size_t n,
                          double t0_tdb, double t1_tdb, int centre, char *why, size_t why_size) {
    say(why, why_size, "");
    // Tested before the pointers, so an empty list with a null pointer is reported as having no
    // bodies.
    if (n == 0) {
        say(why, why_size, "no bodies to write");
        return TELVA_MINOR_BAD_ARGUMENT;
    }
    if (!path || !*path || !bodies) {
        say(why, why_size, "a null or empty path, or a null body list");
        return TELVA_MINOR_BAD_ARGUMENT;
    }
    if (!(std::isfinite(t0_tdb) && std::isfinite(t1_tdb)) || !(t0_tdb < t1_tdb)) {
        say(why, why_size, "the span must be finite dates with t0 before t1 (TDB " + std::to_string(t0_tdb) +
                               " .. " + std::to_string(t1_tdb) + ")");
        return TELVA_MINOR_BAD_ARGUMENT;
    }
    if (centre != TELVA_MINOR_SPK_SUN && centre != TELVA_MINOR_SPK_BARYCENTRE) {
        say(why, why_size, "the centre must be 10 (the Sun) or 0 (the barycentre), not " + std::to_string(centre));
        return TELVA_MINOR_BAD_ARGUMENT;
    }
    try {
        // Sized once and never grown: the callbacks keep addresses of these elements, which a
        // reallocation would leave dangling.
        std::vector<Source> sources(n);
        std::vector<telva::ephem::SpkSource> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            telva_minor_body *b = bodies[i];
            if (!b || !b->body) {
                say(why, why_size, "body " + std::to_string(i) + " is null");
                return TELVA_MINOR_BAD_ARGUMENT;
            }
            const long id = telva_minor_spk_id(b, i);
            // The same numbered body listed twice is refused here, but an unnumbered one listed
            // twice passes, as its ids differ by place.
            for (std::size_t j = 0; j < i; ++j) {
                if (out[j].target == id) {
                    say(why, why_size, name_of(b) + ": its id " + std::to_string(id) + " is also that of " +
                                           name_of(bodies[j]) + " (two bodies of one number)");
                    return TELVA_MINOR_BAD_ARGUMENT;
                }
            }
            // The first date asked starts the integration and settles the body's file.
            double p[3], v[3];
            if (const int st = telva_minor_state(b, t0_tdb, p, v)) {
                std::vector<char> text(256);
                telva_minor_explain(b, t0_tdb, st, text.data(), text.size());
                say(why, why_size, text.data());
                return st;
            }
            Source &s = sources[i];
            s.b = b;
            std::shared_ptr<const telva::ephem::Ephemeris> eph = b->body->ephemeris();
            // A heliocentric kernel can do without an ephemeris and keeps the default AU; a
            // barycentric one needs the Sun, so it falls back on the default context's file.
            if (!eph && centre == TELVA_MINOR_SPK_BARYCENTRE) {
                telva::Context &ctx = telva::default_context();
                if (!telva::ephem::file_for_request(ctx.reader)) {
                    say(why, why_size, name_of(b) + ": " + telva_minor_status_text(TELVA_MINOR_NO_EPHEMERIS) +
                                           " for the Sun's barycentric state");
                    return TELVA_MINOR_NO_EPHEMERIS;
                }
                eph = ctx.reader.file;
            }
            if (eph) s.km_per_au = eph->km_per_au();
            if (centre == TELVA_MINOR_SPK_BARYCENTRE) s.sun = std::make_unique<Perturbers>(eph);
            out[i].target = static_cast<int>(id);
            out[i].centre = centre;
            out[i].name = b->body->elements().name;
            const Source *src = &s;
            out[i].state = [src](double sec, double pos[3], double vel[3]) { return src->status_at(sec, pos, vel); };
        }

        // Seconds from kT0, the same origin status_at uses to get back to a Julian date.
        const double s0 = (t0_tdb - kT0) * kSecondsPerDay;
        const double s1 = (t1_tdb - kT0) * kSecondsPerDay;
        telva::ephem::SpkWriteReport report;
        const int st = telva::ephem::write_spk(path, "telvac minor bodies", out, s0, s1, report);
        if (st == 0) return TELVA_MINOR_OK;
        if (st == telva::ephem::kSpkFileFailed) {
            say(why, why_size, report.problem.message);
            if (report.problem.status == telva::files::Status::out_of_memory) return TELVA_MINOR_NO_MEMORY;
            // System errors are returned negated, which gives -EIO when the report holds no error
            // number.
            return report.problem.error > 0 ? -report.problem.error : -EIO;
        }
        // The sources were filled in the order of bodies, so the report's index serves for both
        // lists.
        telva_minor_body *b = bodies[report.source];
        if (st == telva::ephem::kSpkFitFailed) {
            say(why, why_size, name_of(b) + ": its orbit could not be fitted within 10 cm in records of 10 minutes");
            return TELVA_MINOR_INTEGRATION;
        }
        const double tdb = kT0 + report.s / kSecondsPerDay;
        std::vector<char> text(256);
        telva_minor_explain(b, tdb, st, text.data(), text.size());
        say(why, why_size, text.data());
        return st;
    } catch (const std::bad_alloc &) {
        say(why, why_size, telva_minor_status_text(TELVA_MINOR_NO_MEMORY));
        return TELVA_MINOR_NO_MEMORY;
    }
}

}  // extern "C"
