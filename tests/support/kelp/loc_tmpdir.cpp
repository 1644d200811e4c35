/*
 * Starts the I/O system for each test and opens files by a writable copy of the name.
 */
#include "loc_tmpdir.h"
#include "dos_test.h"

void LocDir::SetUp()
{
    ASSERT_FALSE(path.empty());
    dos_test_reset();
    if (hostVersion() != 5)
        dos_test_version((uint8_t)hostVersion());
    k_inst(&K_FILE, nullptr);
    TEXT p[128];
    k_getpth(p);
    // sizeof counts the terminator, so 6 - 1 skips the five prefix characters.
    dos = p + sizeof "LOC::" - 1;
}

SWORD LocHandle::open(const std::string &name, UINT mode)
{
    TEXT buf[128];
    k_scpy(buf, name.c_str());
    return k_open(&h, buf, mode);
}
