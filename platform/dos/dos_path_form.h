// How a path in DOS form ("C:\SOUNDS\X.VOC", "A:X.VOC", "SUB\X.VOC") becomes
// a Linux path. One mapping for every program: the virtual PC's DOS uses it
// with its current drive and directories, the plain tools through
// dos_path_to_host as a program just started on C:.
//
// C: is the Linux file system, backslashes and slashes alike; A: and B:
// stand for the directories named by SONIVEX_DRIVE_A and SONIVEX_DRIVE_B
// (on a machine with one diskette drive both letters are that drive).
#pragma once
#include <string>

constexpr int DOS_DRIVE_A = 0, DOS_DRIVE_B = 1, DOS_DRIVE_C = 2;

// Splits "X:rest" into its drive number (A = 0) and the rest; a path
// without a letter is on `current`.
const char *dos_path_split_drive(const char *path, int current, int *drive);
// Whether the drive exists on a machine with `floppies` diskette drives.
bool dos_path_drive_exists(int drive, int floppies);
// The directory diskette drive `drive` stands for, or nullptr when not ready.
const char *dos_path_diskette_root(int drive, int floppies);
// The rest of a path on C: in Linux form ("" is the current directory).
std::string dos_path_on_c(const char *rest);
// The rest of a path on a diskette below its root: made absolute against
// the drive's current directory `cur` ("" or "DIR/SUB") and resolved
// lexically, so that ".." never leaves the drive.
std::string dos_path_on_diskette(const std::string &cur, const char *rest);

// For a program that is not on the virtual PC: the Linux path for `path`,
// on C: with the diskettes at their roots and as many diskette drives as
// SONIVEX_FLOPPIES says. False when the drive does not exist or is not ready.
bool dos_path_to_host(const char *path, std::string *host);

// Where writing to `path` really lands: a symbolic link is followed (also
// one that points at nothing yet) until the file it names, so that an
// output replaced beside its target keeps the link. Other paths come back
// as they are.
std::string host_link_target(const std::string &path);
