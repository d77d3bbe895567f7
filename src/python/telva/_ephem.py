"""The ephemeris files of the package: telva.Ephemeris (a DE file or an SPK kernel opened
for the package's functions), its two errors, the default file every function falls back
to, and the context of the computations that read no ephemeris.
"""

import errno
import os
import threading

from . import _telva
from ._files import FileError

__all__ = ["Ephemeris", "EphemerisError", "EphemerisRangeError"]


class EphemerisError(FileError):
    """The ephemeris file is missing, unreadable, or not a file the library can use (an
    OSError, through FileError: errno and filename are set)."""


class EphemerisRangeError(ValueError):
    """A date lies outside the span that the ephemeris file covers."""


def _open_context(path):
    """The library's context on the ephemeris file at path (file-system bytes), after the
    package's file check; EphemerisError when the file cannot serve."""
    from . import _files

    try:
        raw, _ = _files.check_regular(path, "the ephemeris file", cap=None)
    except FileError as e:
        raise EphemerisError(e.errno, e.strerror, e.filename) from None
    context = _telva.Context(raw)
    if context.span() is None:
        raise EphemerisError(
            errno.EINVAL, "not an ephemeris file this library can use (loader status "
            f"{context.status})", _files.shown(raw))
    return raw, context


class Ephemeris:
    """A JPL ephemeris file, opened for the functions of this package.

    ``start`` and ``end`` are the first and last TDB Julian dates it covers; ``path`` is the
    file's name as text.  One Ephemeris may serve any number of calls, from any number of
    threads at once.

    Parameters
    ----------
    path : str, bytes, os.PathLike or None, optional
        A JPL DE binary file of any layout (as the library's converter writes it, or DE200
        through DE441 as JPL distributes them) or a NAIF SPK kernel (de421.bsp, de440s.bsp,
        ...), told apart by its first bytes; None (the default) takes the library's default
        search: JPLEPH in the working directory, then the bundled file.

    Raises
    ------
    EphemerisError
        An OSError: the file is missing, unreadable, not a regular file or not an ephemeris.
    """

    def __init__(self, path=None):
        if path is None:
            raw, context = self._default()
        else:
            from . import _files

            if isinstance(path, (bool, int)) or not isinstance(path, (str, bytes, os.PathLike)):
                raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
            raw, context = _open_context(_files.fs_bytes(path))
        self._context = context
        self.path = os.fsdecode(raw)
        self.start, self.end = context.span()

    @staticmethod
    def _default():
        # The library's default search: the first candidate that exists and can be used.
        tried = None
        for name in _telva.DEFAULT_EPHEMERIS_CANDIDATES:
            if not os.path.exists(name):
                continue
            try:
                return _open_context(name)
            except EphemerisError as e:
                tried = tried or e
        if tried is not None:
            raise tried
        # None exists: say every place the search looked.
        from . import _files

        places = ["JPLEPH in the working directory"] + [
            _files.printable(p) for p in _telva.DEFAULT_EPHEMERIS_CANDIDATES[1:]]
        raise EphemerisError(errno.ENOENT, "no ephemeris file was found; looked in "
                             + ", ".join(places), "JPLEPH")

    def __repr__(self):
        return f"telva.Ephemeris({self.path!r})  # TDB {self.start} to {self.end}"


_default_lock = threading.Lock()
_default_ephemeris = None
_horizon_context = None


def _ephemeris(ephemeris):
    global _default_ephemeris
    if ephemeris is None:
        with _default_lock:
            if _default_ephemeris is None:
                _default_ephemeris = Ephemeris()
            return _default_ephemeris
    if not isinstance(ephemeris, Ephemeris):
        raise TypeError(f"ephemeris must be a telva.Ephemeris or None, not {type(ephemeris).__name__}")
    return ephemeris


def _no_ephemeris_context():
    """The context of computations that read no ephemeris (horizon coordinates)."""
    global _horizon_context
    with _default_lock:
        if _horizon_context is None:
            _horizon_context = _telva.Context.without_ephemeris()
        return _horizon_context


for _name in __all__:
    globals()[_name].__module__ = "telva"  # public as telva.{_name}
del _name
