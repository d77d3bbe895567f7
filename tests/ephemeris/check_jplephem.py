#!/usr/bin/python3
"""The library's SPK reader against an independent one (jplephem) on the tests' kernels.

    check_jplephem.py LIBTELVAC WRITE_SPK BUNDLED WORK_DIR

WRITE_SPK writes type 2 kernels of both byte orders from the bundled DE405 records; both
readers then give the bodies about the solar-system barycentre at dates over the whole span.
The library answers in AU (jpleph_r), so a difference is judged after the rounding of the AU
value itself (one unit in the last place is 1.06 mm at Pluto's distance): at most 1 mm beyond
it.  jplephem takes the date as two parts (whole day, fraction) so that its seconds keep their
precision.  Exits 77 (skipped) without jplephem.
"""
import ctypes
import os
import subprocess
import sys

try:
    import numpy as np
    from jplephem.spk import SPK
except ImportError:
    print("jplephem or numpy missing: skipped")
    sys.exit(77)

KM_AU = 149597870.691
lib_path, writer, bundled, work = sys.argv[1:5]
os.makedirs(work, exist_ok=True)
subprocess.run([writer, bundled, work], check=True)

lib = ctypes.CDLL(lib_path)
lib.telva_context_new.restype = ctypes.c_void_p
lib.telva_context_new.argtypes = [ctypes.c_char_p]
lib.telva_context_free.argtypes = [ctypes.c_void_p]
lib.telva_context_span.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double),
                                   ctypes.POINTER(ctypes.c_double)]
lib.jpleph_r.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_int, ctypes.c_int,
                         ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)]

# jpleph's items and the kernel's chains to the barycentre for them.
CHAINS = {0: [(0, 1)], 1: [(0, 2)], 2: [(0, 3), (3, 399)], 3: [(0, 4)], 4: [(0, 5)],
          5: [(0, 6)], 6: [(0, 7)], 7: [(0, 8)], 8: [(0, 9)], 9: [(0, 3), (3, 301)],
          10: [(0, 10)]}
failed = False
for name in ("de405-ltl.bsp", "de405-big.bsp"):
    path = os.path.join(work, name)
    ctx = lib.telva_context_new(path.encode())
    first, last = ctypes.c_double(), ctypes.c_double()
    assert lib.telva_context_span(ctx, ctypes.byref(first), ctypes.byref(last)) == 0, name
    dates = np.arange(first.value, last.value, 7.3)
    whole = np.floor(dates)
    frac = dates - whole
    kernel = SPK.open(path)
    worst = worst_raw = worst_vel = 0.0
    where = None
    pos = (ctypes.c_double * 3)()
    vel = (ctypes.c_double * 3)()
    for targ, chain in CHAINS.items():
        ref = sum(kernel[c, t].compute(whole, frac) for c, t in chain)  # km, (3, n)
        ref_vel = sum(kernel[c, t].compute_and_differentiate(whole, frac)[1] for c, t in chain)
        for i, t in enumerate(dates):
            assert lib.jpleph_r(ctx, t, targ, 11, pos, vel) == 0, (name, targ, t)
            for k in range(3):
                au = pos[k]
                ulp = np.spacing(abs(au)) * KM_AU
                d = abs(au * KM_AU - ref[k, i])
                worst_raw = max(worst_raw, d)
                if d - ulp > worst:
                    worst, where = d - ulp, (targ, t)
                # AU/day against km/day.
                worst_vel = max(worst_vel, abs(vel[k] * KM_AU - ref_vel[k, i]))
    kernel.close()
    lib.telva_context_free(ctx)
    print("%s: %d dates x 11 bodies; largest difference %.3f mm (%.3f mm beyond the AU "
          "rounding, body %s at %s); velocity %.3g mm/day"
          % (name, len(dates), worst_raw * 1e6, worst * 1e6, where and where[0],
             where and where[1], worst_vel * 1e6))
    if worst > 1e-6:
        print("FAIL: more than 1 mm beyond the AU rounding")
        failed = True
    if worst_vel > 1e-3:  # 1 m/day: the two readers differentiate the same series
        print("FAIL: velocities differ by more than 1 m/day")
        failed = True
sys.exit(1 if failed else 0)
