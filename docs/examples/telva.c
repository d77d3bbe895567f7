/* telva.h: the apparent place of a catalog star and of the Sun, and the star's altitude. */
#include <stdio.h>

#include "telva.h"

int main(void) {
    body earth, sun;
    cat_entry polaris;
    site_info site = {52.38, 9.72, 60.0, 12.0, 1005.0}; /* lat, lon, m, deg C, mbar */
    double tjd = julian_date(2024, 3, 20, 12.0), deltat = 69.2;
    double ra, dec, dis, zd, az, rar, decr;
    if (set_body(0, 3, "Earth", &earth) != 0 || set_body(0, 10, "Sun", &sun) != 0) return 1;
    make_cat_entry("FK5", "Polaris", 907, 2.5303010278, 89.2641094444, 19.8770, -1.520, 0.0070,
                   -17.0, &polaris);
    if (topo_star(tjd, &earth, deltat, &polaris, &site, &ra, &dec) != 0) return 1;
    equ2hor(tjd, deltat, 0.0, 0.0, &site, ra, dec, 1, &zd, &az, &rar, &decr);
    printf("Polaris: ra %.6f h  dec %.5f deg  altitude %.4f deg\n", ra, dec, 90.0 - zd);
    if (app_planet(tjd, &sun, &earth, &ra, &dec, &dis) != 0) return 1;
    printf("Sun: ra %.6f h  dec %.5f deg  %.6f AU\n", ra, dec, dis);
    return 0;
}
