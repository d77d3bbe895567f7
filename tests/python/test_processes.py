# -*- coding: utf-8 -*-
# The module with several processes and with handles used after they were freed: forked
# workers (multiprocessing with the fork start method, after the parent has made requests)
# give the parent's serial answers; a freed handle never names a later record; and records
# made and freed by the million keep memory bounded.  Both interpreters.
from __future__ import print_function

import multiprocessing
import os
import sys
import unittest

import telvac

PY3 = sys.version_info[0] >= 3
irange = range if PY3 else xrange  # noqa: F821  (no list of a million numbers in 2.7)

KINDS = {
    'Cat': (telvac.new_Cat, telvac.delete_Cat, telvac.Cat_ra_set, telvac.Cat_ra_get),
    'Location': (telvac.new_Location, telvac.delete_Location, telvac.Location_lat_set,
                 telvac.Location_lat_get),
    'Body': (telvac.new_Body, telvac.delete_Body, telvac.Body_number_set,
             telvac.Body_number_get),
}

# Dates over the bundled ephemeris (2000-2040), in an order that jumps between records, never on a record boundary.
DATES = [2451600.63 + (i * 7919 % 14000) + 0.37 * (i % 11) for i in range(2000)]


def make_records():
    earth = telvac.new_Body()
    telvac.Body_type_set(earth, 0)
    telvac.Body_number_set(earth, 3)
    telvac.Body_name_set(earth, 'Earth')
    moon = telvac.new_Body()
    telvac.Body_type_set(moon, 0)
    telvac.Body_number_set(moon, 11)
    telvac.Body_name_set(moon, 'Moon')
    star = telvac.new_Cat()
    telvac.Cat_ra_set(star, 2.53)
    telvac.Cat_dec_set(star, 89.26)
    telvac.Cat_promora_set(star, 19.877)
    telvac.Cat_promodec_set(star, -1.52)
    telvac.Cat_parallax_set(star, 0.0075)
    return earth, moon, star


RECORDS = None


def places(tjd):
    earth, moon, star = RECORDS
    return (telvac.AppPlanet(tjd, moon, earth), telvac.AppStar(tjd, earth, star))


def use_bundled_ephemeris():
    path = os.environ.get('TELVAC_EPHEMERIS_BUILD_PATH')
    if not path or not os.path.exists(path):
        raise unittest.SkipTest('bundled ephemeris missing')
    telvac.EphemerisSet(path)


def resident_kib():
    with open('/proc/self/statm') as f:
        return int(f.read().split()[1]) * os.sysconf('SC_PAGE_SIZE') // 1024


class ForkedWorkers(unittest.TestCase):
    def test_pool_after_a_request_in_the_parent(self):
        global RECORDS
        use_bundled_ephemeris()
        RECORDS = make_records()
        # The request before the fork opens the file and holds a record in the parent.
        self.assertEqual(places(2455197.5)[0][0], 0)
        serial = [places(d) for d in DATES]
        self.assertTrue(all(p[0][0] == 0 and p[1][0] == 0 for p in serial))
        if PY3:
            pool = multiprocessing.get_context('fork').Pool(4)
        else:
            pool = multiprocessing.Pool(4)
        try:
            # The parent keeps computing while the workers do.
            result = pool.map_async(places, DATES, chunksize=25)
            again = [places(d) for d in reversed(DATES)]
            forked = result.get(600)
        finally:
            pool.close()
            pool.join()
        wrong = [d for d, a, b in zip(DATES, forked, serial) if a != b]
        self.assertEqual(wrong, [], '%d of %d places differ in the workers' % (len(wrong), len(DATES)))
        again.reverse()
        wrong = [d for d, a, b in zip(DATES, again, serial) if a != b]
        self.assertEqual(wrong, [], '%d places differ in the parent' % len(wrong))


class StaleHandles(unittest.TestCase):
    def test_a_freed_handle_never_names_a_later_record(self):
        for kind, (new, delete, set_field, get_field) in sorted(KINDS.items()):
            for trial in range(1000):
                old = new()
                set_field(old, 1)
                delete(old)
                fresh = new()
                set_field(fresh, 2)
                self.assertNotEqual(old, fresh, kind)
                with self.assertRaises(ValueError):
                    get_field(old)
                with self.assertRaises(ValueError):
                    set_field(old, 3)
                with self.assertRaises(ValueError):
                    delete(old)
                self.assertEqual(get_field(fresh), 2)
                delete(fresh)

    def test_a_freed_handle_is_refused_by_the_computations(self):
        use_bundled_ephemeris()
        earth, moon, star = make_records()
        telvac.delete_Cat(star)
        telvac.delete_Body(moon)
        again = make_records()
        with self.assertRaises(ValueError):
            telvac.AppStar(2455197.5, earth, star)
        with self.assertRaises(ValueError):
            telvac.AppPlanet(2455197.5, moon, earth)
        self.assertEqual(telvac.AppPlanet(2455197.5, again[1], again[0])[0], 0)

    def test_memory_stays_bounded(self):
        if 'libasan' in os.environ.get('LD_PRELOAD', ''):
            # The sanitizer's quarantine keeps freed table nodes resident on purpose.
            self.skipTest('resident memory is not the module\'s under the address sanitizer')
        for new, delete, _, _ in KINDS.values():
            for _ in irange(20000):
                delete(new())
        before = resident_kib()
        for _ in irange(300000):
            telvac.delete_Cat(telvac.new_Cat())
        grown = resident_kib() - before
        self.assertLess(grown, 4096, 'resident memory grew by %d KiB' % grown)


if __name__ == '__main__':
    unittest.main()
