/* telva_data.h: the folders where the library looks for its bundled data, in order. */
#include <stdio.h>

#include "telva_data.h"

int main(void) {
    char folder[4096];
    int i;
    for (i = 0; telva_data_folder(i, folder, sizeof folder) == 0; ++i) printf("%d: %s\n", i, folder);
    return i > 0 ? 0 : 1;
}
