# The C functions of the loaded telvac module, reached through ctypes, and helpers shared by
# the module tests.  Calling the same shared object's C functions on the same records lets the
# tests compare a script's results with the library's, bit for bit.
import ctypes
import struct
import sys

import telvac

PY3 = sys.version_info[0] >= 3

lib = ctypes.CDLL(telvac.__file__)

_d = ctypes.c_double
_pd = ctypes.POINTER(ctypes.c_double)
_ps = ctypes.POINTER(ctypes.c_short)
_vp = ctypes.c_void_p
_s = ctypes.c_short

_signatures = {
    'julian_date': (_d, [_s, _s, _s, _d]),
    'cal_date': (None, [_d, _ps, _ps, _ps, _pd]),
    'sidereal_time': (None, [_d, _d, _d, _pd]),
    'earthtilt': (None, [_d, _pd, _pd, _pd, _pd, _pd]),
    'app_star': (_s, [_d, _vp, _vp, _pd, _pd]),
    'virtual_star': (_s, [_d, _vp, _vp, _pd, _pd]),
    'astro_star': (_s, [_d, _vp, _vp, _pd, _pd]),
    'topo_star': (_s, [_d, _vp, _d, _vp, _vp, _pd, _pd]),
    'local_star': (_s, [_d, _vp, _d, _vp, _vp, _pd, _pd]),
    'mean_star': (_s, [_d, _vp, _d, _d, _pd, _pd]),
    'app_planet': (_s, [_d, _vp, _vp, _pd, _pd, _pd]),
    'virtual_planet': (_s, [_d, _vp, _vp, _pd, _pd, _pd]),
    'astro_planet': (_s, [_d, _vp, _vp, _pd, _pd, _pd]),
    'topo_planet': (_s, [_d, _vp, _vp, _d, _vp, _pd, _pd, _pd]),
    'local_planet': (_s, [_d, _vp, _vp, _d, _vp, _pd, _pd, _pd]),
    'equ2hor': (None, [_d, _d, _d, _d, _vp, _d, _d, _s, _pd, _pd, _pd, _pd]),
    'transform_hip': (None, [_vp, _vp]),
    'transform_cat': (None, [_s, _d, _vp, _d, ctypes.c_char_p, _vp]),
}
for _name, (_res, _args) in _signatures.items():
    _f = getattr(lib, _name)
    _f.restype = _res
    _f.argtypes = _args


def address(handle):
    """The address a pointer string carries (lowercase hexadecimal after the "_")."""
    if handle == 'NULL':
        return 0
    digits = ''
    for ch in handle[1:]:
        if ch not in '0123456789abcdef':
            break
        digits += ch
    return int(digits or '0', 16)


def bits(x):
    """A float's bit pattern, so that equality is exact (NaN equals the same NaN)."""
    return struct.pack('<d', x)


def same(a, b):
    """True when two results (tuples of ints and floats, or one value) are identical."""
    if isinstance(a, tuple) or isinstance(b, tuple):
        if not (isinstance(a, tuple) and isinstance(b, tuple)) or len(a) != len(b):
            return False
        return all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, float) and isinstance(b, float) and bits(a) == bits(b)
    return a == b


def _doubles(n):
    return [ctypes.c_double(0.0) for _ in range(n)]


def _call_place(name, ins, n_out):
    out = _doubles(n_out)
    status = getattr(lib, name)(*(list(ins) + [ctypes.byref(o) for o in out]))
    return (status,) + tuple(o.value for o in out)


def c_result(entry, args):
    """The library's result for the entry point's script arguments, packed like the module's."""
    a = list(args)
    if entry in ('AppStar', 'VirtualStar', 'AstroStar'):
        return _call_place(_CNAME[entry], [a[0], address(a[1]), address(a[2])], 2)
    if entry in ('TopoStar', 'LocalStar'):
        return _call_place(_CNAME[entry], [a[0], address(a[1]), a[2], address(a[3]), address(a[4])], 2)
    if entry in ('AppPlanet', 'VirtualPlanet', 'AstroPlanet'):
        return _call_place(_CNAME[entry], [a[0], address(a[1]), address(a[2])], 3)
    if entry in ('TopoPlanet', 'LocalPlanet'):
        return _call_place(_CNAME[entry], [a[0], address(a[1]), address(a[2]), a[3], address(a[4])], 3)
    if entry == 'MeanStar':
        return _call_place('mean_star', [a[0], address(a[1]), a[2], a[3]], 2)
    if entry == 'EarthTilt':
        out = _doubles(5)
        lib.earthtilt(a[0], *[ctypes.byref(o) for o in out])
        return tuple(o.value for o in out)
    if entry == 'Equ2Hor':
        out = _doubles(4)
        lib.equ2hor(a[0], a[1], a[2], a[3], address(a[4]), a[5], a[6], a[7],
                    *[ctypes.byref(o) for o in out])
        return tuple(o.value for o in out)
    raise KeyError(entry)


_CNAME = {
    'AppStar': 'app_star', 'VirtualStar': 'virtual_star', 'AstroStar': 'astro_star',
    'TopoStar': 'topo_star', 'LocalStar': 'local_star',
    'AppPlanet': 'app_planet', 'VirtualPlanet': 'virtual_planet', 'AstroPlanet': 'astro_planet',
    'TopoPlanet': 'topo_planet', 'LocalPlanet': 'local_planet',
}


def field_bytes(handle, offset, size):
    """The raw bytes of a record's text field."""
    return ctypes.string_at(address(handle) + offset, size)
