/* A fresh host directory for each test of the local filing system: the
   test runs inside it (the host shows it as C:\...), with the I/O system
   started on the local file device. */
#ifndef LOC_TMPDIR_H
#define LOC_TMPDIR_H

#include <gtest/gtest.h>
#include <string>

class LocDir : public ::testing::Test {
protected:
    std::string host;   /* the directory's host path */
    std::string dos;    /* the same as the default path gives it: C:\...\ */

    /* The host's major version the test runs under. */
    virtual unsigned hostVersion() const { return 5; }

    void SetUp() override;
    void TearDown() override;

    /* Host-side access to files of the directory, by host name. */
    void put(const std::string &name, const std::string &bytes);
    std::string get(const std::string &name);
    bool exists(const std::string &name);
    void mkdir(const std::string &name);
    void readOnly(const std::string &name, bool on);

    /* The DOS name of an entry of the directory. */
    std::string at(const std::string &name) const { return dos + name; }

private:
    std::string back;
};

#endif
