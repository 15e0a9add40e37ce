// What the DOS files share: how a DOS path becomes a Linux path, the
// reserved device names, and the way a failed Linux call becomes a DOS
// error (asking the critical-error handler first when it was the disk's
// fault). Not for programs.
#pragma once

// DOS error numbers only these files use.
constexpr int DOSERR_TOO_MANY_FILES = 4;
constexpr int DOSERR_NOT_READY = 21;

// The Linux path for a DOS path. 0, or -DOSERR_DRIVE (no such drive),
// -DOSERR_NOT_READY (diskette drive without a directory), -DOSERR_PATH (too
// long). *drive receives the drive the path is on.
int dos_map_path(const char *path, char *out, int out_size, int *drive);
// As dos_map_path, but a drive that is not ready goes through the
// critical-error handler and comes back as -DOSERR_DRIVE.
int dos_resolve_path(const char *path, char *out, int out_size, int *drive);

// Whether the last component of the path, without its extension, is one of
// the device names CON, NUL, PRN or AUX.
bool dos_is_device_name(const char *path);

// After a Linux call on drive `drive` failed with errno `err`: a disk fault
// (I/O error, write protection, full disk at creation) is put to the
// critical-error handler. Returns 0 when the call should be tried again,
// else the negated DOS error to return. `attempts` counts the retries so
// that a handler that always answers "retry" cannot hang the program.
int dos_failure(int err, int drive, bool writing, int *attempts);

// INT 24h: the installed handler's answer (DOS_CRIT_*) for a disk error;
// without a handler, DOS_CRIT_FAIL. ABORT ends the program here.
int dos_critical_error(int errval, int drive, bool writing);
