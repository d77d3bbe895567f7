// One artificial satellite: its element set and the orbit model set up from it.  A pure
// function of the time once made, so one object serves every thread.
#pragma once

#include <cstddef>
#include <vector>

#include "satellite/geometry.hpp"
#include "satellite/sgp4.hpp"
#include "satellite/tle.hpp"

namespace telva::satellite {

class Satellite {
public:
    Satellite(const ElementSet &set, Gravity gravity = Gravity::wgs72, OpsMode mode = OpsMode::improved)
        : set_(set), gravity_(gravity) {
        status_ = model_.initialise(mean_elements(set), gravity, mode);
    }

    const ElementSet &elements() const { return set_; }
    const Sgp4 &model() const { return model_; }
    // The model's status at the epoch (kSgp4Ok, or the error the elements meet at once).
    int status() const { return status_; }

    // Minutes from the epoch to a UTC date given in two parts, with the precision of both.
    double minutes_since_epoch(double utc_high, double utc_low) const {
        return ((utc_high - set_.epoch_jd) + (utc_low - set_.epoch_fraction)) * 1440.0;
    }

    // The TEME state at a UTC date in two parts; the status as Sgp4::propagate's.
    // resume (may be null) as Sgp4::propagate's: the same bits, for a run of instants.
    int teme(double utc_high, double utc_low, State &out, Resonance *resume = nullptr) const {
        if (status_ != kSgp4Ok && status_ != kSgp4Decayed) return status_;
        return model_.propagate(minutes_since_epoch(utc_high, utc_low), out, resume);
    }

    // The orbital period, minutes.
    double period_minutes() const { return 2.0 * 3.14159265358979323846 / model_.mean_motion(); }

private:
    ElementSet set_;
    Gravity gravity_;
    Sgp4 model_;
    int status_ = kSgp4Ok;
};

// An instant as the satellite's frames need it: UTC (the elements' time scale) and UT1 (the
// Earth's angle), each in two parts, and the pole's offsets (arcseconds).
struct Instant {
    double utc_high = 0, utc_low = 0;
    double ut1_high = 0, ut1_low = 0;
    double xp = 0, yp = 0;
};

// Many satellites at many instants on the library's worker threads (threads 0: the batch
// policy).  states[i * instants.size() + j] is satellite i at instant j, in TEME, or in the
// terrestrial frame with earth_fixed; statuses the same way.
void states_of_many(const std::vector<const Satellite *> &satellites, const std::vector<Instant> &instants,
                    bool earth_fixed, int threads, std::vector<State> &states, std::vector<int> &statuses);

} // namespace telva::satellite
