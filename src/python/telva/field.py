"""Which known bodies are in a field: a field index of minor bodies over a window of dates,
and the bodies inside exposures answered from it offline.

    >>> index = telva.FieldIndex.build("MPCORB.DAT.gz", 2459800.5, 2459830.5)   # all cores
    >>> index.save("month.fidx")
    >>> index = telva.FieldIndex.load("month.fidx")
    >>> hits = telva.in_field(2459815.5, 3.2, 18.5, 1.0, site, index=index, deltat=69.2)

The index keeps every body's heliocentric place over the window (and a day beyond each end,
for light time) as Chebyshev series fitted to the body's own states (integrated with the
planets' pull, or read from an SPK kernel) within 0.75 m, and for each time slice (a day by
default) a cone that holds every direction the body can be seen in from anywhere on the Earth
during the slice, with a grid of the sky (cells of 2 degrees by default) over the cones.  A
query takes the cells the field reaches, the cones listed there, and for each body whose cone
meets the field its places from the library's place chain (the body a minor body whose orbit
is the index's): the same path telva.body_places takes.  A field may be a convex polygon
(telva.in_field(t, polygon=[(ra, dec), ...], index=index)): its bounding circle's cells and
cones, and the polygon's own test on the places.

As a command:

    python3 -m telva.field EXPOSURES OUTPUT --elements FILE --start TDB [--days N]
                           [--save-index PATH] [--site LAT,LON,HEIGHT] [--deltat SECONDS] ...
    python3 -m telva.field EXPOSURES OUTPUT --index PATH [--site ...] ...

builds the index from an element file (or loads a saved one) and answers a CSV of exposures,
one line per body found (see --help, and the text of telva/_field_cli.py).
"""

from ._field import FieldIndex, FieldIndexError, in_field, read_element_set

__all__ = ["FieldIndex", "FieldIndexError", "in_field", "read_element_set"]

if __name__ == "__main__":
    from ._field_cli import main

    main()
