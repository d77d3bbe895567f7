/* Links against an installed telvac and calls it without Python. */
#include <stdio.h>

#include <telva.h>

int main(void) {
    double jd = julian_date(2000, 1, 1, 12.0);
    double gst = 0.0;
    sidereal_time(jd, 0.0, 0.0, &gst);
    printf("%.1f %.9f %.1f\n", jd, gst, T0);
    return (jd == 2451545.0 && T0 == jd && gst > 18.69 && gst < 18.70) ? 0 : 1;
}
