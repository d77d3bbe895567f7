/*
 * telva_data.h - where the telvac library looks for its bundled data files.
 *
 * The bundled ephemeris, the leap-second table, the element set of bright asteroids and
 * comets and the star catalog are looked for in these folders, in order: the build tree's
 * data folder; the installed data folder found from the place of the shared object itself
 * (so an installed library finds its data wherever it was installed, whatever prefix it was
 * configured for); the installed data folder of the configured prefix.  A reader that finds
 * a file in none of them says, in its message, every place it looked.
 */
#ifndef TELVA_DATA_H
#define TELVA_DATA_H

#include <stddef.h>

#include "telva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The index-th folder of the search (0 first), zero-terminated into buf (size bytes).
 * Returns 0, or -1 past the last folder or when buf is too small. */
TELVA_API int telva_data_folder(int index, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
