"""The arrays of a call as columns of one length, and the statuses of their elements: the
broadcasting, masks and errors= rules every place function of the package shares.
"""

import errno

import numpy as np

from ._args import KINDS, column_outside, masked
from ._ephem import EphemerisError, EphemerisRangeError


def _numeric(name, value):
    """value as a float64 array, and its mask (None unless a masked array has one)."""
    value, mask = masked(value)
    a = np.asarray(value)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be numeric (a number or an array of them), not {a.dtype}")
    return a.astype(np.float64, copy=False), mask


class _Batch:
    """The arrays of a call as float64 columns of one length: a broadcast scalar stays one
    element.  Masked elements of masked arrays are left out; ``expand`` puts the results of
    the others back at their places, with the masked ones masked (their data NaN)."""

    def __init__(self, named):
        arrays, masks = {}, []
        for k, v in named.items():
            arrays[k], m = _numeric(k, v)
            if m is not None:
                masks.append(m)
        try:
            shape = np.broadcast_shapes(*(a.shape for a in arrays.values()), *(m.shape for m in masks))
        except ValueError:
            shapes = ", ".join(f"{k} {a.shape}" for k, a in arrays.items())
            raise ValueError(f"arrays of these shapes cannot be broadcast together: {shapes}") from None
        self.shape = shape
        self.size = int(np.prod(shape, dtype=np.int64))
        self.keep = None  # flat indices of the elements computed, when some are masked
        if masks:
            masked = np.zeros(shape, dtype=bool)
            for m in masks:
                masked |= m
            self.masked = masked.reshape(-1)
            self.keep = np.flatnonzero(~self.masked)
        columns = {}
        for k, a in arrays.items():
            if self.keep is not None:
                columns[k] = np.broadcast_to(a, shape).reshape(-1)[self.keep]
            elif a.size == 1:
                columns[k] = a.reshape(1)  # read as one value for every element
            elif a.shape == shape:
                columns[k] = a.reshape(-1)  # a view unless the array is not contiguous
            else:
                columns[k] = np.broadcast_to(a, shape).reshape(-1)
        self.columns = columns
        self.n = self.size if self.keep is None else int(self.keep.size)

    def element(self, i):
        """The caller's flat index of computed element i."""
        return int(i if self.keep is None else self.keep[i])

    def value(self, name, i):
        c = self.columns[name]
        return float(c[0] if c.size == 1 else c[i])

    def expand(self, *outputs):
        if self.keep is None:
            if self.shape == ():
                return tuple(a[0] for a in outputs)
            return tuple(a.reshape(self.shape) for a in outputs)
        result = []
        for a in outputs:
            full = np.full(self.size, np.nan)
            full[self.keep] = a
            m = np.ma.masked_array(full.reshape(self.shape), mask=self.masked.reshape(self.shape))
            result.append(m[()] if self.shape == () else m)
        return tuple(result)


def _settle(batch, status, chain, eph, errors, outputs):
    """Raises for failed elements (their statuses), or with errors="nan" sets the elements
    whose dates lie outside the ephemeris, or whose star columns lie outside their ranges, to
    NaN."""
    failed = np.flatnonzero(status)
    if failed.size == 0:
        return
    codes = status[failed]
    file_failed = np.isin(codes, chain.file_failures)
    if file_failed.any():
        i = batch.element(failed[np.argmax(file_failed)])
        raise EphemerisError(errno.EIO, f"the ephemeris could not be read for element {i}", eph.path)
    if chain.bad_column is not None and (codes == chain.bad_column).any():
        bad = failed[codes == chain.bad_column]
        if errors == "raise":
            first = int(bad[0])
            more = f" (and {bad.size - 1} more)" if bad.size > 1 else ""
            raise ValueError(f"star element {batch.element(first)}{more}: "
                             f"{column_outside(batch.value('ra', first), batch.value('dec', first))}; "
                             "errors='nan' gives NaN for such elements")
        for out in outputs:
            out[bad] = np.nan
        keep = codes != chain.bad_column
        failed, codes = failed[keep], codes[keep]
        if failed.size == 0:
            return
    outside = codes == chain.out_of_range
    if not outside.all():
        k = int(np.argmin(outside))
        raise ValueError(f"element {batch.element(failed[k])} failed with the library's "
                         f"{chain.name} status {int(codes[k])}")
    if errors == "raise":
        first = int(failed[0])
        more = f" (and {failed.size - 1} more)" if failed.size > 1 else ""
        raise EphemerisRangeError(
            f"TT {batch.value('tt', first)!r} of element {batch.element(first)}{more} lies "
            f"outside the ephemeris span, TDB {eph.start} to {eph.end} ({eph.path}); "
            "errors='nan' gives NaN for such elements")
    for out in outputs:
        out[failed] = np.nan


def _site_columns(code, named, deltat):
    if code in (KINDS["topocentric"], KINDS["local"], KINDS["topo_intermediate"], KINDS["topo_astrometric"]):
        named["deltat"] = deltat
