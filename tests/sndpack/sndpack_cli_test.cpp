/* The converters' command line: the banner, the usage text and exit
   code 1 for every refused command line, in both deliverables. */
#include <gtest/gtest.h>
#include "sndpack_run.h"

using namespace sndpack;

namespace {

const char BANNER[] =
    "Sndpack V1.20F (23/06/93) - WAV to A-law sound file converter, by the Sndpack developers\r\n";
const char USAGE[] =
    "Usage: [-Ofilename[.wve]] filename[.wav] [-Rrepeat -Ssilence -B]\r\n"
    "-Rrepeat      Set the number of repeats\r\n"
    "-Ssilence     Set the silence period in 1/32ths\r\n"
    "-B            Brief output\r\n";

}  // namespace

TEST(WveCli, RefusedCommandLinesGiveTheUsage)
{
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"-R70000", "IN"},
        {"-Q", "IN"},
        {"-Bx", "IN"},
        {"IN", "OTHER"},
        {"-oA", "-oB", "IN"},
        {"-R12x", "IN"},
        {"-R3"},
        {"-"},
    };
    TempDir dir;
    for (bool alt : {false, true})
        for (auto &args : rows) {
            std::string shown;
            for (auto &a : args)
                shown += a + " ";
            SCOPED_TRACE((alt ? "alt: " : "") + shown);
            Result r = run(program(alt), args, dir.path);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, std::string(BANNER) + USAGE);
            EXPECT_EQ(r.out, "");
        }
}

/* Lower-case options parse: the command line is folded first, so the run
   gets as far as opening the input. */
TEST(WveCli, LettersInEitherCaseParse)
{
    TempDir dir;
    Result r = run(program(), {"-r3", "-b", "in"}, dir.path);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, BANNER);
    EXPECT_EQ(r.out, "Converting " + dir.dos() + "IN.WAV to " + dir.dos() + "IN.WVE\r\n"
                     "\r\nOpening .WAV file failed - File does not exist\r\n"
                     "Program terminated abnormally\r\n");
}

/* cmake --install puts both programs and the manual page (compressed)
   under the prefix. */
TEST(WveInstall, ProgramsAndManualPage)
{
    TempDir prefix;
    std::string cmd = "SNDPACK_INSTALL_RECORD='" + prefix.path + "' cmake --install '" KELP_BUILD_DIR
                      "' --prefix '" + prefix.path + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    for (const char *f : {"bin/sndpack", "bin/sndpack-alt"})
        EXPECT_EQ(access(prefix.at(f).c_str(), X_OK), 0) << f;
    ASSERT_EQ(system(("gzip -dc '" + prefix.at("share/man/man1/sndpack.1.gz") + "' > '" +
                      prefix.at("sndpack.1") + "'").c_str()), 0);
    std::string page = slurp(prefix.at("sndpack.1"));
    EXPECT_NE(page.find(".TH SNDPACK 1"), std::string::npos);
    EXPECT_NE(page.find("sndpack-alt"), std::string::npos);
}
