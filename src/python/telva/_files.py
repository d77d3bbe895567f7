"""The one way the telva package and its tools open a file to read and write a file.

Reading: open_regular opens regular files only, without blocking (a FIFO never hangs the
open) and close-on-exec, refuses a file above a size cap, and takes a path as str, bytes or
os.PathLike (a str with surrogate escapes stands for the file-system bytes it came from).
check_regular does the same for a file a C function of the library opens itself: it opens
and closes the file and hands back the path as file-system bytes for the C call.

Writing: replacing(target) yields a file object on a new file made exclusively in target's
directory (never an existing name, never through a symbolic link); when the block ends
normally the file is flushed, synced and renamed onto target, otherwise (an exception, an
interruption) it is removed and an existing target stays as it was.  made_directory does the
same for a scratch folder of parts.

Every failure is a FileError, an OSError with errno, the path (filename) and the path in
its message.  Only the standard library is used, so the chart script can load this file on
its own.
"""

import contextlib
import errno
import os
import shutil
import stat
import tempfile

__all__ = ["FileError", "fs_bytes", "shown", "printable", "open_regular", "check_regular", "read_regular",
           "replacing", "made_directory"]

#: The cap on files read whole when the caller names none (bytes).
DEFAULT_CAP = 1 << 30


class FileError(OSError):
    """A file could not be read or written: missing, unreadable, not a regular file (a
    directory, a FIFO, a device), larger than its format allows, or not writable.  errno and
    filename are set; the message names the file."""


def fs_bytes(path):
    """The path as file-system bytes: str (surrogate escapes become the bytes they stand
    for), bytes or os.PathLike.  TypeError for anything else; FileError for a NUL byte."""
    if isinstance(path, (bool, int)) or path is None:
        raise TypeError("a path must be str, bytes or os.PathLike, not %s" % type(path).__name__)
    try:
        raw = os.fsencode(os.fspath(path))
    except TypeError:
        raise TypeError("a path must be str, bytes or os.PathLike, not %s"
                        % type(path).__name__) from None
    if b"\0" in raw:
        raise FileError(errno.EINVAL, "a path cannot hold a NUL byte", os.fsdecode(raw))
    return raw


def shown(path):
    """A path as text for messages (undecodable bytes as surrogate escapes)."""
    try:
        return os.fsdecode(os.fspath(path))
    except TypeError:
        return repr(path)


def printable(path):
    """A path as text that any terminal can print (undecodable bytes as backslash escapes)."""
    try:
        return os.fsencode(os.fspath(path)).decode("utf-8", "backslashreplace")
    except TypeError:
        return repr(path)


def _error(exc, what, path):
    """A FileError from an OSError raised on path."""
    reason = exc.strerror or str(exc)
    return FileError(exc.errno or errno.EIO, "cannot read %s: %s" % (what, reason), shown(path))


def _kind(mode):
    if stat.S_ISDIR(mode):
        return errno.EISDIR, "a directory, not a regular file"
    if stat.S_ISFIFO(mode):
        return errno.EINVAL, "a FIFO, not a regular file"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return errno.EINVAL, "a device, not a regular file"
    if stat.S_ISSOCK(mode):
        return errno.EINVAL, "a socket, not a regular file"
    return errno.EINVAL, "not a regular file"


def _open_fd(path, what, cap):
    raw = fs_bytes(path)
    flags = os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | getattr(os, "O_NOCTTY", 0)
    try:
        fd = os.open(raw, flags)
    except OSError as exc:
        raise _error(exc, what, raw) from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            code, reason = _kind(st.st_mode)
            raise FileError(code, "cannot read %s: %s" % (what, reason), shown(raw))
        if cap is not None and st.st_size > cap:
            raise FileError(errno.EFBIG, "cannot read %s: %d bytes, more than the %d such a "
                            "file can hold" % (what, st.st_size, cap), shown(raw))
    except BaseException:
        os.close(fd)
        raise
    return fd, raw, st


def open_regular(path, what="the file", cap=DEFAULT_CAP):
    """A binary file object of the regular file at path, for reading.

    path  str, bytes or os.PathLike
    what  the file's role, for messages ("the ephemeris file", "INPUT")
    cap   the largest size accepted in bytes (None: any)
    Raises FileError; TypeError for a path of another type."""
    fd, raw, _ = _open_fd(path, what, cap)
    try:
        f = os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise
    return f


def check_regular(path, what="the file", cap=DEFAULT_CAP):
    """Checks that path is a regular file that can be opened to read (as open_regular) and
    returns (path as file-system bytes, its size) for a C function that opens it itself."""
    fd, raw, st = _open_fd(path, what, cap)
    os.close(fd)
    return raw, st.st_size


def read_regular(path, what="the file", cap=DEFAULT_CAP):
    """The whole content of the regular file at path (bytes), as open_regular opens it."""
    with open_regular(path, what, cap) as f:
        try:
            return f.read(cap + 1 if cap is not None else -1)
        except OSError as exc:
            raise _error(exc, what, path) from None


def _umask():
    """The process's umask, read without changing it where the system tells it."""
    try:
        with open_regular("/proc/self/status", "the process's status", cap=None) as f:
            for line in f:
                if line.startswith(b"Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError, IndexError):
        pass
    return 0o022


def _write_error(exc, what, path):
    reason = exc.strerror or str(exc)
    return FileError(exc.errno or errno.EIO, "cannot write %s: %s" % (what, reason), shown(path))


@contextlib.contextmanager
def replacing(target, what="the output", *, text=False, encoding="utf-8", newline=None):
    """A file object for the new content of target, renamed onto it when the block ends
    normally.

    The file is made exclusively (mkstemp) in target's directory under a name of its own, so
    no existing file, link or earlier temporary file is opened or followed; an existing
    target, or a symbolic link at target's name, is replaced by the rename, never written
    through.  On an exception (KeyboardInterrupt included) the new file is removed and the
    exception goes on; target is then as it was.  The file gets the permissions of a new file
    (0666 less the umask), or those of the regular file it replaces.
    text      a text file (encoding, newline as open) instead of a binary one
    Raises FileError when the file cannot be made, written or renamed."""
    raw = fs_bytes(target)
    directory, name = os.path.split(os.path.abspath(raw))
    if not name:
        raise FileError(errno.EISDIR, "cannot write %s: the name is a directory" % what,
                        shown(raw))
    try:
        fd, tmp = tempfile.mkstemp(prefix=b"." + name + b".", suffix=b".tmp", dir=directory)
    except OSError as exc:
        raise _write_error(exc, what, raw) from None
    owned = True  # fd is ours to close until the file object has it
    try:
        try:
            st = os.stat(raw, follow_symlinks=False)
            mode = stat.S_IMODE(st.st_mode) if stat.S_ISREG(st.st_mode) else None
        except OSError:
            mode = None
        if mode is None:
            mode = 0o666 & ~_umask()
        f = os.fdopen(fd, "w" if text else "wb", encoding=encoding if text else None,
                      newline=newline if text else None)
        owned = False
        with f:
            yield f
            try:
                f.flush()
                os.fsync(f.fileno())
                os.fchmod(f.fileno(), mode)
            except OSError as exc:
                raise _write_error(exc, what, raw) from None
        try:
            os.replace(tmp, raw)
        except OSError as exc:
            raise _write_error(exc, what, raw) from None
    except BaseException:
        if owned:
            with contextlib.suppress(OSError):
                os.close(fd)
        with contextlib.suppress(OSError):
            os.unlink(tmp)
        raise


@contextlib.contextmanager
def made_directory(beside, what="the parts folder"):
    """A new folder made exclusively (mkdtemp) in the directory of the path beside, removed
    with everything in it when the block ends, however it ends.  Yields its path (str when
    beside is a str, else bytes)."""
    raw = fs_bytes(beside)
    directory, name = os.path.split(os.path.abspath(raw))
    try:
        made = tempfile.mkdtemp(prefix=b"." + name + b".parts-", dir=directory)
    except OSError as exc:
        raise _write_error(exc, what, raw) from None
    try:
        yield os.fsdecode(made) if isinstance(beside, str) else made
    finally:
        # An interrupt during the removal waits until the folder is gone, then goes on.
        interrupted = None
        while True:
            try:
                shutil.rmtree(made, ignore_errors=True)
                break
            except KeyboardInterrupt as exc:
                interrupted = exc
        if interrupted is not None:
            raise interrupted
