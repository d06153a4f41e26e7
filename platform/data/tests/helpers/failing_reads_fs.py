#!/usr/bin/python3
"""A disk that cannot read a stretch of one file, for the tests.

Mounts at MOUNTPOINT a file system that passes every call to the folder
BACKING, but for the reads of the file named in the control file that touch
its stretch: those fail as a failing disk's do (EIO), or come back short, as
if the file ended where the stretch begins (the kernel's read(2) then answers
fewer bytes than the file's length holds; mount with --direct-io, or the
kernel takes the short read for the file's end and shortens it).

The control file holds one line, "NAME OFFSET LENGTH eio|short", or nothing
(every read as usual); it is read again whenever it changes, so a test
spoils the disk and mends it while the file system stays mounted.

The program runs in the foreground. It ends (unmounting) when the process
that started it ends, and it writes one byte to --ready-fd once the mount
answers; it keeps that descriptor open until it exits, so the starter also
learns of its end.
"""
import argparse
import ctypes
import errno
import os
import signal
import sys
import threading

import fusepy


class Stretch:
    def __init__(self, name="", offset=0, length=0, mode="eio"):
        self.name = name
        self.offset = offset
        self.length = length
        self.mode = mode

    def touches(self, name, offset, size):
        return (self.length > 0 and name == self.name and offset < self.offset + self.length
                and self.offset < offset + size)


class FailingReads(fusepy.Operations):
    use_ns = True

    def __init__(self, backing, control, ready_fd):
        self.backing = backing
        self.control = control
        self.ready_fd = ready_fd
        self.guard = threading.Lock()
        self.seen = None
        self.stretch = Stretch()

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _current(self):
        try:
            st = os.stat(self.control)
            key = (st.st_ino, st.st_mtime_ns, st.st_size)
        except FileNotFoundError:
            key = None
        with self.guard:
            if key != self.seen:
                self.seen = key
                self.stretch = Stretch()
                if key is not None:
                    with open(self.control) as f:
                        words = f.read().split()
                    if len(words) == 4:
                        self.stretch = Stretch(words[0], int(words[1]), int(words[2]), words[3])
            return self.stretch

    def init(self, path):
        if self.ready_fd >= 0:
            os.write(self.ready_fd, b"1")

    # Names and attributes.
    def getattr(self, path, fh=None):
        st = os.fstat(fh) if fh is not None else os.lstat(self._path(path))
        names = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime",
                 "st_ctime", "st_ino", "st_blocks", "st_blksize")
        attrs = {name: getattr(st, name) for name in names}
        for name in ("st_atime", "st_mtime", "st_ctime"):
            attrs[name] = getattr(st, name + "_ns")
        return attrs

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {name: getattr(st, name) for name in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
            "f_flag", "f_frsize", "f_namemax")}

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), ns=times)

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def symlink(self, target, source):
        os.symlink(source, self._path(target))

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self._path(path), length)

    # Files.
    def open(self, path, flags):
        return os.open(self._path(path), flags & ~os.O_CREAT)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_RDWR | os.O_CREAT, mode)

    def read(self, path, size, offset, fh):
        stretch = self._current()
        if stretch.touches(os.path.basename(path), offset, size):
            if stretch.mode != "short":
                raise fusepy.FuseOSError(errno.EIO)
            size = max(0, stretch.offset - offset)
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        if datasync:
            os.fdatasync(fh)
        else:
            os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("backing")
    parser.add_argument("mountpoint")
    parser.add_argument("--control", required=True)
    parser.add_argument("--ready-fd", type=int, default=-1)
    parser.add_argument("--parent", type=int, default=0,
                        help="the process whose end ends this one")
    parser.add_argument("--direct-io", action="store_true")
    args = parser.parse_args()
    if args.parent:
        # Ended with its starter: SIGTERM lets the file system unmount itself.
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() != args.parent:
            return 1
    fusepy.FUSE(FailingReads(args.backing, args.control, args.ready_fd), args.mountpoint,
                foreground=True, fsname="failing_reads", default_permissions=True,
                allow_other=True, direct_io=args.direct_io)
    return 0


if __name__ == "__main__":
    sys.exit(main())
