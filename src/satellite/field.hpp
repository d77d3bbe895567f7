// Which satellites cross a field of the sky (a circle on the celestial axes of the context's
// model) seen from a site in a window of time, with the times they enter and leave it and
// their sampled tracks: the streaks of a survey's exposure.
//
// Each satellite is followed on its own (the satellites on the batch's workers).  Far from the
// field it steps as far as it cannot reach the field: over a step dt its direction turns by
// at most asin(v dt / r), with r its distance from the site at the step's start and v a bound
// on its speed relative to the site (its orbit's speed at perigee with a margin, plus the
// site's own about the Earth's axis).  Within reach, steps over which it moves at most a
// degree (a great-circle arc to far better than the field's edge over so short a time, so
// that the separation from the centre has one minimum there) are searched for the least
// separation; a crossing found is bracketed and its entry and exit refined by bisection to
// the tolerance.  A crossing shorter than the tolerance may be missed; no longer one is.
// Every step also checks the bound: a satellite that moved faster (or whose model gives it a
// greater speed) raises it and takes the step again, and one that the model moves faster
// than 20 km/s is followed no further (its elements have left the model's validity).
//
// The frames: the chain's true equator and equinox of date at nodes a minute apart over the
// window, linear between them (the nutation moves the frame by under a milliarcsecond in
// ten minutes, its curvature by far less than a microarcsecond a minute); the sidereal time
// of every instant as it is.
#pragma once

#include <cstddef>
#include <vector>

#include "satellite/sky.hpp"

namespace telva::satellite {

struct FieldQuery {
    Vec3 centre{};            // unit vector on the celestial axes
    double radius = 0;        // radians
    const Vec3 *site = nullptr;  // terrestrial position, km (null: the Earth's centre)
    double t0_high = 0, t0_low = 0;  // UTC, two parts
    double span_s = 0;               // the window's length, seconds of UTC
    double ut1_minus_utc = 0, tt_minus_utc = 0;  // seconds, constant over the window
    double xp = 0, yp = 0;                       // arcseconds
    double tolerance_s = 1e-3;
    double track_step_s = 0;  // 0: 32 points from entry to exit
};

struct TrackPoint {
    double t_s;               // seconds from the window's start
    double ra_hours, dec_degrees, separation_degrees;
};

struct Crossing {
    std::size_t satellite = 0;  // index in the list given
    double entry_s = 0, exit_s = 0;  // seconds from the window's start
    bool entry_at_start = false, exit_at_end = false;
    double closest_degrees = 0;  // least separation from the centre found
    std::vector<TrackPoint> track;
};

// Every crossing of every satellite, ordered by satellite and then by time.
std::vector<Crossing> satellites_in_field(const telva_context &ctx, const std::vector<const Satellite *> &satellites,
                                          const FieldQuery &q, int threads);

// The frames of a window (exposed for the tests): the frame at seconds from its start.
class WindowFrames {
  public:
    WindowFrames(const telva_context &ctx, const FieldQuery &q);
    SkyInstant instant(double t_s) const;
    SkyFrame frame(double t_s) const;

  private:
    const FieldQuery &q_;
    double step_s_ = 60.0;
    std::vector<SkyFrame> nodes_;
};

} // namespace telva::satellite
