/* Asks an installed telvac for the Moon's place through the default ephemeris search, and
 * prints the data folders it searches.  Exit status 0 when the place is computed. */
#include <stdio.h>

#include <telva.h>
#include <telva_data.h>

int main(void) {
    char folder[4096];
    for (int i = 0; telva_data_folder(i, folder, sizeof folder) == 0; ++i) printf("folder %s\n", folder);
    body earth, moon;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 11, "Moon", &moon);
    double ra = 0.0, dec = 0.0, dis = 0.0;
    const short status = app_planet(2451545.0, &moon, &earth, &ra, &dec, &dis);
    printf("app_planet status %d, ra %.6f h, dec %.6f deg\n", status, ra, dec);
    return status == 0 && dis > 0.002 && dis < 0.003 ? 0 : 1;
}
