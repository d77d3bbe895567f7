/* telva_ephem.h: the loader's status of a file that is no ephemeris, told by its first bytes. */
#include <stdio.h>

#include "telva.h"
#include "telva_ephem.h"
#include "telva_messages.h"
#include "telva_r.h"

static void quiet(const char *text, void *user) {
    (void)text;
    (void)user;
}

int main(void) {
    const char *path = "not-an-ephemeris.bsp";
    FILE *f = fopen(path, "wb");
    telva_context *ctx;
    int status;
    if (!f) return 1;
    fputs("DAF/SPK ", f); /* an SPK kernel's first bytes, and nothing after them */
    fclose(f);
    telva_set_message_handler(quiet, NULL);
    ctx = telva_context_new(path);
    telva_set_message_handler(NULL, NULL);
    status = telva_context_ephemeris_status(ctx);
    printf("%s: status %d (%s)\n", path, status,
           status == TELVA_EPH_LOAD_DAF_SHORT ? "TELVA_EPH_LOAD_DAF_SHORT" : "another");
    telva_context_free(ctx);
    remove(path);
    return status == TELVA_EPH_LOAD_DAF_SHORT ? 0 : 1;
}
