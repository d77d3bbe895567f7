#!/usr/bin/python3
"""Writes src/modern/iau2006_tables.hpp, the series of the modern (IAU 2006/2000A) profile.

Run from the repository root:

    /usr/bin/python3 tools/gen_iau2006_tables.py NUTATION.npz S_SERIES.c TDB_SERIES.c \
        > src/modern/iau2006_tables.hpp

The numbers are published data:
  * IAU 2000A nutation (MHB2000): IERS Conventions (2003, 2010), Table 5.3a (the 678
    lunisolar and 687 planetary terms of the nutation in longitude) and Table 5.3b (in
    obliquity).  Read here from the arrays of a numpy archive that holds those tables
    (Skyfield's data/nutation.npz: the arrays nals_t, napl_t and the coefficient arrays).
  * The CIO locator s (IAU 2006/2000A): IERS Conventions (2010), Table 5.2d, the series for
    s + XY/2 (polynomial part and the terms of order t^0 .. t^4).  Read here from the numeric
    arrays of a file that lists that table (ERFA's s06.c: the arrays sp[], s0[] .. s4[]).
  * TDB - TT: the series of Fairhead & Bretagnon (1990), 787 terms in five groups of powers
    of t (t in Julian millennia).  Read from the numeric array fairhd[787][3] of dtdb.c.

Where the files are on a Debian machine: the archive comes with python3-skyfield
(/usr/lib/python3/dist-packages/skyfield/data/nutation.npz); s06.c and dtdb.c are in the src/
folder of the erfa source package (apt-get source erfa).  The generated header is committed,
so building the library needs none of them.

Only numbers are read from these files: no code of theirs is used, here or in the library.
The script checks what it can: the term counts, the argument multipliers integral and in
range, the dominant terms at their published values.
"""
import re
import sys

import numpy as np

N_LUNISOLAR = 678
N_PLANETARY = 687
# Terms of s + XY/2 of order t^0 .. t^4 in Table 5.2d.
S_COUNTS = [33, 3, 25, 4, 1]
# Fairhead & Bretagnon: the terms of order t^0 .. t^4.
FB_COUNTS = [474, 205, 85, 20, 3]


def read_nutation(path):
    d = np.load(path)
    nals = d['nals_t']
    lon = d['lunisolar_longitude_coefficients']
    obl = d['lunisolar_obliquity_coefficients']
    napl = d['napl_t']
    plon = d['nutation_coefficients_longitude']
    pobl = d['nutation_coefficients_obliquity']
    assert nals.shape == (N_LUNISOLAR, 5), nals.shape
    assert lon.shape == (N_LUNISOLAR, 3) and obl.shape == (N_LUNISOLAR, 3)
    assert napl.shape == (N_PLANETARY, 14), napl.shape
    assert plon.shape == (N_PLANETARY, 2) and pobl.shape == (N_PLANETARY, 2)
    # The planetary table's l' column is empty in the published series: it is dropped.
    assert not napl[:, 1].any()
    # Dominant terms (0.1 microarcsecond): the 18.6-year term and the first planetary one.
    assert tuple(nals[0]) == (0, 0, 0, 0, 1)
    assert tuple(lon[0]) == (-172064161.0, -174666.0, 33386.0), lon[0]
    assert tuple(obl[0]) == (92052331.0, 9086.0, 15377.0), obl[0]
    assert tuple(napl[0]) == (0, 0, 0, 0, 0, 0, 0, 8, -16, 4, 5, 0, 0, 0)
    assert tuple(plon[0]) == (1440.0, 0.0)
    for arr in (lon, obl, plon, pobl):
        assert np.all(arr == np.round(arr)), 'coefficients are whole 0.1 microarcseconds'
    assert np.abs(nals).max() < 128 and np.abs(napl).max() < 128
    lunisolar = []
    for k in range(N_LUNISOLAR):
        # Longitude: sin coefficient, its rate, cos coefficient.  Obliquity: cos coefficient,
        # its rate, sin coefficient.
        lunisolar.append((tuple(int(x) for x in nals[k]),
                          (lon[k][0], lon[k][1], lon[k][2], obl[k][0], obl[k][1], obl[k][2])))
    planetary = []
    for k in range(N_PLANETARY):
        mult = (int(napl[k][0]),) + tuple(int(x) for x in napl[k][2:])
        # Longitude: sin, cos.  Obliquity: sin, cos.
        planetary.append((mult, (plon[k][0], plon[k][1], pobl[k][0], pobl[k][1])))
    return lunisolar, planetary


NUM = r'[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?'


def c_array_body(text, name):
    m = re.search(r'\b' + re.escape(name) + r'\s*\[[^\]]*\](?:\s*\[[^\]]*\])?\s*=\s*\{', text)
    assert m, name + ' not found'
    depth, i = 1, m.end()
    while depth:
        c = text[i]
        depth += c == '{'
        depth -= c == '}'
        i += 1
    body = text[m.end():i - 1]
    return re.sub(r'/\*.*?\*/', '', body, flags=re.S)


def read_s_series(path):
    text = open(path).read()
    poly = [float(x) for x in re.findall(NUM, c_array_body(text, 'sp'))]
    assert len(poly) == 6, poly
    groups = []
    for k, count in enumerate(S_COUNTS):
        body = c_array_body(text, 's%d' % k)
        rows = re.findall(r'\{\s*\{([^}]*)\}\s*,\s*(' + NUM + r')\s*,\s*(' + NUM + r')\s*\}', body)
        assert len(rows) == count, (k, len(rows))
        terms = []
        for mult, s, c in rows:
            n = tuple(int(x) for x in mult.split(','))
            assert len(n) == 8
            terms.append((n, float(s), float(c)))
        groups.append(terms)
    # The constant of s + XY/2 and the dominant term, in arcseconds.
    assert poly[0] == 94.00e-6 and poly[3] == -72574.11e-6, poly
    assert groups[0][0] == ((0, 0, 0, 0, 1, 0, 0, 0), -2640.73e-6, 0.39e-6), groups[0][0]
    return poly, groups


def read_fb_series(path):
    text = open(path).read()
    body = c_array_body(text, 'fairhd')
    rows = re.findall(r'\{\s*(' + NUM + r')\s*,\s*(' + NUM + r')\s*,\s*(' + NUM + r')\s*\}', body)
    assert len(rows) == sum(FB_COUNTS), len(rows)
    terms = [tuple(float(x) for x in r) for r in rows]
    # The annual term: 1656.674564 microseconds at the Earth's mean motion.
    assert terms[0] == (1656.674564e-6, 6283.075849991, 6.240054195), terms[0]
    return terms


def fnum(x):
    return repr(float(x))


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: gen_iau2006_tables.py NUTATION.npz S_SERIES.c TDB_SERIES.c > iau2006_tables.hpp')
    lunisolar, planetary = read_nutation(sys.argv[1])
    poly, s_groups = read_s_series(sys.argv[2])
    fb = read_fb_series(sys.argv[3])

    out = []
    w = out.append
    w('// Series of the modern profile.  Generated by tools/gen_iau2006_tables.py; do not edit.')
    w('//')
    w('// Sources (published data):')
    w('//   IAU 2000A nutation: IERS Conventions (2003, 2010), Tables 5.3a and 5.3b.')
    w('//   CIO locator s (IAU 2006/2000A), the series for s + XY/2: IERS Conventions (2010),')
    w('//   Table 5.2d.')
    w('//   TDB - TT: Fairhead & Bretagnon (1990), A&A 229, 240, the 787-term series.')
    w('#pragma once')
    w('')
    w('#include <array>')
    w('')
    w('namespace telva::modern_tables {')
    w('')
    w('// One lunisolar term: multipliers of l, l\', F, D, Omega; in 0.1 microarcsecond the')
    w('// longitude\'s sine coefficient, its rate per Julian century and its cosine coefficient,')
    w('// then the obliquity\'s cosine coefficient, its rate and its sine coefficient.')
    w('struct LunisolarTerm {')
    w('    signed char n[5];')
    w('    double sp, spt, cp, ce, cet, se;')
    w('};')
    w('')
    w('// One planetary term: multipliers of l, F, D, Omega, the mean longitudes of Mercury to')
    w('// Neptune and the general precession in longitude p_A; in 0.1 microarcsecond the')
    w('// longitude\'s sine and cosine coefficients, then the obliquity\'s sine and cosine.')
    w('struct PlanetaryTerm {')
    w('    signed char n[13];')
    w('    double sp, cp, se, ce;')
    w('};')
    w('')
    w('// One term of the series for s + XY/2: multipliers of l, l\', F, D, Omega, L_Ve, L_E,')
    w('// p_A; sine and cosine coefficients in arcseconds.')
    w('struct STerm {')
    w('    signed char n[8];')
    w('    double s, c;')
    w('};')
    w('')
    w('// One term of TDB - TT: amplitude (seconds), frequency (radians per Julian millennium),')
    w('// phase (radians): amplitude * sin(frequency * t + phase).')
    w('struct FbTerm {')
    w('    double a, f, p;')
    w('};')
    w('')
    w('// Table 5.3a/b, lunisolar part, in the published order (largest terms first).')
    w('inline constexpr std::array<LunisolarTerm, %d> kLunisolar = {{' % len(lunisolar))
    for n, c in lunisolar:
        w('    {{%s}, %s},' % (', '.join(str(x) for x in n), ', '.join(fnum(x) for x in c)))
    w('}};')
    w('')
    w('// Table 5.3a/b, planetary part, in the published order.')
    w('inline constexpr std::array<PlanetaryTerm, %d> kPlanetary = {{' % len(planetary))
    for n, c in planetary:
        w('    {{%s}, %s},' % (', '.join(str(x) for x in n), ', '.join(fnum(x) for x in c)))
    w('}};')
    w('')
    w('// Table 5.2d: the polynomial part of s + XY/2, arcseconds, coefficients of t^0 .. t^5.')
    w('inline constexpr std::array<double, 6> kSPolynomial = {%s};' % ', '.join(fnum(x) for x in poly))
    w('')
    for k, terms in enumerate(s_groups):
        w('// Table 5.2d: the terms of order t^%d.' % k)
        w('inline constexpr std::array<STerm, %d> kS%d = {{' % (len(terms), k))
        for n, s, c in terms:
            w('    {{%s}, %s, %s},' % (', '.join(str(x) for x in n), fnum(s), fnum(c)))
        w('}};')
        w('')
    w('// Fairhead & Bretagnon: the terms of order t^0 .. t^4 follow each other; kFbGroups gives')
    w('// the number of terms in each group.')
    w('inline constexpr std::array<int, 5> kFbGroups = {%s};' % ', '.join(str(x) for x in FB_COUNTS))
    w('inline constexpr std::array<FbTerm, %d> kFb = {{' % len(fb))
    for a, f, p in fb:
        w('    {%s, %s, %s},' % (fnum(a), fnum(f), fnum(p)))
    w('}};')
    w('')
    w('} // namespace telva::modern_tables')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
