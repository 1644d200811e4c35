/* The fixture of the local filing system's tests: each test runs inside
   a fresh host directory of its own (the host shows it as C:\...), with
   the I/O system started on the local file device. */
#ifndef LOC_TMPDIR_H
#define LOC_TMPDIR_H

#include <gtest/gtest.h>
#include <string>

#include "kelp.h"
#include "temp_dir.h"

class LocDir : public ::testing::Test, protected TempDir {
protected:
    /* Eight characters: a valid 8.3 name for the host's C:\TMP\. */
    LocDir() : TempDir("lc", kEnter) {}

    std::string &host = path;   /* the directory's host path */
    std::string dos;    /* the same as the default path gives it: C:\...\ */

    /* The host's major version the test runs under. */
    virtual unsigned hostVersion() const { return 5; }

    void SetUp() override;

    /* The DOS name of an entry of the directory. */
    std::string at(const std::string &name) const { return dos + name; }
};

/* The same with one file handle, opened by name. */
class LocHandle : public LocDir {
protected:
    void *h = nullptr;

    /* k_open of name on h, the name copied into a buffer of a full
       name's size, as the open completes it in place. */
    SWORD open(const std::string &name, UINT mode);
};

#endif
