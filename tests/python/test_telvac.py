# -*- coding: utf-8 -*-
# The telvac module under Python 2.7 and Python 3: the frame, the record entry points, the
# computation entry points and their refusals, and agreement with the library's C functions
# on the same records.  Runs with unittest under both interpreters and with pytest.
from __future__ import print_function

import math
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import telvac  # noqa: E402
from telvac_ctypes import PY3, address, c_result, field_bytes, lib, same  # noqa: E402
import ctypes  # noqa: E402

if PY3:
    INT_TYPES = (int,)
else:
    INT_TYPES = (int, long)  # noqa: F821

METHODS = [
    'Cat_radialvelocity_get', 'Cat_radialvelocity_set', 'Cat_parallax_get', 'Cat_parallax_set',
    'Cat_promodec_get', 'Cat_promodec_set', 'Cat_promora_get', 'Cat_promora_set', 'Cat_dec_get',
    'Cat_dec_set', 'Cat_ra_get', 'Cat_ra_set', 'Cat_starnumber_get', 'Cat_starnumber_set',
    'Cat_starname_get', 'Cat_starname_set', 'Cat_catalog_get', 'Cat_catalog_set', 'delete_Cat',
    'new_Cat', 'Location_pres_get', 'Location_pres_set', 'Location_temp_get',
    'Location_temp_set', 'Location_h_get', 'Location_h_set', 'Location_lon_get',
    'Location_lon_set', 'Location_lat_get', 'Location_lat_set', 'delete_Location',
    'new_Location', 'Body_name_get', 'Body_name_set', 'Body_number_get', 'Body_number_set',
    'Body_type_get', 'Body_type_set', 'delete_Body', 'new_Body', 'EphemerisSet', 'TransformCat',
    'TransformHip', 'EarthTilt', 'JD2Cal', 'Cal2JD', 'Equ2Hor', 'SiderealTime', 'MeanStar',
    'AstroPlanet', 'AstroStar', 'LocalPlanet', 'LocalStar', 'VirtualPlanet', 'VirtualStar',
    'TopoPlanet', 'TopoStar', 'AppPlanet', 'AppStar',
]

CONSTANTS = [
    ('FN1', int, 1), ('FN0', int, 0), ('T0', float, 2451545.0), ('KMAU', float, 149597870.0),
    ('MAU', float, 149597870000.0), ('C', float, 173.14463348), ('GS', float, 1.32712438e20),
    ('EARTHRAD', float, 6378.14), ('F', float, 0.00335281), ('OMEGA', float, 7.292115e-05),
    ('TWOPI', float, 6.283185307179586), ('RAD2SEC', float, 206264.80624709636),
    ('DEG2RAD', float, 0.017453292519943295), ('RAD2DEG', float, 57.29577951308232),
]

TYPES = {'Body': '_body_p', 'Location': '_site_info_p', 'Cat': '_cat_entry_p'}
NEW = {'Body': telvac.new_Body, 'Location': telvac.new_Location, 'Cat': telvac.new_Cat}
DELETE = {'Body': telvac.delete_Body, 'Location': telvac.delete_Location, 'Cat': telvac.delete_Cat}

# Every field accessor: record, short name, values to round-trip, the fresh value.
FIELDS = [
    ('Body', 'type', [0, 1, -1, 32767, -32768], 0),
    ('Body', 'number', [3, 10, 11, 32767, -32768], 0),
    ('Body', 'name', ['Earth', '', 'x' * 99], ''),
    ('Location', 'lat', [52.5, -90.0, 1e-300, -0.0], 0.0),
    ('Location', 'lon', [13.4, 360.0, -180.0], 0.0),
    ('Location', 'h', [34.0, -400.0, 8848.0], 0.0),
    ('Location', 'temp', [10.0, -40.0], 0.0),
    ('Location', 'pres', [1010.0, 0.0], 0.0),
    ('Cat', 'catalog', ['FK5', 'HIP', '', 'ab'], ''),
    ('Cat', 'starname', ['Polaris', 'n' * 50], ''),
    ('Cat', 'starnumber', [0, 2 ** 40, -2 ** 40, 2 ** 63 - 1, -2 ** 63], 0),
    ('Cat', 'ra', [2.530301028, 23.999999, 0.0], 0.0),
    ('Cat', 'dec', [89.264109444, -89.5], 0.0),
    ('Cat', 'promora', [19.8770, -1.0], 0.0),
    ('Cat', 'promodec', [-1.520, 3.0], 0.0),
    ('Cat', 'parallax', [0.0070, 0.0, -1.0], 0.0),
    ('Cat', 'radialvelocity', [-17.0, 300000.0], 0.0),
]


def type_message(pos, entry, expected):
    return 'Type error in argument %d of %s. Expected %s.' % (pos, entry, expected)


def live_message(pos, entry, expected):
    return 'Value error in argument %d of %s. Expected a live %s.' % (pos, entry, expected)


def make_earth():
    e = telvac.new_Body()
    telvac.Body_type_set(e, 0)
    telvac.Body_number_set(e, 3)
    telvac.Body_name_set(e, 'Earth')
    return e


def make_body(number, name):
    b = telvac.new_Body()
    telvac.Body_type_set(b, 0)
    telvac.Body_number_set(b, number)
    telvac.Body_name_set(b, name)
    return b


def make_site():
    s = telvac.new_Location()
    for field, value in (('lat', 52.38), ('lon', 9.72), ('h', 60.0), ('temp', 12.0), ('pres', 1005.0)):
        getattr(telvac, 'Location_%s_set' % field)(s, value)
    return s


def make_star(ra=2.530301028, dec=89.264109444, pmra=19.8770, pmdec=-1.520, parallax=0.0070,
              rv=-17.0):
    s = telvac.new_Cat()
    telvac.Cat_catalog_set(s, 'FK5')
    telvac.Cat_starname_set(s, 'Polaris')
    telvac.Cat_starnumber_set(s, 907)
    for field, value in (('ra', ra), ('dec', dec), ('promora', pmra), ('promodec', pmdec),
                         ('parallax', parallax), ('radialvelocity', rv)):
        getattr(telvac, 'Cat_%s_set' % field)(s, value)
    return s


class Records(object):
    """One live record of each kind, and a dead one of each, for the whole module."""

    def __init__(self):
        self.earth = make_earth()
        self.sun = make_body(10, 'Sun')
        self.moon = make_body(11, 'Moon')
        self.mars = make_body(4, 'Mars')
        self.site = make_site()
        self.star = make_star()
        self.star2 = make_star(ra=14.66, dec=-60.83, pmra=-49.8, pmdec=69.7, parallax=0.742, rv=-22.0)
        self.out = telvac.new_Cat()
        self.dead = {}
        for kind in TYPES:
            h = NEW[kind]()
            DELETE[kind](h)
            self.dead[kind] = h


R = Records()

# Each computation entry point: a valid call and the record kind at each pointer position.
JD = 2460390.0  # 2024 March 20, 12h TT


def entry_calls():
    return [
        ('AppStar', (JD, R.earth, R.star), {2: 'Body', 3: 'Cat'}, 3),
        ('VirtualStar', (JD, R.earth, R.star2), {2: 'Body', 3: 'Cat'}, 3),
        ('AstroStar', (JD, R.earth, R.star), {2: 'Body', 3: 'Cat'}, 3),
        ('TopoStar', (JD, R.earth, 69.2, R.star, R.site), {2: 'Body', 4: 'Cat', 5: 'Location'}, 3),
        ('LocalStar', (JD, R.earth, 69.2, R.star2, R.site), {2: 'Body', 4: 'Cat', 5: 'Location'}, 3),
        ('AppPlanet', (JD, R.sun, R.earth), {2: 'Body', 3: 'Body'}, 4),
        ('VirtualPlanet', (JD, R.moon, R.earth), {2: 'Body', 3: 'Body'}, 4),
        ('AstroPlanet', (JD, R.mars, R.earth), {2: 'Body', 3: 'Body'}, 4),
        ('TopoPlanet', (JD, R.moon, R.earth, 69.2, R.site), {2: 'Body', 3: 'Body', 5: 'Location'}, 4),
        ('LocalPlanet', (JD, R.sun, R.earth, 69.2, R.site), {2: 'Body', 3: 'Body', 5: 'Location'}, 4),
        ('MeanStar', (JD, R.earth, 2.9, 89.3), {2: 'Body'}, 3),
        ('Equ2Hor', (JD, 69.2, 0.1, 0.2, R.site, 5.0, 40.0, 1), {5: 'Location'}, 4),
        ('TransformHip', (R.star, R.out), {1: 'Cat', 2: 'Cat'}, None),
        ('TransformCat', (1, JD, R.star, 2451545.0, 'FK5', R.out), {3: 'Cat', 6: 'Cat'}, None),
    ]


def other_kind(kind):
    return {'Body': 'Cat', 'Cat': 'Location', 'Location': 'Body'}[kind]


def live_of(kind):
    return {'Body': R.earth, 'Location': R.site, 'Cat': R.star}[kind]


class ModuleFrame(unittest.TestCase):
    def test_functions_and_constants(self):
        public = [n for n in dir(telvac) if not n.startswith('__')]
        self.assertEqual(sorted(public), sorted(METHODS + [c[0] for c in CONSTANTS]))
        for name in METHODS:
            f = getattr(telvac, name)
            self.assertTrue(callable(f), name)
            self.assertIsNone(f.__doc__, name)
        if PY3:
            # Python 3 keeps the dictionary's order: the method table, then the constants.
            names = [n for n in vars(telvac) if not n.startswith('__')]
            self.assertEqual(names, METHODS + [c[0] for c in CONSTANTS])

    def test_constant_values_and_types(self):
        for name, kind, value in CONSTANTS:
            v = getattr(telvac, name)
            self.assertTrue(type(v) is kind, '%s is %r' % (name, type(v)))
            self.assertEqual(v, value, name)
        # The library's exported data agree bit for bit.
        for name, kind, value in CONSTANTS:
            ctype = ctypes.c_short if kind is int else ctypes.c_double
            self.assertTrue(same(ctype.in_dll(lib, name).value, getattr(telvac, name)), name)

    def test_constants_are_plain_values(self):
        saved = telvac.T0
        try:
            telvac.T0 = 0.0
            self.assertEqual(ctypes.c_double.in_dll(lib, 'T0').value, 2451545.0)
        finally:
            telvac.T0 = saved

    def test_positional_only(self):
        with self.assertRaises(TypeError):
            telvac.Cal2JD(year=2000, month=1, day=1, hour=12.0)
        with self.assertRaises(TypeError):
            telvac.new_Body(x=1)

    def test_library_functions_exported(self):
        exports = os.path.join(os.environ.get('TELVAC_SOURCE_DIR', ''), 'src', 'telvac.exports')
        if not os.path.exists(exports):
            self.skipTest('no source tree')
        with open(exports) as f:
            names = [l.strip() for l in f if l.strip() and not l.startswith('#')]
        self.assertGreater(len(names), 60)
        for name in names:
            self.assertTrue(hasattr(lib, name), name)


class TimeEntries(unittest.TestCase):
    def test_cal2jd(self):
        cases = [((2000, 1, 1, 12.0), 2451545.0), ((1858, 11, 17, 0.0), 2400000.5),
                 ((2024, 3, 20, 12.0), 2460390.0), ((-4712, 1, 1, 12.0), None),
                 ((2000, 2, 29, 23.999), None), ((32767, 12, 31, 0.0), None),
                 ((2000, 1, 1, 1), None), ((0, 0, 0, float('nan')), None)]
        for args, want in cases:
            got = telvac.Cal2JD(*args)
            self.assertTrue(type(got) is float, args)
            if want is not None:
                self.assertEqual(got, want, args)
            self.assertTrue(same(got, lib.julian_date(*args)), args)

    def test_jd2cal(self):
        self.assertEqual(telvac.JD2Cal(2451545.0), (2000, 1, 1, 12.0))
        for tjd in [2451545.0, 2400000.5, 2460390.25, 1000000.0, 0.0, 2299160.5, 5373484.49]:
            got = telvac.JD2Cal(tjd)
            self.assertEqual(len(got), 4)
            self.assertTrue(all(type(v) in INT_TYPES for v in got[:3]), got)
            self.assertTrue(type(got[3]) is float, got)
            y, m, d, h = ctypes.c_short(), ctypes.c_short(), ctypes.c_short(), ctypes.c_double()
            lib.cal_date(tjd, ctypes.byref(y), ctypes.byref(m), ctypes.byref(d), ctypes.byref(h))
            self.assertTrue(same(got, (y.value, m.value, d.value, h.value)), tjd)
        # Before the year 0 the year comes back negative.
        self.assertLess(telvac.JD2Cal(1000000.0)[0], 0)

    def test_sidereal_time(self):
        gst = telvac.SiderealTime(2451545.0, 0.0, 0.0)
        self.assertTrue(type(gst) is float)
        self.assertAlmostEqual(gst, 18.697374558333333, places=11)
        for args in [(2451545.0, 0.0, 0.0), (2460390.0, 0.25, 0.0), (2460390.0, 0.25, -1.05),
                     (2400000.5, 0.0, 0.3)]:
            c = ctypes.c_double()
            lib.sidereal_time(args[0], args[1], args[2], ctypes.byref(c))
            self.assertTrue(same(telvac.SiderealTime(*args), c.value), args)

    def test_parser_refusals(self):
        cases = [
            (telvac.Cal2JD, (40000, 1, 1, 0.0), OverflowError),
            (telvac.Cal2JD, (-32769, 1, 1, 0.0), OverflowError),
            (telvac.Cal2JD, (2000, 1, 1), TypeError),
            (telvac.Cal2JD, (2000, 1, 1, 0.0, 0.0), TypeError),
            (telvac.Cal2JD, ('2000', 1, 1, 0.0), TypeError),
            (telvac.Cal2JD, (2000.5, 1, 1, 0.0), TypeError),
            (telvac.Cal2JD, (2000, 1, 1, 'noon'), TypeError),
            (telvac.JD2Cal, (), TypeError),
            (telvac.JD2Cal, (None,), TypeError),
            (telvac.JD2Cal, (10 ** 400,), OverflowError),
            (telvac.SiderealTime, (2451545.0, 0.0), TypeError),
            (telvac.EarthTilt, ('x',), TypeError),
            (telvac.EphemerisSet, (), TypeError),
            (telvac.EphemerisSet, (3,), TypeError),
            (telvac.Equ2Hor, (JD, 0.0, 0.0, 0.0, R.site, 1.0, 2.0, 70000), OverflowError),
            (telvac.TransformCat, (40000, JD, R.star, JD, 'FK5', R.out), OverflowError),
        ]
        for f, args, exc in cases:
            with self.assertRaises(exc):
                f(*args)


class RecordEntries(unittest.TestCase):
    def test_fresh_records(self):
        made = []
        for kind, t in TYPES.items():
            a, b = NEW[kind](), NEW[kind]()
            made += [(kind, a), (kind, b)]
            for h in (a, b):
                self.assertTrue(h.startswith('_') and h.endswith(t), h)
                self.assertTrue(len(h) <= 29, h)
            self.assertNotEqual(a, b)
        for kind, field, _values, fresh in FIELDS:
            for k, h in made:
                if k == kind:
                    got = getattr(telvac, '%s_%s_get' % (kind, field))(h)
                    self.assertEqual(got, fresh, (kind, field))
                    self.assertTrue(type(got) is type(fresh), (kind, field))
        for kind, h in made:
            self.assertIsNone(DELETE[kind](h))

    def test_round_trips(self):
        for kind, field, values, _fresh in FIELDS:
            h = NEW[kind]()
            setter = getattr(telvac, '%s_%s_set' % (kind, field))
            getter = getattr(telvac, '%s_%s_get' % (kind, field))
            for v in values:
                self.assertTrue(same(setter(h, v), v), (kind, field, v))
                got = getter(h)
                self.assertTrue(same(got, v), (kind, field, v, got))
                # (Python 2 builds an int where the literal was a long.)
                self.assertTrue(type(got) is type(v) or type(got) in INT_TYPES and type(v) in INT_TYPES,
                                (kind, field, v, type(got)))
            DELETE[kind](h)

    def test_non_finite_doubles_round_trip(self):
        h = telvac.new_Location()
        for v in (float('nan'), float('inf'), -float('inf'), 1.7976931348623157e308, 5e-324):
            self.assertTrue(same(telvac.Location_lat_set(h, v), v))
            self.assertTrue(same(telvac.Location_lat_get(h), v))
        self.assertEqual(telvac.Location_lat_set(h, 7), 7.0)  # integers become floats
        self.assertTrue(type(telvac.Location_lat_get(h)) is float)
        telvac.delete_Location(h)

    def test_text_fields_cut_and_zero_filled(self):
        # (setter, getter, offset and size of the field in its record, given, read back)
        cases = [
            ('Body_name', 4, 100, 'n' * 120, 'n' * 99),
            ('Body_name', 4, 100, 'short', 'short'),
            ('Cat_catalog', 0, 4, 'ABCD', 'ABC'),
            ('Cat_catalog', 0, 4, 'FK5', 'FK5'),
            ('Cat_catalog', 0, 4, 'X', 'X'),
            ('Cat_starname', 4, 51, 's' * 51, 's' * 50),
            ('Cat_starname', 4, 51, 'Vega', 'Vega'),
        ]
        for name, offset, size, given, stored in cases:
            kind = name.split('_')[0]
            h = NEW[kind]()
            setter = getattr(telvac, name + '_set')
            getter = getattr(telvac, name + '_get')
            setter(h, 'z' * 200)  # a longer text first: nothing of it may remain
            self.assertEqual(setter(h, given), given, name)
            self.assertEqual(getter(h), stored, name)
            raw = field_bytes(h, offset, size)
            self.assertEqual(raw, stored.encode('ascii') + b'\0' * (size - len(stored)), name)
            DELETE[kind](h)

    @unittest.skipUnless(PY3, 'texts are UTF-8 under Python 3')
    def test_utf8_cut_at_character_boundary(self):
        e_acute = u'\u00e9'   # 2 bytes
        euro = u'\u20ac'      # 3 bytes
        clef = u'\U0001d11e'  # 4 bytes
        cases = [
            ('Body_name', 'a' * 98 + e_acute, 'a' * 98),
            ('Body_name', 'a' * 97 + e_acute, 'a' * 97 + e_acute),
            ('Body_name', 'a' * 96 + clef, 'a' * 96),
            ('Body_name', 'a' * 95 + clef, 'a' * 95 + clef),
            ('Cat_catalog', euro, euro),
            ('Cat_catalog', 'a' + euro, 'a'),
            ('Cat_catalog', clef, ''),
            ('Cat_catalog', e_acute + 'b', e_acute + 'b'),
            ('Cat_catalog', 'ab' + e_acute, 'ab'),
            ('Cat_starname', euro * 17, euro * 16),
            ('Cat_starname', 'x' + euro * 17, 'x' + euro * 16),
        ]
        for name, given, stored in cases:
            kind = name.split('_')[0]
            h = NEW[kind]()
            self.assertEqual(getattr(telvac, name + '_set')(h, given), given)
            self.assertEqual(getattr(telvac, name + '_get')(h), stored, (name, given))
            DELETE[kind](h)
        # TransformCat cuts the new catalog code the way Cat_catalog_set does.
        out = telvac.new_Cat()
        for _, given, stored in [c for c in cases if c[0] == 'Cat_catalog'] + [
                ('', e_acute * 2, e_acute), ('', 'abcd', 'abc'), ('', '', '')]:
            self.assertIsNone(telvac.TransformCat(0, 2000.0, R.star, 2000.0, given, out))
            self.assertEqual(telvac.Cat_catalog_get(out), stored, given)
        telvac.delete_Cat(out)

    def test_library_written_text_reads_back(self):
        # transform_cat writes the code it is given; the getter must return a str whatever it is.
        out = telvac.new_Cat()
        code = u'\u20ac\u20ac' if PY3 else 'ab\xe9'
        telvac.TransformCat(1, JD, R.star, 2451545.0, code, out)
        got = telvac.Cat_catalog_get(out)
        self.assertTrue(isinstance(got, str))
        self.assertLessEqual(len(got), 3)
        telvac.delete_Cat(out)

    def test_setter_refusals(self):
        b, c = telvac.new_Body(), telvac.new_Cat()
        cases = [
            (telvac.Body_type_set, (b, 40000), OverflowError),
            (telvac.Body_number_set, (b, -40000), OverflowError),
            (telvac.Body_type_set, (b, 1.5), TypeError),
            (telvac.Cat_starnumber_set, (c, 2 ** 63), OverflowError),
            (telvac.Cat_starnumber_set, (c, -2 ** 63 - 1), OverflowError),
            (telvac.Cat_ra_set, (c, 'x'), TypeError),
            (telvac.Cat_ra_set, (c, 10 ** 400), OverflowError),
            (telvac.Cat_ra_set, (c,), TypeError),
            (telvac.Cat_ra_set, (c, 1.0, 2.0), TypeError),
            (telvac.Body_name_set, (b, 'a\0b'), (TypeError, ValueError)),
            (telvac.Body_name_set, (b, None), TypeError),
            (telvac.Body_type_get, (), TypeError),
            (telvac.Body_type_get, (b'x' if PY3 else None,), TypeError),
            (telvac.new_Body, (1,), TypeError),
            (telvac.delete_Body, (), TypeError),
        ]
        telvac.Cat_starnumber_set(c, 5)
        telvac.Body_name_set(b, 'kept')
        for f, args, exc in cases:
            with self.assertRaises(exc):
                f(*args)
        # Nothing was touched by a refused call.
        self.assertEqual(telvac.Body_type_get(b), 0)
        self.assertEqual(telvac.Body_number_get(b), 0)
        self.assertEqual(telvac.Body_name_get(b), 'kept')
        self.assertEqual(telvac.Cat_starnumber_get(c), 5)
        self.assertEqual(telvac.Cat_ra_get(c), 0.0)
        telvac.delete_Body(b)
        telvac.delete_Cat(c)

    def test_wrong_type_messages(self):
        # Every setter, getter and destructor, given a handle of another record type.
        entries = [('%s_%s_%s' % (k, f, op), k) for k, f, _v, _z in FIELDS for op in ('set', 'get')]
        entries += [('delete_' + k, k) for k in TYPES]
        self.assertEqual(len(entries), 37)
        for entry, kind in entries:
            f = getattr(telvac, entry)
            for wrong in (live_of(other_kind(kind)), 'garbage', '', 'null',
                          live_of(kind).upper(), live_of(kind) + 'x'):
                args = (wrong,)
                if entry.endswith('_set'):
                    probe = [v for k, fl, vs, _z in FIELDS for v in vs[:1]
                             if '%s_%s_set' % (k, fl) == entry][0]
                    args = (wrong, probe)
                with self.assertRaises(TypeError) as cm:
                    f(*args)
                self.assertEqual(str(cm.exception), type_message(1, entry, TYPES[kind]), (entry, wrong))

    def test_dead_null_and_forged_handles(self):
        for kind, t in TYPES.items():
            live = NEW[kind]()
            freed = NEW[kind]()
            DELETE[kind](freed)
            other = live_of(other_kind(kind))
            forged = [freed, 'NULL', '_' + t, '_0' + t, '_1a2b' + t, '_' + 'f' * 40 + t,
                      '_' + format(address(other), 'x') + t,   # live, but another kind
                      '_' + format(address(live) + 8, 'x') + t]  # inside a live record
            accessors = [('%s_%s_get' % (k, f), None) for k, f, _v, _z in FIELDS if k == kind]
            accessors += [('%s_%s_set' % (k, f), vs[0]) for k, f, vs, _z in FIELDS if k == kind]
            for handle in forged:
                for entry, value in accessors:
                    args = (handle,) if value is None else (handle, value)
                    with self.assertRaises(ValueError) as cm:
                        getattr(telvac, entry)(*args)
                    self.assertEqual(str(cm.exception), live_message(1, entry, t), (entry, handle))
            # The live record was not touched by any of it.
            for k, f, _v, fresh in FIELDS:
                if k == kind:
                    self.assertEqual(getattr(telvac, '%s_%s_get' % (k, f))(live), fresh)
            DELETE[kind](live)

    def test_destructors(self):
        for kind, t in TYPES.items():
            delete = DELETE[kind]
            self.assertIsNone(delete('NULL'))
            self.assertIsNone(delete('_' + t))  # the null address frees nothing
            h = NEW[kind]()
            self.assertIsNone(delete(h))
            other = live_of(other_kind(kind))
            for again in (h, '_1a2b' + t, '_' + format(address(other), 'x') + t):
                with self.assertRaises(ValueError) as cm:
                    delete(again)
                self.assertEqual(str(cm.exception), live_message(1, 'delete_' + kind, t))
        # The records of another kind named above were not freed.
        self.assertEqual(telvac.Body_number_get(R.earth), 3)
        self.assertEqual(telvac.Location_lat_get(R.site), 52.38)
        self.assertEqual(telvac.Cat_starname_get(R.star), 'Polaris')

    def test_many_records(self):
        handles = [telvac.new_Cat() for _ in range(2000)]
        self.assertEqual(len(set(handles)), len(handles))
        for i, h in enumerate(handles):
            telvac.Cat_starnumber_set(h, i)
        self.assertEqual([telvac.Cat_starnumber_get(h) for h in handles], list(range(2000)))
        for h in handles:
            telvac.delete_Cat(h)


class ComputationEntries(unittest.TestCase):
    def test_shapes_and_agreement_with_c(self):
        for entry, args, _ptrs, n in entry_calls():
            got = getattr(telvac, entry)(*args)
            if n is None:
                self.assertIsNone(got, entry)
                continue
            self.assertTrue(isinstance(got, tuple) and len(got) == n, (entry, got))
            if entry != 'Equ2Hor':
                self.assertTrue(type(got[0]) in INT_TYPES, entry)
                self.assertEqual(got[0], 0, (entry, got))
                floats = got[1:]
            else:
                floats = got
            self.assertTrue(all(type(v) is float and not math.isnan(v) and not math.isinf(v)
                                for v in floats), (entry, got))
            self.assertTrue(same(got, c_result(entry, args)), (entry, got, c_result(entry, args)))

    def test_earth_tilt(self):
        for tjd in (2451545.0, JD, 2415020.0):
            got = telvac.EarthTilt(tjd)
            self.assertEqual(len(got), 5)
            self.assertTrue(all(type(v) is float for v in got))
            self.assertTrue(same(got, c_result('EarthTilt', (tjd,))), tjd)

    def test_equ2hor_without_refraction_returns_the_place(self):
        for ra, dec in ((5.0, 40.0), (23.9, -80.0), (0.0, 0.0)):
            zd, az, rar, decr = telvac.Equ2Hor(JD, 69.2, 0.0, 0.0, R.site, ra, dec, 0)
            self.assertEqual((rar, decr), (ra, dec))
            self.assertTrue(0.0 <= az < 360.0 and 0.0 <= zd <= 180.0)

    def test_equ2hor_azimuth_starts_at_zero(self):
        # A site at the north pole and a star at declination 90 whose right ascension is the
        # sidereal time: for many dates the horizontal projection vanishes exactly, the
        # library leaves the azimuth as it found it, and the module reports 0.
        pole = telvac.new_Location()
        telvac.Location_lat_set(pole, 90.0)
        zeniths = 0
        for k in range(100):
            tjd = 2451545.0 + 0.37 * k
            ra = telvac.SiderealTime(tjd, 0.0, telvac.EarthTilt(tjd)[2])
            args = (tjd, 0.0, 0.0, 0.0, pole, ra, 90.0, 0)
            outs = [ctypes.c_double(123.0) for _ in range(4)]
            lib.equ2hor(tjd, 0.0, 0.0, 0.0, address(pole), ra, 90.0, 0,
                        *[ctypes.byref(o) for o in outs])
            got = telvac.Equ2Hor(*args)
            if outs[1].value == 123.0:
                zeniths += 1
                self.assertEqual(got[1], 0.0, tjd)
                self.assertEqual(got[0], 0.0, tjd)
            else:
                self.assertTrue(same(got, c_result('Equ2Hor', args)), tjd)
        self.assertGreater(zeniths, 10)
        telvac.delete_Location(pole)

    def test_transform_hip_and_cat(self):
        hip, fk5 = make_star(), telvac.new_Cat()
        telvac.Cat_catalog_set(hip, 'HIP')
        self.assertIsNone(telvac.TransformHip(hip, fk5))
        self.assertEqual(telvac.Cat_catalog_get(fk5), 'FK5')
        self.assertEqual(telvac.Cat_starname_get(fk5), 'Polaris')
        self.assertEqual(telvac.Cat_starnumber_get(fk5), 907)
        # The same transformation through the C function on fresh records.
        c_out = telvac.new_Cat()
        lib.transform_hip(address(hip), address(c_out))
        newcat = telvac.new_Cat()
        c_new = telvac.new_Cat()
        self.assertIsNone(telvac.TransformCat(3, 2451545.0, fk5, 2469807.5, 'NEW', newcat))
        lib.transform_cat(3, 2451545.0, address(fk5), 2469807.5, b'NEW', address(c_new))
        for pair in ((fk5, c_out), (newcat, c_new)):
            for field in ('catalog', 'starname', 'starnumber', 'ra', 'dec', 'promora',
                          'promodec', 'parallax', 'radialvelocity'):
                g = getattr(telvac, 'Cat_%s_get' % field)
                self.assertTrue(same(g(pair[0]), g(pair[1])), field)
        self.assertEqual(telvac.Cat_catalog_get(newcat), 'NEW')
        for h in (hip, fk5, c_out, newcat, c_new):
            telvac.delete_Cat(h)

    def test_mean_star_inverts_app_star(self):
        status, ra, dec = telvac.AppStar(JD, R.earth, R.star2)
        self.assertEqual(status, 0)
        status, mra, mdec = telvac.MeanStar(JD, R.earth, ra, dec)
        self.assertEqual(status, 0)
        self.assertTrue(same((status, mra, mdec), c_result('MeanStar', (JD, R.earth, ra, dec))))

    def test_mean_star_failure(self):
        got = telvac.MeanStar(JD, R.earth, 1e300, 1e300)
        self.assertTrue(same(got, c_result('MeanStar', (JD, R.earth, 1e300, 1e300))))
        if got[0] == 0:
            self.skipTest('the iteration settled')
        self.assertEqual(got, (1, 0.0, 0.0))

    def test_failure_is_a_status_not_an_exception(self):
        far = 1e9  # no ephemeris covers it
        for entry, args, _ptrs, n in entry_calls():
            if n is None or entry == 'Equ2Hor':
                continue
            got = getattr(telvac, entry)(*((far,) + tuple(args[1:])))
            self.assertEqual(len(got), n, entry)
            self.assertNotEqual(got[0], 0, entry)
            self.assertTrue(same(got, c_result(entry, (far,) + tuple(args[1:]))), entry)

    def test_non_finite_inputs(self):
        for v in (float('nan'), float('inf'), -float('inf')):
            for entry, args, _ptrs, n in entry_calls():
                if n is None:
                    continue
                got = getattr(telvac, entry)(*((v,) + tuple(args[1:])))
                self.assertEqual(len(got), n, entry)
                self.assertTrue(same(got, c_result(entry, (v,) + tuple(args[1:]))), (entry, v))

    def test_pointer_messages(self):
        count = 0
        for entry, args, ptrs, _n in entry_calls():
            f = getattr(telvac, entry)
            for pos, kind in sorted(ptrs.items()):
                count += 1
                for wrong in (live_of(other_kind(kind)), 'garbage', live_of(kind) + '_'):
                    bad = list(args)
                    bad[pos - 1] = wrong
                    with self.assertRaises(TypeError) as cm:
                        f(*bad)
                    self.assertEqual(str(cm.exception), type_message(pos, entry, TYPES[kind]))
                for dead in (R.dead[kind], 'NULL', '_' + TYPES[kind]):
                    bad = list(args)
                    bad[pos - 1] = dead
                    with self.assertRaises(ValueError) as cm:
                        f(*bad)
                    self.assertEqual(str(cm.exception), live_message(pos, entry, TYPES[kind]))
        self.assertEqual(count, 30)

    def test_first_refused_argument_wins(self):
        # Swapped AppStar arguments: the first one is reported.
        with self.assertRaises(TypeError) as cm:
            telvac.AppStar(JD, R.star, R.earth)
        self.assertEqual(str(cm.exception), 'Type error in argument 2 of AppStar. Expected _body_p.')
        # TopoStar with arguments 4 and 5 both wrong reports 4.
        with self.assertRaises(TypeError) as cm:
            telvac.TopoStar(JD, R.earth, 0.0, R.site, R.star)
        self.assertEqual(str(cm.exception), type_message(4, 'TopoStar', '_cat_entry_p'))
        # A dead handle before a wrong-typed one: the dead one is reported, and the reverse.
        with self.assertRaises(ValueError) as cm:
            telvac.TopoStar(JD, R.earth, 0.0, R.dead['Cat'], R.star)
        self.assertEqual(str(cm.exception), live_message(4, 'TopoStar', '_cat_entry_p'))
        with self.assertRaises(TypeError) as cm:
            telvac.TopoStar(JD, R.earth, 0.0, R.site, R.dead['Location'])
        self.assertEqual(str(cm.exception), type_message(4, 'TopoStar', '_cat_entry_p'))
        # A refused handle stops the call before anything is written.
        before = [telvac.Cat_ra_get(R.out), telvac.Cat_catalog_get(R.out)]
        with self.assertRaises(ValueError):
            telvac.TransformCat(1, JD, R.star, JD, 'ZZZ', R.dead['Cat'])
        with self.assertRaises(TypeError):
            telvac.TransformHip(R.site, R.out)
        self.assertEqual([telvac.Cat_ra_get(R.out), telvac.Cat_catalog_get(R.out)], before)


class EphemerisChoice(unittest.TestCase):
    """EphemerisSet passes its text on; it takes effect before the first ephemeris request,
    so each case runs in a fresh interpreter."""

    SCRIPT = ('e = telvac.new_Body(); telvac.Body_number_set(e, 3)\n'
              's = telvac.new_Body(); telvac.Body_number_set(s, 10)\n'
              'print(repr(telvac.AppPlanet(2460390.0, s, e)))\n')

    def output_of(self, setup, script=SCRIPT):
        # Buffered output, as a pipe normally has: the order of texts then depends on who
        # writes them, not on when each write is flushed.
        env = dict(os.environ)
        env.pop('PYTHONUNBUFFERED', None)
        out = subprocess.check_output([sys.executable, '-c', 'import telvac\n' + setup + script],
                                      cwd=os.path.dirname(os.path.abspath(__file__)), env=env)
        return out.decode('ascii', 'backslashreplace' if PY3 else 'replace')

    def run_script(self, setup):
        return eval(self.output_of(setup).strip().splitlines()[-1])

    def test_given_file_is_used(self):
        default = self.run_script('')
        self.assertEqual(default[0], 0)
        missing = self.run_script('telvac.EphemerisSet("/nonexistent/telvac/JPLEPH")\n')
        self.assertNotEqual(missing[0], 0)
        self.assertEqual(missing[1:], (0.0, 0.0, 0.0))
        long_name = self.run_script('telvac.EphemerisSet("/nonexistent/" + "d" * 3000)\n')
        self.assertNotEqual(long_name[0], 0)
        path = os.environ.get('TELVAC_EPHEMERIS_BUILD_PATH')
        if path and os.path.exists(path):
            chosen = self.run_script('telvac.EphemerisSet(%r)\n' % path)
            self.assertTrue(same(chosen, default))

    def test_names_as_open_takes_them(self):
        """str, bytes, path-like objects (and under 2.7 unicode) name the file; a name that
        is not UTF-8 works; None returns to the default search."""
        import shutil
        import tempfile
        path = os.environ.get('TELVAC_EPHEMERIS_BUILD_PATH')
        if not (path and os.path.exists(path)):
            self.skipTest('no bundled ephemeris')
        default = self.run_script('')
        tmp = tempfile.mkdtemp()
        try:
            plain = os.path.join(tmp, 'de405.bin')
            shutil.copy(path, plain)
            names = ['%r' % plain, 'u%r' % plain if not PY3 else '%r' % plain.encode('ascii')]
            if PY3:
                odd = os.fsencode(tmp) + b'/de405-\xff\xfe.bin'  # not UTF-8
                os.symlink(plain, odd)
                names += ['%r' % odd, 'os.fsdecode(%r)' % odd, 'pathlib.Path(%r)' % plain,
                          'pathlib.PurePosixPath(os.fsdecode(%r))' % odd]
            else:
                odd = os.path.join(tmp, u'de405-\u00e9.bin')
                os.symlink(plain, odd.encode('utf-8'))
                names += ['%r' % odd]
            for name in names:
                got = self.run_script('import os, pathlib\ntelvac.EphemerisSet(%s)\n' % name
                                      if PY3 else 'telvac.EphemerisSet(%s)\n' % name)
                self.assertTrue(same(got, default), (name, got))
            # A name that does not open, then None: the default search again.
            back = self.run_script('telvac.EphemerisSet("/nonexistent/x")\n'
                                   'telvac.EphemerisSet(None)\n')
            self.assertTrue(same(back, default), back)
        finally:
            shutil.rmtree(tmp)

    def test_refused_names(self):
        nul_error = ValueError if PY3 else TypeError
        for arg, error in ((3, TypeError), (1.5, TypeError), (['x'], TypeError),
                           ('a\0b', nul_error), (b'a\0b', nul_error)):
            self.assertRaises(error, telvac.EphemerisSet, arg)
        if PY3:
            self.assertRaises(UnicodeEncodeError, telvac.EphemerisSet, u'\ud800')

    def test_messages_go_through_sys_stdout(self):
        """The loader's message comes out between the rows printed around it, through a
        pipe, and a replaced sys.stdout receives it."""
        setup = ('import sys\n'
                 'telvac.EphemerisSet("/nonexistent/telvac/JPLEPH")\n'
                 'e = telvac.new_Body(); telvac.Body_number_set(e, 3)\n'
                 's = telvac.new_Body(); telvac.Body_number_set(s, 10)\n')
        message = '\n Unable to open ephemeris file: /nonexistent/telvac/JPLEPH.\n'
        out = self.output_of(setup, 'print("row 1")\n'
                                    'telvac.AppPlanet(2460390.0, s, e)\n'
                                    'print("row 2")\n')
        self.assertEqual(out, 'row 1\n' + message + 'row 2\n')
        caught = self.output_of(setup, (
            'import io\n'
            'buf = io.StringIO() if sys.version_info[0] >= 3 else io.BytesIO()\n'
            'old, sys.stdout = sys.stdout, buf\n'
            'status = telvac.AppPlanet(2460390.0, s, e)[0]\n'
            'sys.stdout = old\n'
            'print(repr((status, buf.getvalue())))\n'))
        status, text = eval(caught.strip().splitlines()[-1])
        self.assertNotEqual(status, 0)
        self.assertEqual(text, message)
        if PY3:
            redirected = self.output_of(setup, (
                'import contextlib, io\n'
                'buf = io.StringIO()\n'
                'with contextlib.redirect_stdout(buf):\n'
                '    telvac.AppPlanet(2460390.0, s, e)\n'
                'print(repr(buf.getvalue()))\n'))
            self.assertEqual(redirected, repr(message) + '\n')


if __name__ == '__main__':
    unittest.main()
