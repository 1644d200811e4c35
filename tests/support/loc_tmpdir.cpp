/*
 * Gives each test a new directory under /tmp and removes it afterwards. SetUp enters the directory
 * before it starts the I/O system, so that the default path it reads back names that directory;
 * the helpers go through the absolute host path instead.
 */
#include "loc_tmpdir.h"
#include "kelp.h"
#include "dos_test.h"
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits.h>

void LocDir::SetUp()
{
    /* Eight characters: a valid 8.3 name for the host's C:\TMP\. */
    char tmpl[] = "/tmp/lcXXXXXX";
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    back = cwd;
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    host = tmpl;
    ASSERT_EQ(chdir(tmpl), 0);
    dos_test_reset();
    if (hostVersion() != 5)
        dos_test_version((uint8_t)hostVersion());
    k_inst(&K_FILE, nullptr);
    TEXT path[128];
    k_getpth(path);
    dos = path + 5;
}

void LocDir::TearDown()
{
    if (chdir(back.c_str()) != 0)
        return;
    // Write permission comes back first, since rm cannot empty a directory that a test made
    // read-only.
    std::string cmd = "chmod -R u+w '" + host + "' && rm -rf '" + host + "'";
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << host;
}

void LocDir::put(const std::string &name, const std::string &bytes)
{
    std::ofstream f(host + "/" + name, std::ios::binary);
    f << bytes;
}

std::string LocDir::get(const std::string &name)
{
    std::ifstream f(host + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool LocDir::exists(const std::string &name)
{
    struct stat st;
    return stat((host + "/" + name).c_str(), &st) == 0;
}

void LocDir::mkdir(const std::string &name)
{
    // The :: reaches the system call, which this method's own name hides.
    ASSERT_EQ(::mkdir((host + "/" + name).c_str(), 0755), 0);
}

void LocDir::readOnly(const std::string &name, bool on)
{
    ASSERT_EQ(chmod((host + "/" + name).c_str(), on ? 0444 : 0644), 0);
}
