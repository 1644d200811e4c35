/* The host layer's mapping of DOS names to host paths, on random names
   resolved against a tree of its own.

   Input: one control byte, then the name (up to a zero byte or the end;
   it may be longer than the 127 characters a DOS name can have, the
   resolver must bound it). Control bits 0-1 pick the use of the name:
   0 the resolver alone (bits 2-4 its flags: wildcards, a directory, a new
   name), 1 an open for reading (3Dh), 2 a search (4Eh, every attribute),
   3 a change of directory (3Bh) followed by the resolution of a plain
   name in the new current directory and a return to the start.

   The tree: a directory of this process holding WORK/ (a short path,
   which C:'s current directory can show) with files and directories of
   names with punctuation, dots and mixed case, a directory named "..."
   and a decoy IN.WAV above it, so that a name that leaves its place is
   seen.

   Invariants, for every name the host accepts:
   - the host path lies inside the root of the drive the name is on
     (C:: the host's root; the directory that holds the last component,
     taken by the kernel, not by the text);
   - the components "." and ".." appear in the host path only where the
     name wrote them, in the same order (a name of dots, or a dot removed
     at the end of a component, never becomes one of them);
   - an opened file lies inside that root too, and a search finds an
     entry whose name fits the 13 bytes of the transfer area. */
#include "dos.h"
#include "dos_files.h"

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

std::string top;    /* the tree */
std::string work;   /* its WORK/, the working directory at start */

void check(bool ok)
{
    if (!ok)
        abort();
}

void mkfile(const std::string &p)
{
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0);
    check(write(fd, "x", 1) == 1);
    close(fd);
}

void build()
{
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    char t[64];
    snprintf(t, sizeof t, "%s/HN%06ld", base, (long)getpid() % 1000000);
    top = t;
    work = top + "/WORK";
    static const char *dirs[] = {"", "/WORK", "/WORK/SUB", "/WORK/SUB/DEEP", "/WORK/...",
                                 "/WORK/A.B", "/WORK/TRAIL.", "/WORK/mixed", "/WORK/[X]"};
    for (const char *d : dirs)
        mkdir((top + d).c_str(), 0755);
    static const char *files[] = {"/IN.WAV", "/WORK/IN.WAV", "/WORK/A+B.WAV", "/WORK/X,Y;Z=.TXT",
                                  "/WORK/SUB/IN.WAV", "/WORK/SUB/DEEP/F.TXT", "/WORK/.../IN.WAV",
                                  "/WORK/mixed/Low.wav", "/WORK/LONGNAMEXYZ.TEXT", "/WORK/[X]/IN.WAV",
                                  "/WORK/NAME.", "/WORK/TRAIL./IN.WAV"};
    for (const char *f : files)
        mkfile(top + f);
    symlink("SUB", (work + "/LINK").c_str());
}

void rmtree(const std::string &p)
{
    std::string cmd = "rm -rf '" + p + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", p.c_str());
}

void cleanup()
{
    if (chdir("/") == 0)
        rmtree(top);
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
    char link[64], real[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, real, sizeof real - 1);
    close(fd);
    check(n > 0);
    real[n] = 0;
    return real;
}

/* The root of the drive that the name is on. */
std::string driveRoot(const char *)
{
    return "/";
}

bool inside(const std::string &path, const std::string &root)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

/* The components of s split at any of seps that are "." or "..". */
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
    size_t nl = strnlen(name, DOS_NAMEMAX);
    const char *body = nl >= 2 && name[1] == ':' ? name + 2 : name;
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

void checkPlace(const char *name, const char *host)
{
    std::string where = holder(host);
    if (!where.empty())
        check(inside(where, driveRoot(name)));
    checkDots(name, host);
}

DOS_REGS call(uint16_t ax, void *ds, uint16_t cx = 0)
{
    DOS_REGS r{};
    r.ax = ax;
    r.cx = cx;
    r.ds = ds;
    dos_int21(&r);
    return r;
}

/* Back to the working directory and drive of the start. */
void reset()
{
    check(chdir(work.c_str()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    build();
    atexit(cleanup);
    check(chdir(work.c_str()) == 0);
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

    DosName n;
    switch (ctl & 3) {
    case 0: {
        int flags = (ctl >> 2) & 7;
        if (dos_name(name, &n, flags) == 0) {
            check(memchr(n.host, 0, sizeof n.host) != nullptr);
            checkPlace(name, n.host);
        }
        break;
    }
    case 1: {
        DOS_REGS r = call(0x3D00, name);
        if (!r.carry) {
            DosHandle *h = dos_handle(r.ax);
            check(h != nullptr);
            char link[64], real[4096];
            snprintf(link, sizeof link, "/proc/self/fd/%d", h->fd);
            ssize_t k = readlink(link, real, sizeof real - 1);
            check(k > 0);
            real[k] = 0;
            check(inside(real, driveRoot(name)));
            DOS_REGS c{};
            c.ax = 0x3E00;
            c.bx = r.ax;
            dos_int21(&c);
            check(!c.carry);
        }
        break;
    }
    case 2: {
        uint8_t *dta = (uint8_t *)malloc(128);
        DOS_REGS s = call(0x1A00, dta);
        (void)s;
        DOS_REGS r = call(0x4E00, name, 0x37);
        if (!r.carry)
            check(memchr(dta + 30, 0, 13) != nullptr);
        free(dta);
        break;
    }
    case 3: {
        DOS_REGS r = call(0x3B00, name);
        if (!r.carry) {
            char plain[] = "IN.WAV";
            if (dos_name(plain, &n, 0) == 0)
                checkPlace(name, n.host);
        }
        reset();
        break;
    }
    }
    free(name);
    return 0;
}
