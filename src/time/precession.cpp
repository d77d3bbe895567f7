// Precession between two epochs with the IAU 1976 angles (Lieske et al., 1977).
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/precession.hpp"

namespace telva {

Matrix3 precession_matrix(double tjd1, double tjd2) {
    const double t = (tjd1 - kT0) / kDaysPerCentury; // J2000.0 to the starting epoch
    const double t1 = (tjd2 - tjd1) / kDaysPerCentury; // the interval to precess
    const double t02 = t * t;
    const double t2 = t1 * t1;
    const double t3 = t2 * t1;

    // The three angles in arcseconds.
    const double zeta0 = (2306.2181 + 1.39656 * t - 0.000139 * t02) * t1 +
                         (0.30188 - 0.000344 * t) * t2 + 0.017998 * t3;
    const double zee = (2306.2181 + 1.39656 * t - 0.000139 * t02) * t1 +
                       (1.09468 + 0.000066 * t) * t2 + 0.018203 * t3;
    const double theta = (2004.3109 - 0.8533 * t - 0.000217 * t02) * t1 +
                         (-0.42665 - 0.000217 * t) * t2 - 0.041833 * t3;

    const double z0 = zeta0 / kRad2Sec, z = zee / kRad2Sec, th = theta / kRad2Sec;
    const double sz0 = std::sin(z0), cz0 = std::cos(z0);
    const double sz = std::sin(z), cz = std::cos(z);
    const double st = std::sin(th), ct = std::cos(th);

    // Rotation by -zeta0 about the starting pole, theta about the new y axis, -zee about
    // the final pole.  Rows are the output components.
    const double xx = cz0 * ct * cz - sz0 * sz;
    const double yx = -sz0 * ct * cz - cz0 * sz;
    const double zx = -st * cz;
    const double xy = cz0 * ct * sz + sz0 * cz;
    const double yy = -sz0 * ct * sz + cz0 * cz;
    const double zy = -st * sz;
    const double xz = cz0 * st;
    const double yz = -sz0 * st;
    const double zz = ct;
    return {xx, yx, zx, xy, yy, zy, xz, yz, zz};
}

} // namespace telva

extern "C" TELVA_API void precession(double tjd1, const double *pos, double tjd2, double *pos2) {
    telva::rotate(telva::precession_matrix(tjd1, tjd2), pos, pos2);
}
