/* telva_civil.h: a UTC time to TT and TT - UT1, and the Sun's rising and setting. */
#include <stdio.h>

#include "telva.h"
#include "telva_civil.h"

/* Turns a UTC day given as ISO text into two Julian dates, which bound the search for the Sun's
   events at Paris, and turns each event found back into text. */
int main(void) {
    body sun;
    site_info paris = {48.8566, 2.3522, 35.0, 10.0, 1010.0};
    telva_event events[8];
    double start, end, tt, deltat;
    int count = 0, i;
    short always = 0;
    char text[64];
    if (utc_from_iso("2025-03-01T00:00:00Z", &start) != 0 || utc_from_iso("2025-03-02T00:00:00Z", &end) != 0)
        return 1;
    utc_to_tt(start, &tt);
    delta_t(start, &deltat, NULL, NULL);
    printf("TT %.6f  TT - UT1 %.2f s\n", tt, deltat);
    set_body(0, 10, "Sun", &sun);
    if (rise_transit_set(&sun, NULL, &paris, start, end, TELVA_EV_RISE_SET | TELVA_EV_TRANSIT, events, 8,
                         &count, &always) != 0)
        return 1;
    for (i = 0; i < count; ++i) {
        utc_iso_text(events[i].jd_utc, 0, text, sizeof text);
        printf("%s %s\n", event_name(events[i].kind), text);
    }
    /* A rising, a transit and a setting make the three events expected of this day; another count
       gives a failing exit status. */
    return count == 3 ? 0 : 1;
}
