/* telva_messages.h: the library's messages to a handler of one's own (here counted), then
 * back to the standard output. */
#include <stdio.h>

#include "telva.h"
#include "telva_messages.h"
#include "telva_r.h"

static void count_them(const char *text, void *user) {
    (void)text;
    ++*(int *)user;
}

int main(void) {
    int messages = 0;
    telva_context *ctx;
    telva_set_message_handler(count_them, &messages);
    ctx = telva_context_new("no-such-ephemeris.bin"); /* says why it cannot load */
    telva_set_message_handler(NULL, NULL);
    printf("%d message(s), ephemeris status %d\n", messages, telva_context_ephemeris_status(ctx));
    telva_context_free(ctx);
    return messages > 0 ? 0 : 1;
}
