/*
 * telva_messages.h - where the telvac library's messages go.
 *
 * The library prints a few fixed texts when something goes wrong that has no status to
 * report it by, for example "\n Unable to open ephemeris file: NAME.\n" when an ephemeris
 * file cannot be opened.  By default each text is written to the C standard output, exactly
 * as printf would write it.  A program that writes data to standard output, or that wants
 * the texts in its own log, installs a handler instead.
 */
#ifndef TELVA_MESSAGES_H
#define TELVA_MESSAGES_H

#include "telva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one complete message: text is NUL-terminated, valid only during the call, and
 * carries its own line breaks (most begin with "\n"); user is the pointer given with the
 * handler. */
typedef void (*telva_message_handler)(const char *text, void *user);

/* Sends every later message of the library to handler, with user passed back on each call.
 *   handler  the receiver; NULL returns to the default, the C standard output
 *   user     any pointer, handed to handler unchanged (may be NULL)
 * To silence the library, install a handler that does nothing.  The handler may be called
 * on any thread that calls into the library, and must not call back into it.  Setting a
 * handler while another thread is inside the library is safe; a message already under way
 * may still go to the previous handler. */
TELVA_API void telva_set_message_handler(telva_message_handler handler, void *user);

#ifdef __cplusplus
}
#endif

#endif /* TELVA_MESSAGES_H */
