"""One core per process: the telva package's extension runs on the core of the telvac module
(it holds no copy of its own), so what a program sets through one is what the other reads:
the leap-second table, the registry of minor bodies, the ephemeris file named with
setEphemeris.  The library functions are reached on the telvac module itself (through
ctypes), which exports each under its C name.
Run with PYTHONPATH naming the build tree's python3 folder, TELVAC_SOURCE_DIR the source tree
and TELVAC_EPHEMERIS_BUILD_PATH the bundled file.
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

import telva
import telvac

SOURCE = os.environ["TELVAC_SOURCE_DIR"]
EPHEMERIS = os.environ["TELVAC_EPHEMERIS_BUILD_PATH"]
BUNDLED_LEAPS = os.path.join(SOURCE, "data", "leap-seconds.list")
JD_2020 = 2458849.5  # 2020 January 1, 0h UTC

core = ctypes.CDLL(telvac.__file__)  # the loaded module itself: the same handle
core.tai_minus_utc.restype = ctypes.c_short
core.tai_minus_utc.argtypes = [ctypes.c_double, ctypes.POINTER(ctypes.c_double)]
core.civil_use_leap_table.restype = ctypes.c_short
core.civil_use_leap_table.argtypes = [ctypes.c_char_p]
core.civil_leap_table_info.restype = ctypes.c_short
core.civil_leap_table_info.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                       ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]


def tai_minus_utc(jd):
    out = ctypes.c_double()
    status = core.tai_minus_utc(jd, ctypes.byref(out))
    assert status == 0, status
    return out.value


def table_in_use():
    path = ctypes.create_string_buffer(4096)
    leaps = ctypes.c_int()
    assert core.civil_leap_table_info(path, len(path), None, None, ctypes.byref(leaps)) == 0
    return path.value.decode(), leaps.value


def short_leap_table(directory):
    """The bundled table cut after its 1999 entry (TAI - UTC 32 s from then on), unsigned."""
    path = os.path.join(directory, "leap-seconds-to-1999.list")
    with open(BUNDLED_LEAPS) as src, open(path, "w") as out:
        for line in src:
            if line.startswith("#h"):
                continue
            if line[:1].isdigit() and int(line.split()[0]) > 3124137600:  # after 1999 January 1
                continue
            out.write(line)
    return path


class OneCore(unittest.TestCase):
    def test_the_extension_binds_the_modules_functions(self):
        # The extension's own table exports only its init function; the library's functions
        # it calls are those of the telvac module it loaded (its one dependency of the kind).
        extension = ctypes.CDLL(telva._telva.__file__)
        for name in ("app_star", "telva_context_new", "civil_use_leap_table", "telva_minor_register"):
            self.assertEqual(ctypes.cast(getattr(extension, name), ctypes.c_void_p).value,
                             ctypes.cast(getattr(core, name), ctypes.c_void_p).value, name)
        with open("/proc/self/maps") as maps:
            cores = {line.split()[-1] for line in maps
                     if os.path.basename(line.split()[-1]).startswith("telvac.")}
        self.assertEqual(cores, {os.path.realpath(telvac.__file__)})

    def test_a_leap_table_set_through_either_is_the_table_of_both(self):
        with tempfile.TemporaryDirectory() as tmp:
            short = short_leap_table(tmp)
            try:
                telva.use_leap_table(short)
                self.assertEqual(table_in_use(), (short, 23))
                self.assertEqual(tai_minus_utc(JD_2020), 32.0)
                self.assertAlmostEqual((telva.utc_to_tt(JD_2020) - JD_2020) * 86400.0, 64.184, places=4)

                self.assertEqual(core.civil_use_leap_table(BUNDLED_LEAPS.encode()), 0)
                self.assertEqual(telva.leap_table()["path"], BUNDLED_LEAPS)
                self.assertAlmostEqual((telva.utc_to_tt(JD_2020) - JD_2020) * 86400.0, 69.184, places=4)
                self.assertEqual(tai_minus_utc(JD_2020), 37.0)
            finally:
                telva.use_leap_table(None)

    def test_a_minor_body_of_telva_is_a_body_of_telvac(self):
        # Ceres-like elements, the two-body orbit: the body answers to the key it is
        # registered under in the one registry, so telvac's AppPlanet places it.
        ceres = telva.MinorBody.from_elements(2460200.5, a=2.7666, e=0.0785, i=10.587, node=80.255,
                                              peri=73.42, M=291.4, name="Ceres", number=1,
                                              perturbed=False)
        tt = 2460390.0
        ra, dec, dis = telva.body_places(tt, ceres, ephemeris=telva.Ephemeris(EPHEMERIS))
        # The record that names this body in the library, whatever telvac calls it through.
        kind, number, name = ceres._body_record()
        body, earth = telvac.new_Body(), telvac.new_Body()
        for handle, kind, num, label in ((body, kind, number, name), (earth, 0, 3, "Earth")):
            telvac.Body_type_set(handle, kind)
            telvac.Body_number_set(handle, num)
            telvac.Body_name_set(handle, label)
        try:
            status, c_ra, c_dec, c_dis = telvac.AppPlanet(tt, body, earth)
        finally:
            telvac.delete_Body(body)
            telvac.delete_Body(earth)
        self.assertEqual(status, 0)
        self.assertAlmostEqual(c_ra, ra, delta=1e-10)
        self.assertAlmostEqual(c_dec, dec, delta=1e-9)
        self.assertAlmostEqual(c_dis, dis, delta=1e-12)

    def test_a_minor_body_reads_the_file_it_was_made_with(self):
        # In a process of its own: telvac names the bundled file for its default contexts, and
        # a minor body made on a copy of it gives its events from the copy, not from the file
        # telvac named.
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "named-through-telvac.bin")
            shutil.copyfile(EPHEMERIS, copy)
            script = textwrap.dedent("""
                import os, sys
                import telva, telvac
                copy = sys.argv[1]
                telvac.EphemerisSet(sys.argv[2])
                body = telva.MinorBody.from_elements(2460200.5, a=2.7666, e=0.0785, i=10.587,
                                                     node=80.255, peri=73.42, M=291.4,
                                                     perturbed=False, ephemeris=telva.Ephemeris(copy))
                events = body.events(telva.Site(51.4769, -0.0005, 46.0), "2024-03-20", "2024-03-22")
                assert len(events) >= 4, events
                fd = "/proc/self/fd"
                opened = {os.path.realpath(os.path.join(fd, f)) for f in os.listdir(fd)
                          if os.path.exists(os.path.join(fd, f))}
                print(copy in opened, os.path.realpath(sys.argv[2]) in opened)
            """)
            out = subprocess.run([sys.executable, "-c", script, copy, EPHEMERIS], check=True,
                                 capture_output=True, text=True, timeout=300).stdout
            self.assertEqual(out.split(), ["True", "False"])


if __name__ == "__main__":
    unittest.main()
