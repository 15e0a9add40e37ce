// DOS files, searches, drives and directories on the Linux file system.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/core/host.h"
#include "platform/core/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test runs in a fresh temporary directory that is the current directory, with no drive A
// unless the test sets one.
struct DosFiles : ::testing::Test {
    // mkdtemp replaces the X's in place, so dir then names the directory.
    char dir[64] = "/tmp/dos_files_XXXXXX";
    char old_cwd[4096];

    // The working directory is saved before chdir so TearDown can return to it. The drive variable
    // is cleared before power_on, which reads it (the diskette test sets it and then powers on).
    void SetUp() override
    {
        ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
        ASSERT_TRUE(mkdtemp(dir));
        ASSERT_EQ(chdir(dir), 0);
        unsetenv("SONIVEX_DRIVE_A");
        power_on(0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd), 0);
        // Write permission is restored first so that rm can remove whatever modes a test left
        // behind.
        std::string cmd = std::string("chmod -R u+w ") + dir + " && rm -rf " + dir;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        unsetenv("SONIVEX_DRIVE_A");
    }
    void power_on(int floppies)
    {
        MachineConfig cfg;
        cfg.floppies = floppies;
        machine_power_on_for_test(cfg);
    }
    static void make_file(const char *name, const char *text = "data")
    {
        FILE *f = std::fopen(name, "w");
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
    }
    // Returns the Linux path, or "<refused>" when the DOS path maps to none.
    static std::string host(const char *dos)
    {
        char out[4096];
        return dos_host_path(dos, out, sizeof out) ? out : "<refused>";
    }
};

TEST_F(DosFiles, PathsMapOntoLinux)
{
    struct Case {
        const char *dos, *linux_path;
    } cases[] = {
        {"C:\\SOUNDS\\Bell.VOC", "/SOUNDS/Bell.VOC"},
        {"c:/tmp/x.voc", "/tmp/x.voc"},
        {"C:\\", "/"},
        {"sub\\Mixed.Voc", "sub/Mixed.Voc"},
        {"/home/u/x.voc", "/home/u/x.voc"},
        {"C:rel\\a", "rel/a"},
        {"C:", "."},
        {"", "."},
        {"A:\\X.VOC", "<refused>"},  // no diskette drives on this machine
        {"D:x", "<refused>"},
    };
    // Backslashes become slashes, and letter case is kept. "C:" alone and the empty path both mean
    // ".". A path without a drive stays relative.
    for (const Case &c : cases)
        EXPECT_EQ(host(c.dos), c.linux_path) << c.dos;
}

TEST_F(DosFiles, DisketteDrivesAreDirectoriesThatDotDotCannotLeave)
{
    ASSERT_EQ(mkdir("floppy", 0777), 0);
    ASSERT_EQ(mkdir("floppy/songs", 0777), 0);
    make_file("floppy/songs/a.voc", "diskette");
    std::string root = std::string(dir) + "/floppy";
    // Drive A's root comes from the environment at power-on.
    setenv("SONIVEX_DRIVE_A", root.c_str(), 1);
    power_on(1);

    EXPECT_TRUE(dos_drive_exists(0));
    EXPECT_TRUE(dos_drive_exists(1));  // one drive answers to both letters
    EXPECT_FALSE(dos_drive_exists(3));
    // ".." stops at the drive root, so A:\..\..\x stays inside it. B: answers from the same root.
    EXPECT_EQ(host("A:\\..\\..\\x"), root + "/x");
    EXPECT_EQ(host("B:songs\\a.voc"), root + "/songs/a.voc");

    EXPECT_EQ(dos_chdir("A:\\SONGS_MISSING"), -DOSERR_PATH);
    EXPECT_EQ(dos_chdir("A:songs"), 0);
    // getdisk counts from 0 for A, so 2 is C.
    EXPECT_EQ(dos_getdisk(), 2);  // changing A:'s directory does not change the drive
    dos_setdisk(0);
    EXPECT_EQ(dos_getdisk(), 0);
    char cur[128];
    // getcurdir counts from 1 for A. It returns the directory without a leading backslash.
    ASSERT_EQ(dos_getcurdir(1, cur, sizeof cur), 0);
    EXPECT_STREQ(cur, "songs");
    // With A current and its directory set to songs, a bare name opens floppy/songs/a.voc.
    int h = dos_open("a.voc", DOS_READ);
    ASSERT_GE(h, 0);
    char buf[16] = {};
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "diskette");
    dos_close(h);
}

// Record what the last critical error call received.
int crit_calls, crit_errval, crit_ax;
int fail_answer(int errval, int ax, int, int)
{
    crit_calls++;
    crit_errval = errval;
    crit_ax = ax;
    return DOS_CRIT_FAIL;
}

TEST_F(DosFiles, EmptyDisketteDriveIsNotReadyThroughTheCriticalErrorHandler)
{
    power_on(2);  // no SONIVEX_DRIVE_A: nothing in the drive
    crit_calls = 0;
    dos_harderr(fail_answer);
    // The handler answers Fail, so the open returns a drive error.
    EXPECT_EQ(dos_open("A:\\X.VOC", DOS_READ), -DOSERR_DRIVE);
    EXPECT_EQ(crit_calls, 1);
    // errval 2 is drive not ready. AX holds the drive number in its low byte, and bit 15 is clear
    // for a disk.
    EXPECT_EQ(crit_errval, 2);       // drive not ready
    EXPECT_EQ(crit_ax & 0xFF, 0);    // drive A
    EXPECT_EQ(crit_ax & 0x8000, 0);  // a disk, not a character device
    EXPECT_EQ(host("A:x"), "<refused>");
}

int answer_to_give;
int answer(int, int, int, int)
{
    crit_calls++;
    return answer_to_give;
}

TEST_F(DosFiles, CriticalErrorAnswersDecideWhatAFailedDiskCallDoes)
{
    dos_harderr(answer);
    struct Case {
        int answer, err, calls, result;
    } cases[] = {
        {DOS_CRIT_RETRY, EIO, 4, -DOSERR_ACCESS},  // retried a few times, then it fails
        {DOS_CRIT_FAIL, EROFS, 1, -DOSERR_ACCESS},
        {DOS_CRIT_IGNORE, ENOSPC, 1, -DOSERR_DISK_FULL},  // nothing to ignore into: fails
        {DOS_CRIT_RETRY, ENOENT, 0, -DOSERR_NOT_FOUND},   // not the disk's fault: no question
    };
    for (const Case &c : cases) {
        crit_calls = 0;
        answer_to_give = c.answer;
        int attempts = 0, rc;
        // dos_failure returns 0 to ask for a retry and nonzero when the call is finished. attempts
        // persists across the loop, which limits the retries.
        while ((rc = dos_failure(c.err, 2, true, &attempts)) == 0) {}
        EXPECT_EQ(rc, c.result) << c.err;
        EXPECT_EQ(crit_calls, c.calls) << c.err;
    }
    answer_to_give = DOS_CRIT_ABORT;
    int attempts = 0;
    // Abort ends the process with exit code 1.
    EXPECT_EXIT(dos_failure(EIO, 2, false, &attempts), ::testing::ExitedWithCode(1), "");
}

TEST_F(DosFiles, DeviceNamesAreRefusedWithoutTouchingTheDisk)
{
    // CON, NUL, PRN and AUX are refused in any case, with any extension or directory, for both
    // open and create.
    for (const char *name : {"CON", "con.voc", "Nul", "sub\\PRN.txt", "C:\\AUX"}) {
        EXPECT_EQ(dos_open(name, DOS_READ), -DOSERR_ACCESS) << name;
        EXPECT_EQ(dos_creat(name), -DOSERR_ACCESS) << name;
    }
    DIR *d = opendir(".");
    int entries = 0;
    while (readdir(d))
        entries++;
    closedir(d);
    // Only "." and ".." remain.
    EXPECT_EQ(entries, 2);  // nothing was created
    // Names that only look like devices are ordinary files.
    for (const char *name :
         {"CONSOLE.VOC", "COM.VOC", "LPT0", "NULL", "COM1", "lpt3.voc", "com2.voc", "CLOCK$", "clock$.voc"}) {
        // COM1, LPT3 and CLOCK$ open as ordinary files here.
        int h = dos_creat(name);
        EXPECT_GE(h, 0) << name;
        dos_close(h);
    }
}

TEST_F(DosFiles, OnlyRegularFilesOpen)
{
    ASSERT_EQ(mkfifo("pipe.voc", 0666), 0);
    ASSERT_EQ(mkdir("folder", 0777), 0);
    // A FIFO without a writer would block a plain open forever.
    EXPECT_EQ(dos_open("pipe.voc", DOS_READ), -DOSERR_ACCESS);
    EXPECT_EQ(dos_open("pipe.voc", DOS_WRITE), -DOSERR_ACCESS);
    EXPECT_EQ(dos_creat("pipe.voc"), -DOSERR_ACCESS);
    EXPECT_EQ(dos_open("folder", DOS_READ), -DOSERR_ACCESS);
    EXPECT_EQ(dos_creat("folder"), -DOSERR_ACCESS);
    // /dev/null is a device, so it is refused as well.
    EXPECT_EQ(dos_open("C:\\dev\\null", DOS_READ), -DOSERR_ACCESS);
    EXPECT_EQ(dos_open("missing.voc", DOS_READ), -DOSERR_NOT_FOUND);
    // A directory cannot be unlinked.
    EXPECT_EQ(dos_unlink("folder"), -DOSERR_ACCESS);
}

TEST_F(DosFiles, CreateWriteReadSeekRenameUnlink)
{
    // Fixing the umask makes the created file's mode predictable: 0666 masked by 022 gives 0644.
    mode_t old_mask = umask(022);
    int h = dos_creat("Song.VOC");
    umask(old_mask);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "0123456789", 10), 10);
    // A zero-length read returns 0 even on a write-only handle.
    EXPECT_EQ(dos_read(h, nullptr, 0), 0);
    char c;
    EXPECT_LT(dos_read(h, &c, 1), 0);  // created for writing only
    EXPECT_EQ(dos_close(h), 0);
    // The second close finds the handle already freed.
    EXPECT_EQ(dos_close(h), -DOSERR_HANDLE);
    struct stat st;
    ASSERT_EQ(stat("Song.VOC", &st), 0);  // the case is kept
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    h = dos_open("Song.VOC", DOS_RDWR);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_filelength(h), 10);
    EXPECT_EQ(dos_lseek(h, 4, 0), 4);
    char buf[16] = {};
    EXPECT_EQ(dos_read(h, buf, 3), 3);
    EXPECT_STREQ(buf, "456");
    // whence 2 counts from the end: 10 − 2 = 8, so a read of 16 returns 2 bytes.
    EXPECT_EQ(dos_lseek(h, -2, 2), 8);
    EXPECT_EQ(dos_read(h, buf, 16), 2);  // short at the end of the file
    EXPECT_EQ(dos_lseek(h, 0, 1), 10);
    // Writing at offset 10 extends the file to 12 bytes.
    EXPECT_EQ(dos_write(h, "AB", 2), 2);
    EXPECT_EQ(dos_filelength(h), 12);
    dos_close(h);

    make_file("old.voc", "old contents");
    // Renaming into a missing directory fails.
    EXPECT_LT(dos_rename("Song.VOC", "sub_missing\\x.voc"), 0);
    EXPECT_EQ(dos_rename("Song.VOC", "old.voc"), 0);  // replaces the existing file
    EXPECT_EQ(dos_open("Song.VOC", DOS_READ), -DOSERR_NOT_FOUND);
    h = dos_open("old.voc", DOS_READ);
    EXPECT_EQ(dos_read(h, buf, 16), 12);
    dos_close(h);

    h = dos_creat("old.voc");  // truncates
    EXPECT_EQ(dos_filelength(h), 0);
    dos_close(h);
    EXPECT_EQ(dos_unlink("old.voc"), 0);
    EXPECT_EQ(dos_unlink("old.voc"), -DOSERR_NOT_FOUND);
    // Handle 99 is not in the table.
    EXPECT_EQ(dos_read(99, buf, 1), -DOSERR_HANDLE);
}

// A new version reaches the old file's name only through its commit: a
// close or a new machine before it leaves the old contents and no other
// name in the folder.
TEST_F(DosFiles, AReplacementTakesThePlaceOfTheFileOnlyWhenCommitted)
{
    make_file("old.voc", "old contents");
    chmod("old.voc", 0640);
    char buf[16] = {};
    // On the first pass the handle is closed, which drops the new contents. On the second it is
    // committed. Either way the handle is then gone.
    for (int commit = 0; commit < 2; ++commit) {
        int h = dos_create_replacement("old.voc");
        ASSERT_GE(h, 0);
        EXPECT_EQ(dos_write(h, "new", 3), 3);
        EXPECT_EQ(commit ? dos_replace_commit(h) : dos_close(h), 0);
        EXPECT_EQ(dos_replace_commit(h), -DOSERR_HANDLE);
        int r = dos_open("old.voc", DOS_READ);
        // n bounds the string, so bytes left in buf from the first read do not matter.
        long n = dos_read(r, buf, sizeof buf - 1);
        dos_close(r);
        EXPECT_EQ(std::string(buf, size_t(n)), commit ? "new" : "old contents");
    }
    struct stat st;
    ASSERT_EQ(stat("old.voc", &st), 0);
    // The committed file keeps the old file's 0640 mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    int h = dos_create_replacement("old.voc");
    ASSERT_GE(h, 0);
    power_on(0);  // the program ended without putting it in place
    EXPECT_EQ(dos_replace_commit(h), -DOSERR_HANDLE);
    DIR *d = opendir(".");
    int entries = 0;
    while (readdir(d))
        entries++;
    closedir(d);
    // Powering on drops the pending replacement along with its temporary file.
    EXPECT_EQ(entries, 3);  // ".", ".." and old.voc

    ASSERT_EQ(mkfifo("pipe.voc", 0666), 0);
    EXPECT_EQ(dos_create_replacement("pipe.voc"), -DOSERR_ACCESS);
    EXPECT_EQ(dos_create_replacement("NUL"), -DOSERR_ACCESS);
    // A missing directory gives not found rather than an access error.
    EXPECT_EQ(dos_create_replacement("none\\x.voc"), -DOSERR_NOT_FOUND);
}

// The host hears of each file once its new version is in place (the web
// host offers it as a download), and of no file left unfinished.
std::vector<std::string> files_written;

TEST_F(DosFiles, TheHostHearsOfEachFileWrittenInPlace)
{
    files_written.clear();
    // The lambda captures nothing, so it records into the global list.
    host_on_file_written([](const char *path) { files_written.push_back(path); });
    int h = dos_create_replacement("kept.voc");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    ASSERT_EQ(dos_replace_commit(h), 0);
    h = dos_create_replacement("dropped.voc");
    ASSERT_GE(h, 0);
    dos_replace_discard(h);
    host_on_file_written(nullptr);
    // Only the committed file is reported. The discarded one never is.
    ASSERT_EQ(files_written.size(), 1u);
    EXPECT_EQ(files_written[0].substr(files_written[0].rfind('/') + 1), "kept.voc");
    struct stat st;
    EXPECT_EQ(stat(files_written[0].c_str(), &st), 0);
    // The file exists with its new 3 bytes.
    EXPECT_EQ(st.st_size, 3);
}

TEST_F(DosFiles, TwentyFilesAtOnce)
{
    make_file("f");
    int handles[20];
    for (int &h : handles) {
        h = dos_open("f", DOS_READ);
        ASSERT_GE(h, 0);
    }
    // The table holds 20 handles, so a 21st open fails.
    EXPECT_LT(dos_open("f", DOS_READ), 0);
    dos_close(handles[7]);
    int again = dos_open("f", DOS_READ);
    // The handle freed at index 7 is the one given to the next open.
    EXPECT_EQ(again, handles[7]);
    power_on(0);  // a new machine starts with every handle free
    // A fresh power-on frees every handle.
    EXPECT_EQ(dos_close(handles[0]), -DOSERR_HANDLE);
}

TEST_F(DosFiles, FullDiskGivesAShortCount)
{
    int h = dos_creat("big.raw");
    ASSERT_GE(h, 0);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    // SIGXFSZ is ignored, so writing past the limit returns a short count instead of killing the
    // process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    static char data[4000];
    long written = dos_write(h, data, sizeof data);
    long more = dos_write(h, data, 10);
    // The limits are restored before the checks, so a failing expectation cannot leave them in
    // place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    // 4000 bytes are asked for but only 1000 fit. The next write then gives 0 rather than an
    // error.
    EXPECT_EQ(written, 1000);
    EXPECT_EQ(more, 0);
    dos_close(h);
}

// Ordered by name alone, but equality also compares attributes, so a set comparison checks both.
struct Found {
    std::string name;
    int attrib;
    bool operator<(const Found &o) const { return name < o.name; }
    bool operator==(const Found &o) const { return name == o.name && attrib == o.attrib; }
};

// Collects every match until findfirst or findnext returns nonzero.
std::set<Found> find_all(const char *pattern, int attrib)
{
    std::set<Found> out;
    ffblk f;
    for (int rc = dos_findfirst(pattern, &f, attrib); rc == 0; rc = dos_findnext(&f))
        out.insert({f.ff_name, f.ff_attrib});
    return out;
}

TEST_F(DosFiles, FindMapsAttributesAndTakesOnlyWhatIsAskedFor)
{
    make_file("Plain.voc");
    make_file("ro.voc");
    chmod("ro.voc", 0444);
    make_file(".hidden.voc");
    make_file("README");
    mkdir("sub", 0777);
    mkfifo("pipe", 0666);
    const int A = FA_ARCH;

    // With attribute 0, a search gives only regular files that are not hidden. A file without
    // write permission is read-only, and regular files carry the archive bit.
    EXPECT_EQ(find_all("*.*", 0),
              (std::set<Found>{{"Plain.voc", A}, {"ro.voc", A | FA_RDONLY}, {"README", A}}));
    // Asking for directories adds them, including "." and "..".
    EXPECT_EQ(find_all("*.*", FA_DIREC), (std::set<Found>{{".", FA_DIREC},
                                                          {"..", FA_DIREC},
                                                          {"Plain.voc", A},
                                                          {"ro.voc", A | FA_RDONLY},
                                                          {"README", A},
                                                          {"sub", FA_DIREC}}));
    // A leading dot makes a file hidden, and patterns ignore case.
    EXPECT_EQ(find_all("*.VOC", FA_HIDDEN),
              (std::set<Found>{{".hidden.voc", A | FA_HIDDEN}, {"Plain.voc", A}, {"ro.voc", A | FA_RDONLY}}));
    // A FIFO appears only when system entries are asked for.
    EXPECT_EQ(find_all("p*", FA_SYSTEM), (std::set<Found>{{"Plain.voc", A}, {"pipe", FA_SYSTEM}}));

    // The root has no "." or "..".
    for (const Found &f : find_all("C:\\*.*", FA_DIREC))
        EXPECT_TRUE(f.name != "." && f.name != "..");
    ffblk f;
    EXPECT_EQ(dos_findfirst("nothing*.xyz", &f, FA_DIREC), -DOSERR_NOT_FOUND);
    // A missing directory makes findfirst fail.
    EXPECT_NE(dos_findfirst("missing_dir\\*.*", &f, 0), 0);
}

TEST_F(DosFiles, WildcardsFollowDos)
{
    for (const char *n : {"A.VOC", "ab.voc", "abc.wav", "abc", "x.y.z"})
        make_file(n);
    auto names = [](const char *pattern) {
        std::set<std::string> out;
        for (const Found &f : find_all(pattern, 0))
            out.insert(f.name);
        return out;
    };
    using S = std::set<std::string>;
    // "*.*" also matches names that have no dot.
    EXPECT_EQ(names("*.*"), (S{"A.VOC", "ab.voc", "abc.wav", "abc", "x.y.z"}));
    EXPECT_EQ(names("*"), (S{"A.VOC", "ab.voc", "abc.wav", "abc", "x.y.z"}));
    EXPECT_EQ(names("a.voc"), (S{"A.VOC"}));
    EXPECT_EQ(names("?.VOC"), (S{"A.VOC"}));
    EXPECT_EQ(names("??.voc"), (S{"A.VOC", "ab.voc"}));  // "?" may stand for nothing before the dot
    // "abc.*" matches abc, which has no extension.
    EXPECT_EQ(names("abc.*"), (S{"abc.wav", "abc"}));
    // Only the part after the last dot is the extension, so "*.z" matches x.y.z.
    EXPECT_EQ(names("*.z"), (S{"x.y.z"}));
}

TEST_F(DosFiles, FindGivesSizeAndDosTimeStamp)
{
    make_file("t.voc", "12345");
    struct tm tm = {};
    tm.tm_year = 1994 - 1900;
    tm.tm_mon = 6;  // July
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 31;
    // -1 lets mktime decide on daylight saving, so the file's local time stays 13:45:31.
    tm.tm_isdst = -1;
    timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "t.voc", times, 0), 0);
    ffblk f;
    ASSERT_EQ(dos_findfirst("t.voc", &f, 0), 0);
    EXPECT_EQ(f.ff_fsize, 5);
    // The date packs years since 1980 in bits 9–15, the month from 1 in bits 5–8 and the day in
    // bits 0–4: 1994 gives 14, and July gives 7.
    EXPECT_EQ(f.ff_fdate, (14 << 9) | (7 << 5) | 15);
    // Seconds are stored halved: 31 / 2 = 15, so the odd second is lost.
    EXPECT_EQ(f.ff_ftime, (13 << 11) | (45 << 5) | 15);
}

int open_descriptors()
{
    int n = 0;
    // The count includes "." and ".." and the directory's own descriptor. It is only compared with
    // other counts.
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d))
        n++;
    closedir(d);
    return n;
}

TEST_F(DosFiles, AbandonedAndInterleavedSearchesKeepNoDescriptors)
{
    for (int i = 0; i < 30; i++)
        make_file(("f" + std::to_string(i)).c_str());
    int before = open_descriptors();
    // Each search is abandoned after one step and must not keep a descriptor open. One extra
    // descriptor is allowed.
    for (int i = 0; i < 3000; i++) {  // more than the process may have open
        ffblk f;
        ASSERT_EQ(dos_findfirst("*.*", &f, 0), 0);
        ASSERT_EQ(dos_findnext(&f), 0);
    }
    EXPECT_LE(open_descriptors(), before + 1);

    // Two searches taking turns both see every name once.
    ffblk a, b;
    std::set<std::string> seen_a, seen_b;
    int ra = dos_findfirst("*.*", &a, 0), rb = dos_findfirst("*.*", &b, 0);
    // Each search keeps its own position, so the two can take turns.
    while (ra == 0 || rb == 0) {
        if (ra == 0) {
            EXPECT_TRUE(seen_a.insert(a.ff_name).second);
            ra = dos_findnext(&a);
        }
        if (rb == 0) {
            EXPECT_TRUE(seen_b.insert(b.ff_name).second);
            rb = dos_findnext(&b);
        }
    }
    EXPECT_EQ(seen_a.size(), 30u);
    EXPECT_EQ(seen_a, seen_b);
    // Once both searches end, no extra descriptor may remain.
    EXPECT_LE(open_descriptors(), before);
}

TEST_F(DosFiles, DrivesAndCurrentDirectory)
{
    EXPECT_EQ(dos_getdisk(), 2);
    EXPECT_FALSE(dos_drive_exists(0));
    // Drive A does not exist here, so selecting it has no effect.
    dos_setdisk(0);  // no such drive: nothing changes
    EXPECT_EQ(dos_getdisk(), 2);
    // Drive 1 is A, which is missing.
    EXPECT_EQ(dos_getcurdir(1, nullptr, 0), -DOSERR_DRIVE);

    mkdir("Sub Dir", 0777);
    char cur[4096];
    ASSERT_EQ(dos_getcurdir(0, cur, sizeof cur), 0);
    // dir + 1 skips the leading slash, because getcurdir gives the path without its root.
    std::string expected = std::string(dir + 1);
    for (char &c : expected)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(cur, expected);
    // The path does not fit in 4 bytes, which is reported as a path error.
    EXPECT_EQ(dos_getcurdir(3, cur, 4), -DOSERR_PATH);  // does not fit

    EXPECT_EQ(dos_chdir("Sub Dir"), 0);
    ASSERT_EQ(dos_getcurdir(3, cur, sizeof cur), 0);
    EXPECT_EQ(cur, expected + "\\Sub Dir");
    EXPECT_EQ(dos_chdir(".."), 0);
    // "C:" with no directory is refused. A missing drive (E:) is a drive error.
    EXPECT_EQ(dos_chdir("C:"), -DOSERR_PATH);
    EXPECT_EQ(dos_chdir("missing"), -DOSERR_PATH);
    EXPECT_EQ(dos_chdir("E:\\"), -DOSERR_DRIVE);
    // An absolute path with a drive letter and a trailing backslash is accepted, and the real
    // working directory changes with it.
    EXPECT_EQ(dos_chdir((std::string("C:") + dir + "\\Sub Dir\\").c_str()), 0);
    char real[4096];
    ASSERT_TRUE(getcwd(real, sizeof real));
    EXPECT_EQ(std::string(real), std::string(dir) + "/Sub Dir");
}

TEST(DosMemory, LargestBlockIsTheConfiguredFreeMemory)
{
    MachineConfig cfg;
    cfg.dos_free_kb = 600;
    machine_power_on_for_test(cfg);
    // The largest block is the configured free memory in bytes: 600 KB is 614400.
    EXPECT_EQ(dos_largest_block(), 600u * 1024);
}

}  // namespace
