/*
 * Makes a new directory under /tmp, gives host-side access to its entries and removes the tree on
 * destruction. The constructor sets path and, with kEnter, back_; the destructor reads both, an
 * empty path meaning nothing to remove and an empty back_ no directory to return to.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

/* A directory named prefix plus six characters of [a-z0-9]. */
static std::string makeLower(const std::string &prefix)
{
    std::mt19937 rng((unsigned)getpid() ^ (unsigned)time(nullptr) ^ (unsigned)clock());
    for (int i = 0; i < 100; i++) {
        std::string p = "/tmp/" + prefix;
        for (int k = 0; k < 6; k++)
            p += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
        // mkdir fails on a name that exists, so success means the directory is new; a collision
        // draws another name, up to 100 tries.
        if (::mkdir(p.c_str(), 0700) == 0)
            return p;
    }
    return "";
}

TempDir::TempDir(const std::string &prefix, unsigned flags)
{
    std::string made;
    if (flags & kLowerCase) {
        made = makeLower(prefix);
    } else {
        std::string t = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(&t[0]) != nullptr)
            made = t;
    }
    if (made.empty()) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return;
    }
    std::error_code ec;
    path = fs::canonical(made, ec).string();
    // On failure canonical gives an empty path, which would read as no directory, so the
    // unresolved name is kept.
    if (ec)
        path = made;
    if (flags & kEnter) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            back_ = cwd;
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
}

TempDir::~TempDir()
{
    if (path.empty())
        return;
    // Falls back to / when the old directory cannot be entered; if that fails too, the tree is
    // left in place.
    if (!back_.empty() && chdir(back_.c_str()) != 0 && chdir("/") != 0)
        return;
    std::error_code ec;
    /* Entries the test made read-only must still go. */
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk covers only what lies below path, so the directory itself gets its permissions
    // here; unlinking its entries needs write and search on it.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
    if (ec)
        ADD_FAILURE() << "could not remove " << path << ": " << ec.message();
}

std::string TempDir::dos() const
{
    std::string d = "C:";
    // Only a to z are raised, by 32: /tmp/ab1 becomes C:\TMP\AB1, and the closing separator
    // follows.
    for (char c : path)
        d += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? (char)(c - 32) : c);
    return d + "\\";
}

void TempDir::put(const std::string &name, const std::string &content) const
{
    std::ofstream f(at(name), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(f) << at(name);
    f << content;
}

std::string TempDir::get(const std::string &name) const
{
    std::ifstream f(at(name), std::ios::binary);
    if (!f)
        return "<missing>";
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string &name) const
{
    struct stat st;
    return lstat(at(name).c_str(), &st) == 0;
}

void TempDir::mkdir(const std::string &name) const
{
    ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0) << name;
}

void TempDir::readOnly(const std::string &name, bool on) const
{
    ASSERT_EQ(chmod(at(name).c_str(), on ? 0444 : 0644), 0) << name;
}
