"""Catalogs in the units they are published in, and the bundled bright stars by name.

telva.Catalog takes right ascension and declination in degrees (or hours), proper motions in
mas/yr (the one in right ascension times cos(dec), as Gaia and Hipparcos give it) or in the
library's own units, parallax in mas (or arcseconds) and radial velocity in km/s, at any
catalog epoch (J2016.0 for Gaia DR3), and converts them once into the library's units at
J2000.0 (hours, seconds of time per Julian century, arcseconds per Julian century, arcseconds,
km/s), carrying the positions along each star's space motion with the library's own
transform_cat.  star_places takes a Catalog in place of its six columns.

    >>> cat = telva.Catalog(ra=[279.2347], dec=[38.7837], pm_ra=[200.94], pm_dec=[286.23],
    ...                     parallax=[130.23], rv=[-13.5], epoch=2016.0)
    >>> telva.star_places(telva.Time.utc("2025-03-01T19:00Z"), cat)
"""

import math
import os

import numpy as np

from . import _telva
from . import _args
from ._args import masked, with_mask

__all__ = ["Catalog", "stars", "star"]

_DEG2RAD = math.pi / 180.0

_RA_UNITS = ("deg", "hour")
_PM_UNITS = ("mas/yr", "native")
_PARALLAX_UNITS = ("mas", "arcsec")


def _column(name, value):
    """A column as a flat float64 array and its mask (None without one)."""
    value, mask = masked(value)
    a = np.asarray(value, dtype=np.float64)
    if a.ndim > 1:
        raise ValueError(f"{name} must be a number or a one-dimensional array")
    return a.reshape(-1), None if mask is None else mask.reshape(-1)


class Catalog:
    """Catalog entries in their published units, converted once to the library's at J2000.0.

    The converted columns are the attributes ra (hours), dec (degrees), pm_ra (s/cy), pm_dec
    ("/cy), parallax ("), rv (km/s), and valid (False for the NaN rows and the masked ones).
    A masked element of any column (numpy.ma) masks its row: the row is not checked or
    converted, its columns are masked arrays masked there (data NaN), and star_places gives
    it masked places.  Each column may be an astropy Quantity or a pandas Series.

    Parameters
    ----------
    ra, dec : array_like
        Right ascension (ra_unit "deg", the default, or "hour") and declination (degrees), ICRS
        (the library's mean equator and equinox of J2000.0).
    pm_ra, pm_dec : array_like, optional
        Proper motions: pm_unit "mas/yr" (the default; pm_ra is mu_alpha* = mu_alpha cos(dec))
        or "native" (seconds of time and arcseconds per Julian century, as star_places takes
        them).
    parallax : array_like, optional
        parallax_unit "mas" (the default) or "arcsec"; a negative parallax (common for distant
        stars in Gaia) is taken as 0, no distance.
    rv : array_like, optional
        Radial velocity, km/s, positive receding.
    ra_unit : {'deg', 'hour'}, optional
        The unit of ra.
    pm_unit : {'mas/yr', 'native'}, optional
        The unit of the proper motions.
    parallax_unit : {'mas', 'arcsec'}, optional
        The unit of parallax.
    epoch : float, optional
        The catalog epoch, a Julian year (2016.0 for Gaia DR3) or a Julian date.
    names : sequence of str, optional
        Names, one per row.
    errors : {'raise', 'nan'}, optional
        "raise": a row out of range (RA outside [0, 360) degrees or [0, 24) hours, abs(dec) >
        90, a value that is not finite) raises ValueError naming it; "nan": such rows are NaN
        and give NaN places.
    """

    def __init__(self, ra, dec, pm_ra=0.0, pm_dec=0.0, parallax=0.0, rv=0.0, *, ra_unit="deg",
                 pm_unit="mas/yr", parallax_unit="mas", epoch=2000.0, names=None, errors="raise"):
        if ra_unit not in _RA_UNITS:
            raise ValueError(f"ra_unit must be one of {_RA_UNITS}, not {ra_unit!r}")
        if pm_unit not in _PM_UNITS:
            raise ValueError(f"pm_unit must be one of {_PM_UNITS}, not {pm_unit!r}")
        if parallax_unit not in _PARALLAX_UNITS:
            raise ValueError(f"parallax_unit must be one of {_PARALLAX_UNITS}, not {parallax_unit!r}")
        if errors not in ("raise", "nan"):
            raise ValueError(f"errors must be 'raise' or 'nan', not {errors!r}")
        epoch = float(epoch)
        if not math.isfinite(epoch):
            raise ValueError("epoch must be finite")
        given = [_column(k, v) for k, v in (
            ("ra", ra), ("dec", dec), ("pm_ra", pm_ra), ("pm_dec", pm_dec), ("parallax", parallax), ("rv", rv))]
        cols = np.broadcast_arrays(*(c for c, _ in given))
        ra_in, dec_in, pmra_in, pmdec_in, plx_in, rv_in = (np.array(c, dtype=np.float64) for c in cols)
        masks = [np.broadcast_to(m, ra_in.shape) for _, m in given if m is not None]
        masked_rows = np.logical_or.reduce(masks) if masks else None
        if masked_rows is not None:
            # A masked row is not looked at: harmless values stand in for its data.
            for c in (ra_in, dec_in, pmra_in, pmdec_in, plx_in, rv_in):
                c[masked_rows] = 0.0
        full_circle = 360.0 if ra_unit == "deg" else 24.0
        finite = np.isfinite(ra_in) & np.isfinite(dec_in) & np.isfinite(pmra_in) & np.isfinite(pmdec_in) \
            & np.isfinite(plx_in) & np.isfinite(rv_in)
        bad = ~finite | (ra_in < 0.0) | (ra_in >= full_circle) | (np.abs(dec_in) > 90.0)
        if bad.any() and errors == "raise":
            i = int(np.argmax(bad))
            unit = "degrees" if ra_unit == "deg" else "hours"
            raise ValueError(f"catalog row {i} is out of range: ra {ra_in[i]!r} (must be in [0, {full_circle:g}) "
                             f"{unit}), dec {dec_in[i]!r} (|dec| <= 90), all values finite")
        hours = ra_in / 15.0 if ra_unit == "deg" else ra_in
        if pm_unit == "mas/yr":
            # mu_alpha* in mas/yr -> seconds of time per century of RA: divide by cos(dec) for
            # the rate of RA itself, then 15 arcseconds to the second of time (the same
            # operations, in the same order, as telvac_now's star table).
            cosd = np.cos(dec_in * _DEG2RAD)
            with np.errstate(divide="ignore", invalid="ignore"):
                pmra = pmra_in / cosd / 15.0 / 1000.0 * 100.0
            pmra = np.where(cosd == 0.0, 0.0, pmra)
            pmdec = pmdec_in / 10.0
        else:
            pmra, pmdec = pmra_in, pmdec_in
        plx = plx_in / 1000.0 if parallax_unit == "mas" else plx_in
        plx = np.where(plx < 0.0, 0.0, plx)
        if epoch != 2000.0 and epoch != 2451545.0:
            hours, dec_out, pmra, pmdec, plx, rv_out = _telva.transform_epoch(
                hours, dec_in, pmra, pmdec, plx, rv_in, epoch, 2000.0)
        else:
            dec_out, rv_out = dec_in, rv_in
        self.ra, self.dec, self.pm_ra, self.pm_dec, self.parallax, self.rv = (
            with_mask(np.where(bad, np.nan, c), masked_rows) for c in (hours, dec_out, pmra, pmdec, plx, rv_out))
        self.valid = ~bad if masked_rows is None else ~bad & ~masked_rows
        self.epoch = epoch
        self.names = None if names is None else np.asarray(names, dtype=object).reshape(-1)
        if self.names is not None and self.names.size != self.ra.size:
            raise ValueError("names: one per row")

    def __len__(self):
        return self.ra.size

    def columns(self):
        """The columns in the library's units at J2000.0.

        Returns
        -------
        tuple of ndarray
            (ra, dec, pm_ra, pm_dec, parallax, rv).
        """
        return self.ra, self.dec, self.pm_ra, self.pm_dec, self.parallax, self.rv

    def __repr__(self):
        return f"<Catalog of {len(self)} stars at J2000.0 (from epoch {self.epoch:g})>"


def _bright_star_table():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "bright_stars.tsv")


_STARS = None


def _load_stars():
    global _STARS
    if _STARS is None:
        from . import _files

        rows = []
        text = _files.read_regular(_bright_star_table(), "the bundled star table", 1 << 20).decode("utf-8")
        for number, raw in enumerate(text.splitlines(), 1):
            if not raw.strip() or raw.startswith("#"):
                continue
            parts = raw.split("\t")
            if len(parts) < 6:
                raise ValueError(f"bright_stars.tsv line {number}: 6 columns expected")
            rows.append((parts[0],) + tuple(float(p) for p in parts[1:6]))
        names = [r[0] for r in rows]
        table = np.array([r[1:] for r in rows], dtype=np.float64)
        cat = Catalog(table[:, 0], table[:, 1], table[:, 2], table[:, 3], ra_unit="hour", names=names)
        _STARS = (names, table[:, 4], cat)
    return _STARS


def stars():
    """The bundled bright stars.

    Positions of J2000.0 from the Hipparcos Catalogue, names of the IAU Catalog of Star Names.
    Each name is accepted by star_places, events and Catalog lookups (any case).

    Returns
    -------
    dict
        name -> (ra hours, dec degrees, visual magnitude).
    """
    names, mags, cat = _load_stars()
    return {n: (float(cat.ra[i]), float(cat.dec[i]), float(mags[i])) for i, n in enumerate(names)}


def star(name):
    """The bundled star of that name as a one-row Catalog.

    Parameters
    ----------
    name : str
        Any case; spaces and hyphens ignored.

    Returns
    -------
    Catalog

    Raises
    ------
    ValueError
        No such star (the message names the known ones).
    """
    names, _, cat = _load_stars()
    key = _name_key(name)
    for i, n in enumerate(names):
        if _name_key(n) == key:
            return _row(cat, i)
    raise ValueError(f"unknown star {name!r}: one of {', '.join(names)}")


def _name_key(name):
    return "".join(ch for ch in str(name).lower() if ch.isalnum())


def _row(cat, i):
    out = Catalog.__new__(Catalog)
    for k in ("ra", "dec", "pm_ra", "pm_dec", "parallax", "rv", "valid"):
        setattr(out, k, getattr(cat, k)[i:i + 1].copy())
    out.epoch = 2000.0
    out.names = None if cat.names is None else cat.names[i:i + 1]
    out._scalar = True  # star_places of one named star gives scalars
    return out


def is_star_name(name):
    """True when name is one of the bundled stars."""
    names, _, _ = _load_stars()
    key = _name_key(name)
    return any(_name_key(n) == key for n in names)


def star_columns(ra, dec, pm_ra, pm_dec, parallax, rv):
    """The six star columns of star_places from its arguments: a Catalog, a bundled star's
    name or a sequence of names in place of ra (dec and the rest then left out), or the
    columns themselves."""
    if _star_names(ra) and dec is None:
        names = [ra] if isinstance(ra, str) else list(ra)
        rows = [star(n) for n in names]
        cat = _row_stack(rows)
        if isinstance(ra, str):
            cat = rows[0]
        ra = cat
    sky = _args.skycoord_catalog(ra)
    if sky is not None:
        ra = Catalog(**sky)
    if isinstance(ra, Catalog):
        given = [v for v in (dec, pm_ra, pm_dec, parallax, rv) if not (v is None or (np.ndim(v) == 0 and v == 0.0))]
        if given:
            raise TypeError("a Catalog (or a star's name) carries its own columns: give no dec, pm_ra, ...")
        scalar = isinstance(ra.names, np.ndarray) and len(ra) == 1 and getattr(ra, "_scalar", False)
        cols = ra.columns()
        return tuple(c[0] for c in cols) if scalar else cols
    if dec is None:
        raise TypeError("star_places needs dec with ra (or a Catalog, a SkyCoord or a star's name in place of ra)")
    # The columns' own units (astropy Quantities converted; pandas Series as their values).
    return tuple(_args.plain(v, unit, per) for v, (unit, per) in zip(
        (ra, dec, pm_ra, pm_dec, parallax, rv), _COLUMN_UNITS))


# The units of star_places' columns: hours, degrees, seconds of time (15 arcseconds) and
# arcseconds per Julian century, arcseconds, km/s.
_COLUMN_UNITS = (("hourangle", 1.0), ("deg", 1.0), ("arcsec / cy", 15.0), ("arcsec / cy", 1.0),
                 ("arcsec", 1.0), ("km / s", 1.0))


def _star_names(ra):
    """True when ra holds star names: a name, or a non-empty list, tuple or one-dimensional
    array of names (an array of any other shape, a 0-d one too, is a column of numbers)."""
    if isinstance(ra, str):
        return True
    if isinstance(ra, np.ndarray) and ra.ndim != 1:
        return False
    return isinstance(ra, (list, tuple, np.ndarray)) and len(ra) > 0 and all(isinstance(v, str) for v in ra)


def _row_stack(rows):
    out = Catalog.__new__(Catalog)
    for k in ("ra", "dec", "pm_ra", "pm_dec", "parallax", "rv", "valid"):
        setattr(out, k, np.concatenate([getattr(r, k) for r in rows]))
    out.epoch = 2000.0
    out.names = np.concatenate([r.names for r in rows])
    return out
