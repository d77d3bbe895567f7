/* telva_sky.h: the constellations of a few places (ICRS, hours and degrees). */
#include <stdio.h>

#include "telva_sky.h"

int main(void) {
    const double places[][2] = {{5.919529, 7.407064}, {6.752481, -16.716116}, {2.530303, 89.264109}};
    const char *names[] = {"Betelgeuse", "Sirius", "Polaris"};
    char abbr[4];
    int i;
    for (i = 0; i < 3; ++i) {
        if (telva_constellation(places[i][0], places[i][1], abbr) < 0) return 1;
        printf("%-10s %s\n", names[i], abbr);
    }
    return telva_constellation(0.0, 91.0, abbr) == -1 ? 0 : 1; /* no such place */
}
