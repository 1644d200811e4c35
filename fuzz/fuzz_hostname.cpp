/* The host layer's mapping of DOS names to host paths, on random names
   resolved against a tree of its own, with and without the drive D:.

   Input: one control byte, then the name (up to a zero byte or the end;
   it may be longer than the 127 characters a DOS name can have, the
   resolver must bound it). Control bits 0-1 pick the use of the name:
   0 the resolver alone (bits 2-4 its flags: wildcards, a directory, a new
   name), 1 an open for reading (3Dh; with bit 7 and a name on D: the
   creation of a new file, 5Bh, removed again at once: 41h), 2 a search
   (4Eh, every attribute),
   3 a change of directory (3Bh) followed by the resolution of a plain
   name in the new current directory. Bit 5 picks the working directory:
   WORK (a short path: C:'s current directory) or a directory with a
   non-ASCII name, which C: cannot show, so that it becomes the root of
   D:, the current drive. Bit 6 makes C: the current drive first (0Eh).
   Every input starts afresh: the working directory of its choice, the
   drives decided anew.

   The tree: a directory of this process holding the two working
   directories, each with files and directories of names with
   punctuation, dots and mixed case, a directory named "...", a link to a
   directory, and a decoy IN.WAV above them, so that a name that leaves
   its place is seen.

   Invariants, for every name the host accepts:
   - the host path lies inside the root of the drive the name is on (C:
     the host's root, D: the working directory at the start): the
     directory that holds the last component, as the kernel finds it, not
     as the text reads;
   - the components "." and ".." appear in the host path only where the
     name wrote them, in the same order (a name of dots, or a dot removed
     at the end of a component, never becomes one of them);
   - an opened or created file lies inside that root too, and the name
     that created a file removes that file; a search fills the transfer
     area's 13 bytes of name with a closed name. */
#include "dos.h"
#include "dos_files.h"
#include "dos_test.h"
#include "harness.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string top;     /* the tree */
std::string work[2]; /* the two working directories, C:'s and D:'s */
std::string droot;   /* the real path of D:'s root while it exists */

void mkfile(const std::string &p)
{
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0);
    check(write(fd, "x", 1) == 1);
    close(fd);
}

void build()
{
    top = fuzzWorkDir("HN");
    mkfile(top + "/IN.WAV");
    work[0] = top + "/WORK";
    work[1] = top + "/W\xc3\xb6rk";
    static const char *dirs[] = {"", "/SUB", "/SUB/DEEP", "/...", "/A.B", "/TRAIL.", "/mixed", "/[X]"};
    static const char *files[] = {"/IN.WAV", "/A+B.WAV", "/X,Y;Z=.TXT", "/SUB/IN.WAV", "/SUB/DEEP/F.TXT",
                                  "/.../IN.WAV", "/mixed/Low.wav", "/LONGNAMEXYZ.TEXT", "/[X]/IN.WAV",
                                  "/NAME.", "/TRAIL./IN.WAV"};
    for (const std::string &w : work) {
        for (const char *d : dirs)
            mkdir((w + d).c_str(), 0755);
        for (const char *f : files)
            mkfile(w + f);
        symlink("SUB", (w + "/LINK").c_str());
    }
    char real[4096];
    check(realpath(work[1].c_str(), real) != nullptr);
    droot = real;
}

void cleanup()
{
    if (chdir("/") != 0)
        return;
    std::string cmd = "rm -rf '" + top + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", top.c_str());
}

std::string fdPath(int fd)
{
    char link[64], real[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, real, sizeof real - 1);
    check(n > 0);
    real[n] = 0;
    return real;
}

/* The real path of the directory that holds the host path's last
   component, or "" when it cannot be opened. */
std::string holder(const char *host)
{
    std::string p = host;
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : p.substr(0, cut);
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string real = fdPath(fd);
    close(fd);
    return real;
}

/* The root of a drive, from its number (2 C:, 3 D:). */
std::string driveRoot(unsigned drive)
{
    check(drive == DOS_DRIVE_C || (drive == DOS_DRIVE_D && dos_drive_d()));
    return drive == DOS_DRIVE_C ? "/" : droot;
}

/* The drive a name is on. */
unsigned driveOf(const char *name)
{
    if (name[0] && name[1] == ':')
        return (unsigned)((name[0] | 0x20) - 'a');
    return dos_drive_current();
}

bool inside(const std::string &path, const std::string &root)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

/* The components of s[0, n) split at any of seps that are "." or "..". */
std::vector<std::string> dotParts(const char *s, size_t n, const char *seps)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= n) {
        size_t j = i;
        while (j < n && !strchr(seps, s[j]))
            j++;
        std::string c(s + i, j - i);
        if (c == "." || c == "..")
            out.push_back(c);
        i = j + 1;
    }
    return out;
}

void checkDots(const char *name, const char *host)
{
    if (strcmp(host, ".") == 0 || strcmp(host, "/") == 0)
        return;                 /* the bare directory of a drive */
    const char *body = name[0] && name[1] == ':' ? name + 2 : name;
    std::vector<std::string> want = dotParts(body, strlen(body), "\\/");
    std::vector<std::string> got = dotParts(host, strlen(host), "/");
    size_t k = 0;
    for (const std::string &g : got) {
        while (k < want.size() && want[k] != g)
            k++;
        check(k < want.size());
        k++;
    }
}

/* A resolution on drive to n.host, of name or of a plain name relative
   to where name led. */
void checkPlace(const char *name, unsigned drive, const DosName &n)
{
    check(memchr(n.host, 0, sizeof n.host) != nullptr);
    check(n.drive == drive);
    std::string where = holder(n.host);
    if (!where.empty())
        check(inside(where, driveRoot(drive)));
    checkDots(name, n.host);
}

DOS_REGS call(uint16_t ax, void *ds, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    DOS_REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = ds;
    dos_int21(&r);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    build();
    atexit(cleanup);
    check(chdir(work[0].c_str()) == 0);
    dos_start(*argc, *argv, environ);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    uint8_t ctl = data[0];
    size_t nl = strnlen((const char *)data + 1, size - 1);
    /* The name in a heap block of exactly its size with its zero. */
    char *name = (char *)malloc(nl + 1);
    memcpy(name, data + 1, nl);
    name[nl] = 0;

    /* A fresh start: the working directory, the drives decided anew. */
    int withD = (ctl >> 5) & 1;
    check(chdir(work[withD].c_str()) == 0);
    dos_test_reset();
    check(dos_drive_d() == withD);
    if (ctl & 0x40)
        check(!call(0x0E00, nullptr, 0, 0, DOS_DRIVE_C).carry);
    unsigned drive = driveOf(name);

    DosName n;
    switch (ctl & 3) {
    case 0:
        if (dos_name(name, &n, (ctl >> 2) & 7) == 0)
            checkPlace(name, drive, n);
        break;
    case 1: {
        /* Bit 7: a new file (5Bh) instead, on D: only (C: is the host's
           root), removed again at once. */
        bool create = (ctl & 0x80) && drive == DOS_DRIVE_D && dos_drive_d();
        DOS_REGS r = call(create ? 0x5B00 : 0x3D00, name);
        if (!r.carry) {
            DosHandle *h = dos_handle(r.ax);
            check(h != nullptr);
            std::string where = fdPath(h->fd);
            check(inside(where, driveRoot(drive)));
            check(!call(0x3E00, nullptr, r.ax).carry);
            if (create) {
                check(!call(0x4100, name).carry);
                check(access(where.c_str(), F_OK) != 0);
            }
        }
        break;
    }
    case 2: {
        uint8_t *dta = (uint8_t *)malloc(128);
        call(0x1A00, dta);
        if (!call(0x4E00, name, 0, 0x37).carry)
            check(memchr(dta + 30, 0, 13) != nullptr);
        free(dta);
        break;
    }
    case 3:
        if (!call(0x3B00, name).carry) {
            /* A plain name now starts in the drive's new current
               directory, which must still lie inside the drive; its
               dots are those of the name changed to. */
            char plain[] = "IN.WAV";
            unsigned cur = dos_drive_current();
            if (dos_name(plain, &n, 0) == 0)
                checkPlace(name, cur, n);
        }
        break;
    }
    free(name);
    return 0;
}
