// The SGP4/SDP4 orbit model of artificial Earth satellites, as revised by Vallado, Crawford,
// Hujsak and Kelso (2006), "Revisiting Spacetrack Report #3", AIAA 2006-6753: near-Earth
// orbits (periods under 225 minutes) with the drag and J2-J4 terms of SGP4, deep-space orbits
// with the lunar and solar terms and the 12- and 24-hour resonances of SDP4.
//
// A Sgp4 object is made once from mean elements (initialise) and is then a pure function of
// the time since the elements' epoch (propagate): the resonance integrator of deep-space orbits
// restarts from the epoch at every call, so the answer never depends on the calls made before
// and one object serves any number of threads at once.
#pragma once

#include <array>

namespace telva::satellite {

// The gravity constants the elements were fitted with.  WGS-72 is the standard for element
// sets of the catalogue; the other two are offered for elements fitted otherwise.
enum class Gravity { wgs72, wgs72old, wgs84 };

// 'i' (improved): the revised algorithm; 'a' (AFSPC): the sidereal time and the node's
// quadrant as the operational code computes them, for agreement with its element sets.
enum class OpsMode { improved, afspc };

// The algorithm's own error conditions (numbered as the report numbers them).
enum Sgp4Status : int {
    kSgp4Ok = 0,
    kSgp4MeanEccentricity = 1,       // mean eccentricity outside [-0.001, 1)
    kSgp4MeanMotion = 2,             // mean motion not positive
    kSgp4PerturbedEccentricity = 3,  // perturbed eccentricity outside [0, 1]
    kSgp4SemiLatusRectum = 4,        // semi-latus rectum negative
    kSgp4Decayed = 6,                // the orbit's radius below one Earth radius
};

// Where a deep-space resonance integration stood: the integrator's state at a step from the
// epoch (minutes), kept by a caller that asks one satellite for a run of instants.
struct Resonance {
    double atime = 0.0, xli = 0.0, xni = 0.0;
    bool kept = false;
};

// Mean elements as a TLE or an OMM gives them, in the model's units: angles in radians,
// mean motion in radians per minute (Kozai's), its derivatives per minute^2 and minute^3,
// B* per Earth radius.  epoch_1949 is the epoch in days since 1949 December 31 0h UT
// (the model's own time origin).
struct MeanElements {
    double epoch_1949 = 0.0;
    double bstar = 0.0;
    double ndot = 0.0;
    double nddot = 0.0;
    double ecco = 0.0;
    double argpo = 0.0;
    double inclo = 0.0;
    double mo = 0.0;
    double no_kozai = 0.0;
    double nodeo = 0.0;
};

struct State {
    std::array<double, 3> r{};  // km, TEME
    std::array<double, 3> v{};  // km/s, TEME
};

class Sgp4 {
public:
    // Sets up the model; the status is that of the model at the epoch (kSgp4Ok, or the
    // error the first propagation meets).
    int initialise(const MeanElements &el, Gravity gravity, OpsMode mode);

    // The state minutes after the epoch (before it for negative minutes).  The status is one
    // of Sgp4Status; with kSgp4Decayed the state is still given, as the report does.
    int propagate(double minutes, State &out) const { return propagate(minutes, out, nullptr); }
    // The same, the same bits, with the resonance integration of a deep-space orbit resumed
    // from where resume says it stood on the way from the epoch to these minutes (else from
    // the epoch), and resume then left where it stands at these minutes.  The integration
    // takes fixed steps from the epoch, so each step's state is one function of the elements
    // whatever call reached it: a run of instants away from the epoch steps each stretch once.
    int propagate(double minutes, State &out, Resonance *resume) const;

    bool deep_space() const { return method_deep_; }
    // The mean motion (radians per minute, un-Kozai'd) and the semi-major axis (Earth radii).
    double mean_motion() const { return no_unkozai_; }
    double radius_km() const { return radius_; }
    double gravity_mu() const { return mu_; }

private:
    struct DeepSpace;
    void deep_space_secular(double t, double &em, double &argpm, double &inclm, double &mm,
                            double &nodem, double &nm, Resonance *resume) const;
    void deep_space_periodic(double t, bool init, double &ep, double &inclp, double &nodep,
                             double &argpp, double &mp) const;

    // Gravity.
    double radius_ = 0, xke_ = 0, j2_ = 0, j3oj2_ = 0, j4_ = 0, mu_ = 0, vkmpersec_ = 0;
    OpsMode mode_ = OpsMode::improved;

    // Elements and their secular rates.
    double bstar_ = 0, ecco_ = 0, argpo_ = 0, inclo_ = 0, mo_ = 0, nodeo_ = 0;
    double sinio_ = 0, cosio_ = 0;  // of inclo_, as propagate computes them near the Earth
    double no_unkozai_ = 0;
    double ao_ = 0;  // (xke / n)^(2/3) at the epoch, Earth radii
    bool method_deep_ = false;
    bool isimp_ = false;
    double aycof_ = 0, con41_ = 0, cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0;
    double delmo_ = 0, eta_ = 0, argpdot_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0;
    double t4cof_ = 0, t5cof_ = 0, x1mth2_ = 0, x7thm1_ = 0, mdot_ = 0, nodedot_ = 0;
    double xlcof_ = 0, xmcof_ = 0, nodecf_ = 0, gsto_ = 0;

    // Deep-space terms.
    int irez_ = 0;
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0;
    double d5220_ = 0, d5232_ = 0, d5421_ = 0, d5433_ = 0;
    double dedt_ = 0, del1_ = 0, del2_ = 0, del3_ = 0, didt_ = 0, dmdt_ = 0, dnodt_ = 0, domdt_ = 0;
    double e3_ = 0, ee2_ = 0, peo_ = 0, pgho_ = 0, pho_ = 0, pinco_ = 0, plo_ = 0;
    double se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0, sh3_ = 0;
    double si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0;
    double xfact_ = 0, xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0;
    double xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0, xlamo_ = 0, zmol_ = 0, zmos_ = 0;
};

} // namespace telva::satellite
