/*
 * Gives a test a scratch directory that doubles as the process's working directory, and a way to
 * make one DOS call from plain arguments. The helpers build full names from path_, so they still
 * reach the directory after a test changes its working directory. When mkdtemp fails, path_ stays
 * empty, which the destructor takes as nothing to remove.
 */
#include "host_dir.h"
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

HostDir::HostDir()
{
    char tmpl[] = "/tmp/hostdir.XXXXXX";
    char *p = mkdtemp(tmpl);
    if (p == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return;
    }
    path_ = p;
    EXPECT_EQ(chdir(p), 0);
}

static int removeOne(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

HostDir::~HostDir()
{
    // Leaves the directory first. FTW_DEPTH visits contents before their directory, since remove()
    // takes only an empty one, and FTW_PHYS reports symlinks themselves, so nothing they point to
    // is deleted.
    if (chdir("/") == 0 && !path_.empty())
        nftw(path_.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

void HostDir::put(const std::string &name, const std::string &content) const
{
    std::string full = path_ + "/" + name;
    FILE *f = fopen(full.c_str(), "wb");
    ASSERT_NE(f, nullptr) << full;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

std::string HostDir::get(const std::string &name) const
{
    std::string full = path_ + "/" + name, out;
    FILE *f = fopen(full.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

void HostDir::dir(const std::string &name) const
{
    ASSERT_EQ(mkdir((path_ + "/" + name).c_str(), 0777), 0) << name;
}

bool HostDir::exists(const std::string &name) const
{
    struct stat st;
    return lstat((path_ + "/" + name).c_str(), &st) == 0;
}

DOS_REGS dos_call(uint16_t ax, const void *ds, uint16_t bx, uint16_t cx, uint16_t dx)
{
    DOS_REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = const_cast<void *>(ds);
    dos_int21(&r);
    return r;
}
