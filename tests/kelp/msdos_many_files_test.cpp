/* Names in a directory of many files, the way a batch of conversions
   leaves one: the file sequence of a conversion whose output does not
   exist yet lists none of it, a name in another case is still found at
   once, and runs at the same time get scratch names apart. */
#include "kelp.h"
#include "dos_test.h"
#include "childrun.h"
#include "loc_tmpdir.h"
#include <gtest/gtest.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ManyFiles : public LocDir {
protected:
    void SetUp() override
    {
        LocDir::SetUp();
        /* The test's directory in capitals, as the program names it, so
           that the way there is found without listing the system's
           temporary directory, which other jobs change all the time. */
        std::string up = host;
        for (size_t i = up.rfind('/') + 1; i < up.size(); i++)
            up[i] = (char)toupper((unsigned char)up[i]);
        struct stat st;
        ASSERT_NE(lstat(up.c_str(), &st), 0);
        ASSERT_EQ(::rename(host.c_str(), up.c_str()), 0);
        host = up;
        ASSERT_EQ(chdir(host.c_str()), 0);
        mkdir("OUT");
        for (int i = 0; i < 1000; i++) {
            char name[32];
            snprintf(name, sizeof name, "OUT/B%03d.WVE", i);
            put(name, "");
        }
    }

    std::string read(const std::string &name)
    {
        void *h;
        char buf[16] = {0};
        if (k_open(&h, (TEXT *)name.c_str(), K_OPEN_EXISTING) != 0)
            return "(none)";
        SINT n = k_read(h, buf, sizeof buf - 1);
        k_close(h);
        return n < 0 ? "(error)" : std::string(buf, (size_t)n);
    }
};

/* The converter's sequence: the probe of the target, the scratch file's
   create-new, the delete and the rename that put it in place. */
TEST_F(ManyFiles, ConversionIntoItListsNothing)
{
    std::string out = at("OUT\\NEW.WVE"), tmp = at("OUT\\SNDP0001.$$$");
    K_INFO info;
    void *h;
    ASSERT_EQ(k_finfo(at("OUT\\B000.WVE").c_str(), &info), 0);  /* the way there */
    unsigned long before = dos_test_listings();
    EXPECT_EQ(k_open(&h, (TEXT *)out.c_str(), K_OPEN_EXISTING | K_ACC_UPDATE), -33);
    ASSERT_EQ(k_open(&h, (TEXT *)tmp.c_str(), K_OPEN_NEW | K_ACC_UPDATE), 0);
    ASSERT_EQ(k_write(h, (void *)"x", 1), 0);
    ASSERT_EQ(k_close(h), 0);
    EXPECT_EQ(k_delete(out.c_str()), -33);
    ASSERT_EQ(k_rename(tmp.c_str(), out.c_str()), 0);
    EXPECT_EQ(dos_test_listings() - before, 0u);
    EXPECT_EQ(get("OUT/NEW.WVE"), "x");
    EXPECT_FALSE(exists("OUT/SNDP0001.$$$"));
}

/* Another case shows at once, whoever made it, for every operation; of
   two, the first in byte order, as a listing picks in a small directory. */
TEST_F(ManyFiles, OtherCasesFoundAtOnce)
{
    K_INFO info;
    void *h;
    std::string late = at("OUT\\LATE.WVE");
    EXPECT_EQ(k_finfo(late.c_str(), &info), -33);
    put("OUT/Late.wve", "late");
    EXPECT_EQ(k_finfo(late.c_str(), &info), 0);
    EXPECT_EQ(read(late), "late");
    EXPECT_EQ(k_open(&h, (TEXT *)late.c_str(), K_OPEN_NEW | K_ACC_UPDATE), -32);
    put("OUT/S.$$$", "s");
    EXPECT_EQ(k_rename(at("OUT\\S.$$$").c_str(), late.c_str()), -32);
    EXPECT_EQ(k_delete(late.c_str()), 0);
    EXPECT_FALSE(exists("OUT/Late.wve"));

    mkdir("SMALL");
    for (std::string dir : {"OUT/", "SMALL/"}) {
        put(dir + "aB.WVE", "second");
        put(dir + "Ab.WVE", "first");
        EXPECT_EQ(read(at(dir.substr(0, dir.size() - 1) + "\\AB.WVE")), "first") << dir;
    }

    /* a name of many letters has too many cases to try one by one */
    put("OUT/abcdefgh.wve", "many");
    unsigned long before = dos_test_listings();
    EXPECT_EQ(read(at("OUT\\ABCDEFGH.WVE")), "many");
    EXPECT_EQ(dos_test_listings() - before, 1u);
}

/* The mark the scratch names start from: one for the process, another
   for a process running meanwhile. */
TEST(ScratchNames, StartApartInParallelRuns)
{
    UWORD mine = k_psp();
    EXPECT_EQ(k_psp(), mine);
    ChildRun c = runChild([] { printf("%u", (unsigned)k_psp()); fflush(stdout); });
    ASSERT_EQ(c.code, 0);
    EXPECT_NE(c.out, std::to_string(mine));
    EXPECT_FALSE(c.out.empty());
}

}  // namespace
