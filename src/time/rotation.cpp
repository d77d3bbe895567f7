// Earth rotation, polar motion, the terrestrial-to-celestial chain and the observer's
// geocentric position and velocity.
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/earthtilt.hpp"
#include "time/timescales.hpp"

namespace telva {

void pnsw_in(kept::Nutation &nutation, const kept::PoleOffsets &pole, double tjd, double gast,
             double x, double y, const double *vece, double *vecs) {
    // Each stage is skipped when its input is exactly zero; NaN counts as nonzero.
    double tdb = 0.0;
    if (tjd != 0.0) tdb = tdb_of_tt(tjd); // the TT date stands in for TDB in the periodic terms

    double v1[3] = {vece[0], vece[1], vece[2]};
    if (!(x == 0.0 && y == 0.0)) wobble(x, y, vece, v1);

    double v2[3] = {v1[0], v1[1], v1[2]};
    if (gast != 0.0) spin(gast, v1, v2);

    if (tjd == 0.0) {
        vecs[0] = v2[0];
        vecs[1] = v2[1];
        vecs[2] = v2[2];
        return;
    }
    double v3[3];
    nutate_in(nutation, pole, tdb, kFN1, v2, v3);
    precession(tdb, v3, kT0, vecs);
}

} // namespace telva

using namespace telva;

extern "C" {

TELVA_API void spin(double st, const double *pos1, double *pos2) {
    const double str = st * 15.0 * kDeg2Rad;
    const double cosst = std::cos(str);
    const double sinst = std::sin(str);
    pos2[0] = pos1[0] * cosst - pos1[1] * sinst;
    pos2[1] = sinst * pos1[0] + cosst * pos1[1];
    pos2[2] = pos1[2];
}

TELVA_API void wobble(double x, double y, const double *pos1, double *pos2) {
    // First order in the pole coordinates: rows (1, 0, -x), (0, 1, y), (x, -y, 1).
    const double xpole = x / kRad2Sec;
    const double ypole = y / kRad2Sec;
    pos2[0] = -xpole * pos1[2] + pos1[0];
    pos2[1] = pos1[2] * ypole + pos1[1];
    pos2[2] = (xpole * pos1[0] - ypole * pos1[1]) + pos1[2];
}

TELVA_API void terra(const site_info *locale, double st, double *pos, double *vel) {
    const double df2 = (1.0 - kF) * (1.0 - kF);
    const double phi = locale->latitude * kDeg2Rad;
    const double sinphi = std::sin(phi);
    const double cosphi = std::cos(phi);
    const double c = 1.0 / std::sqrt(cosphi * cosphi + df2 * sinphi * sinphi);
    const double s = df2 * c;
    const double ach = kEarthRad * c + locale->height / 1000.0; // km
    const double ash = kEarthRad * s + locale->height / 1000.0; // km

    // Local sidereal angle, radians.
    const double stlocl = (st * 15.0 + locale->longitude) * kDeg2Rad;
    const double sinst = std::sin(stlocl);
    const double cosst = std::cos(stlocl);

    // km and km/s, then AU and AU/day.
    pos[0] = ach * cosphi * cosst;
    pos[1] = ach * cosphi * sinst;
    pos[2] = ash * sinphi;
    vel[0] = -kOmega * ach * cosphi * sinst;
    vel[1] = kOmega * ach * cosphi * cosst;
    vel[2] = 0.0;
    for (int j = 0; j < 3; ++j) {
        pos[j] = pos[j] / kKmAu;
        vel[j] = vel[j] / kKmAu * kSecondsPerDay;
    }
}

} // extern "C"
