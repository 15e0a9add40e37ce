// DOS services of the virtual PC, mapped onto Linux.
//
// Paths: "\" and "/" both separate; "X:" names a drive. Drive C: is the
// Linux file system ("C:\" is "/"), A: and B: are the diskette drives of the
// machine settings; names keep the case they are typed in. The current drive
// and each drive's current directory are the program's own. A diskette drive
// is the directory named by SONIVEX_DRIVE_A (SONIVEX_DRIVE_B for a second
// drive; with one drive both letters are A's); without one it is not ready.
#pragma once
#include <cstdint>

// Error codes returned (negated) by the file calls, as DOS numbers them.
constexpr int DOSERR_NOT_FOUND = 2;
constexpr int DOSERR_PATH = 3;
constexpr int DOSERR_ACCESS = 5;
constexpr int DOSERR_HANDLE = 6;
constexpr int DOSERR_DRIVE = 15;
constexpr int DOSERR_DISK_FULL = 39;  // reported by dos_write as a short count

enum { DOS_READ = 0, DOS_WRITE = 1, DOS_RDWR = 2 };
// Open an existing regular file (binary). >= 0 handle, < 0 -DOSERR_*.
// Device names and anything that is not a regular file are refused.
int dos_open(const char *path, int access);
// Create, or truncate an existing file, for writing, normal permissions.
int dos_creat(const char *path);
// Bytes transferred; fewer than asked on end of file or disk full; < 0 error.
long dos_read(int h, void *buf, long n);
long dos_write(int h, const void *buf, long n);
long dos_lseek(int h, long off, int whence);  // whence 0 set, 1 cur, 2 end
long dos_filelength(int h);
int dos_close(int h);
int dos_rename(const char *from, const char *to);  // replaces an existing 'to'
// A new version of the regular file `path` (or a new file), written through
// the handle and put in the file's place only by dos_replace_commit, so that
// a failure or an end before it leaves the file as it was and nothing
// beside it. Through a symbolic link the file it names is replaced; the
// replaced file's permissions and owner are kept. >= 0 handle, < 0
// -DOSERR_* (a file that may not be written: -DOSERR_ACCESS).
int dos_create_replacement(const char *path);
// Closes the handle and puts the new version in place (on disk); 0, or < 0
// with the file as it was. dos_close on such a handle discards it.
int dos_replace_commit(int h);
void dos_replace_discard(int h);
int dos_unlink(const char *path);
// The Linux path a DOS path stands for (for messages and tests).
bool dos_host_path(const char *path, char *out, int out_size);

// Find-first / find-next. Attributes as DOS has them.
constexpr uint8_t FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_LABEL = 0x08, FA_DIREC = 0x10,
                  FA_ARCH = 0x20;
struct ffblk {
    uint8_t ff_attrib;
    uint16_t ff_ftime, ff_fdate;
    int32_t ff_fsize;
    char ff_name[256];
    // search state
    void *ff_dir;
    char ff_pattern[256];
    uint8_t ff_want;
};
// attrib: as DOS, ordinary files are always found; FA_DIREC, FA_HIDDEN,
// FA_SYSTEM add those. 0 on success, -DOSERR_NOT_FOUND when no (more) match.
int dos_findfirst(const char *pattern, ffblk *f, int attrib);
int dos_findnext(ffblk *f);

// Directories and drives (drive numbers 0 = A).
int dos_getdisk();
int dos_setdisk(int drive);                         // returns the number of drives
int dos_getcurdir(int drive, char *dir, int size);  // drive 0 = current, 1 = A; no drive, no leading "\"
int dos_chdir(const char *path);
// Whether the machine has a drive with that number.
bool dos_drive_exists(int drive);

// Memory: the largest block the program can obtain, in bytes.
uint32_t dos_largest_block();
// A run that asks for more than the machine's setting gets a machine with
// that much free memory (as if it had been started on a larger one).
void dos_memory_wanted(uint32_t bytes);

// Console. Keys come from the keyboard (the BIOS buffer); kbhit does not
// wait, getch waits halting. Text goes to standard output.
int dos_kbhit();
int dos_getch();
int dos_getche();
void dos_putch(int c);
void dos_puts(const char *s);

// Break handling (INT 23h). The handler runs at the next console call or
// halt after a break; returning 0 ends the program, nonzero goes on.
using dos_break_fn = int (*)();
void dos_ctrlbrk(dos_break_fn fn);
// Critical errors (INT 24h): the handler decides for a failing disk
// operation; returning DOS_CRIT_FAIL makes the call fail with an error.
constexpr int DOS_CRIT_IGNORE = 0, DOS_CRIT_RETRY = 1, DOS_CRIT_ABORT = 2, DOS_CRIT_FAIL = 3;
using dos_crit_fn = int (*)(int errval, int ax, int bp, int si);
void dos_harderr(dos_crit_fn fn);
// Takes a pending break request (DOS and BIOS calls and cpu_halt call this).
void dos_check_break();

// The programs' own clock (INT 21h 2Ch/2Dh). Setting it never touches the
// host's clock; it only moves the offset the programs read.
void dos_settime(int hour, int min, int sec, int hund);
void dos_gettime(int *hour, int *min, int *sec, int *hund);

// Whether a command-line argument is a switch ("/X..." or "-X...", at
// least two characters, no further slash) rather than a file name.
bool dos_arg_is_option(const char *arg);

// Program end: restores the host (terminal, window, sound) and exits.
[[noreturn]] void dos_exit(int code);
