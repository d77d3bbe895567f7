/* telva_minor.h: the bundled element set, a body from its first elements, its state and its
 * apparent place through the body record. */
#include <stdio.h>

#include "telva.h"
#include "telva_minor.h"

/* Builds one body from the first element set read and uses it twice: directly for a heliocentric
   state, and through a record that app_planet takes like that of a planet. */
int main(void) {
    char path[4096];
    telva_minor_file file;
    telva_minor_body *b;
    body earth, record;
    double pos[3], vel[3], ra, dec, dis;
    int status = 0;
    if (telva_minor_bundled_path(path, sizeof path) != 0) return 1;
    /* A file that reads well but holds no sets also ends the run, since elements[0] is used next. */
    if (telva_minor_read_file(path, TELVA_MINOR_FORMAT_AUTO, &file) != 0 || file.n == 0) return 1;
    b = telva_minor_from_elements(&file.elements[0], TELVA_MINOR_TWO_BODY, NULL, &status);
    if (!b) return 1;
    printf("%zu bodies in %s; the first, %s\n", file.n, path, file.elements[0].name);
    if (telva_minor_state(b, 2460676.5, pos, vel) != 0) return 1;
    printf("heliocentric %.6f %.6f %.6f AU\n", pos[0], pos[1], pos[2]);
    set_body(0, 3, "Earth", &earth);
    /* The order matters: the left call fills record, and app_planet reads it only if that
       succeeded. */
    if (telva_minor_body_record(b, &record) != 0 || app_planet(2460676.5, &record, &earth, &ra, &dec, &dis) != 0)
        return 1;
    printf("apparent ra %.6f h  dec %.5f deg  %.6f AU\n", ra, dec, dis);
    telva_minor_free(b);
    telva_minor_file_free(&file);
    return 0;
}
