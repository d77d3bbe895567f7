# Python-level benchmark of the telvac module, beside its anchors in the same run:
#   AppStar per call through pointer strings   vs  python3-erfa's scalar erfa.atciq
#                                                   (context from erfa.apci13, made once)
#   a record setter (Cat_ra_set)               vs  a plain Python attribute set
# Runs under Python 2.7 and Python 3; the ERFA anchor only where python3-erfa imports.
#   PYTHONPATH=build/python3 /usr/bin/python3 bench/bench_python.py
#   PYTHONPATH=build/python2 /usr/bin/python2.7 bench/bench_python.py
from __future__ import print_function

import sys
import timeit

import telvac

TJD = 2460390.0


def best_per_call(fn, number):
    """The best of several runs, seconds per call."""
    return min(timeit.repeat(fn, number=number, repeat=7)) / number


def main():
    earth = telvac.new_Body()
    telvac.Body_type_set(earth, 0)
    telvac.Body_number_set(earth, 3)
    star = telvac.new_Cat()
    for field, value in (('ra', 2.5303010278), ('dec', 89.2641094444), ('promora', 19.8770),
                         ('promodec', -1.520), ('parallax', 0.0070),
                         ('radialvelocity', -17.0)):
        getattr(telvac, 'Cat_%s_set' % field)(star, value)
    status = telvac.AppStar(TJD, earth, star)[0]
    assert status == 0, status

    app_star = telvac.AppStar
    results = []
    t_app = best_per_call(lambda: app_star(TJD, earth, star), 20000)
    results.append(('BM_AppStar (same date)', t_app))
    dates = [TJD + 0.01 * k for k in range(64)]
    t_app_dates = best_per_call(lambda: [app_star(d, earth, star) for d in dates], 300) / len(dates)
    results.append(('BM_AppStar (new date each call)', t_app_dates))

    t_atciq = None
    agreement = None
    try:
        import erfa
        import math
        astrom, _eo = erfa.apci13(2400000.5, TJD - 2400000.5)
        rc = 2.5303010278 * 15.0 * math.pi / 180.0
        dc = 89.2641094444 * math.pi / 180.0
        pr = 19.8770 * 15.0 / 100.0 / 206264.80624709636  # dRA/dt, radians per year
        pd = -1.520 / 100.0 / 206264.80624709636
        atciq = erfa.atciq
        t_atciq = best_per_call(lambda: atciq(rc, dc, pr, pd, 0.0070, -17.0, astrom), 20000)
        results.append(('BM_erfa_atciq (scalar, context from apci13)', t_atciq))
        # The two places agree to the models' difference: CIRS right ascension less the
        # equation of the origins is the right ascension from the true equinox.
        ri, di = atciq(rc, dc, pr, pd, 0.0070, -17.0, astrom)
        _s, ra, dec = app_star(TJD, earth, star)
        dra = math.remainder(ra * 15.0 * math.pi / 180.0 - (ri - _eo), 2 * math.pi)
        agreement = (dra * math.cos(di) * 206264.806, (dec * math.pi / 180.0 - di) * 206264.806)
    except ImportError:
        pass

    ra_set = telvac.Cat_ra_set
    t_set = best_per_call(lambda: ra_set(star, 1.25), 100000)
    results.append(('BM_Cat_ra_set', t_set))

    class Plain(object):
        pass
    plain = Plain()

    def attribute_set():
        plain.ra = 1.25
    t_attr = best_per_call(attribute_set, 100000)
    results.append(('BM_python_attribute_set', t_attr))

    print('Python %s' % sys.version.split()[0])
    for name, t in results:
        print('  %-46s %9.1f ns per call' % (name, t * 1e9))
    if t_atciq is not None:
        print('  AppStar / erfa.atciq          = %.3f (target at most 0.5)' % (t_app / t_atciq))
        print('  AppStar new date / erfa.atciq = %.3f' % (t_app_dates / t_atciq))
        print('  AppStar - erfa.atciq place: %.4f arcsec in ra cos dec, %.4f arcsec in dec'
              % agreement)
    else:
        print('  (no python erfa for this interpreter: no AppStar ratio)')
    print('  Cat_ra_set / attribute set    = %.3f' % (t_set / t_attr))
    telvac.delete_Cat(star)
    telvac.delete_Body(earth)


if __name__ == '__main__':
    main()
