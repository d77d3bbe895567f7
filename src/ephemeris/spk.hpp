// A NAIF SPK kernel read as the library's ephemeris: the Chebyshev segments of types 2
// (position; velocity from the derivative) and 3 (position and velocity), and the bodies of
// jpleph followed through their segments' centres to the solar-system barycentre.
//
// Immutable once opened: lookups read the records they need with positioned reads into the
// caller's HeldRecord (a few recent records are kept there), so contexts on any threads and
// forked children may share one.  A record is checked before it is used (its coefficients
// finite, a positive radius, the date inside it); a lookup that fails writes nothing.  Every
// record length the loader accepts (up to 302 doubles: 100 coefficients per component of a
// type 2 segment, 50 of a type 3) is evaluated in full by the one Chebyshev evaluator
// (chebyshev.hpp); the states leave through the source's one check (SpkFile, below).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ephemeris/daf.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/ephem_types.hpp"

namespace telva::ephem {

class SpkKernel {
public:
    // Reads the kernel on the open file fd (not owned).  status is 0 or a
    // TELVA_EPH_LOAD_DAF_* / TELVA_EPH_LOAD_SPK_* status; null on failure.
    // need_bodies false: a kernel without the library's bodies (minor bodies alone) is
    // taken too, its span then that of all its targets.
    static std::unique_ptr<const SpkKernel> open(int fd, int &status, bool need_bodies = true);

    // The first and the last TDB Julian date at which every body the kernel has is covered.
    double first_date() const { return first_; }
    double last_date() const { return last_; }

    // State of jpleph's item targ (0..10: 2 the Earth, 9 the Moon) about the solar-system
    // barycentre at jd (TDB Julian date), km and km/s.  Access::out_of_range outside the
    // span (or for a date that is not finite), Access::read_failed for a body the kernel
    // lacks, a date in a gap of its segments, or a record refused.
    // jd_low: an optional low part of the date (days), added to jd's seconds exactly enough
    // for a date of two parts (jd + jd_low).  velocity false: the position alone (the same
    // bits), vel 0.
    Access barycentric(HeldRecord &h, double jd, int targ, double pos[3], double vel[3],
                       double jd_low = 0.0, bool velocity = true) const;

    // State of the NAIF id naif about the centre of its own segments (km, km/s) at jd (TDB
    // Julian date); centre receives that centre.  Access::out_of_range outside the dates
    // its segments cover, Access::read_failed for a target the kernel lacks.
    Access target_state(HeldRecord &h, double jd, int naif, double pos[3], double vel[3],
                        int &centre) const;

    // The TDB Julian dates the segments of naif cover and the centre they are about; false
    // for a target the kernel lacks.
    bool target_span(int naif, double &first, double &last, int &centre) const;

    // The NAIF ids of the kernel's targets, in file order.
    std::vector<int> targets() const;

    // The same for a NAIF id (0 the barycentre itself); for tests.
    Access barycentric_naif(HeldRecord &h, double jd, int naif, double pos[3], double vel[3]) const;

private:
    struct Segment {
        DafSummary summary;
        double init = 0.0;    // first epoch of record 0, seconds
        double intlen = 0.0;  // seconds per record
        int rsize = 0;        // doubles per record
        long long count = 0;  // records
        int coefficients = 0; // per component
        int components = 3;   // 3 (type 2) or 6 (type 3)
    };
    // The usable segments of one target, all about one centre, in file order.
    struct Link {
        int target = 0;
        int centre = 0;
        std::vector<int> segments;
        double start = 0.0;  // seconds: the earliest and latest epoch the segments cover
        double end = 0.0;
    };

    static constexpr int kMaxChain = 8;  // links from a body to the barycentre at most
    // The links (indices into links_) from a body to the barycentre, in order.
    struct Chain {
        std::array<int, kMaxChain> links{};
        int length = 0;
    };

    const Link *link_of(int naif) const;
    // The chain of NAIF id naif; false when it does not reach the barycentre.
    bool chain_of(int naif, Chain &out) const;
    // The sum of the chain's states at jd.
    Access chain_state(HeldRecord &h, double jd, const Chain &c, double pos[3], double vel[3],
                       double jd_low = 0.0, bool velocity = true) const;
    // State of segment index at s + s_low seconds from J2000 (TDB) (velocity false: vel 0).
    Access segment_state(HeldRecord &h, int index, double s, double s_low, double pos[3],
                         double vel[3], bool velocity = true) const;

    DafFile daf_;
    std::vector<Segment> segments_;
    std::vector<Link> links_;
    std::array<int, 11> bodies_{};  // NAIF id per jpleph item, 0 when the kernel lacks it
    std::array<Chain, 11> chains_{};  // their chains
    double first_ = 0.0;
    double last_ = 0.0;
    int slot_stride_ = kSpkMaxRecordDoubles;  // doubles per kept record (the longest record)
    int slots_ = 6;                           // slots of the holder in use
};

// An SPK kernel as an ephemeris source: the bodies' states from the kernel's chains, the AU
// and the masses of DE405 (a kernel carries no constants), no TT-TDB.
class SpkFile final : public Ephemeris {
public:
    SpkFile() = default;  // made by Ephemeris::open
    ~SpkFile() override;
    void hold_first(HeldRecord &h) const override { h = HeldRecord{}; }  // records read as asked
    const SpkKernel *spk() const override { return kernel_.get(); }

private:
    friend class Ephemeris;
    Access raw_states(HeldRecord &h, double tdb, double tdb_low, const int *bodies, int n,
                      stateType *out, unsigned velocities) const override {
        for (int i = 0; i < n; ++i) {
            const Access a = kernel_->barycentric(h, tdb, bodies[i], out[i].Position, out[i].Velocity,
                                                  tdb_low, (velocities >> i) & 1u);
            if (a != Access::ok) return a;
        }
        return Access::ok;
    }

    int fd_ = -1;  // the file the kernel reads (owned)
    std::unique_ptr<const SpkKernel> kernel_;
};

}  // namespace telva::ephem
