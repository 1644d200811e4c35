/* The start-up copy of the command line: the program's path and the tail
   of joined arguments, as k_getcom and k_getcoml hand them out. */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "dos.h"
#include "kelp.h"

void k_ainit(void);

namespace {

/* Starts the host with these arguments and captures the command line. */
void start(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    char *envp[] = {(char *)"A=1", (char *)"LONGER=two words", nullptr};
    ASSERT_EQ(dos_start((int)args.size(), argv.data(), envp), 0);
    k_ainit();
    captureCommandLine();
}

/* The path the host's environment block names, after its strings. */
std::string hostPath()
{
    const char *e = dos_envblock();
    while (*e)
        e += strlen(e) + 1;
    return e + 3;
}

std::string tail()
{
    TEXT buf[128];
    memset(buf, 'x', sizeof buf);
    k_getcom(buf);
    return buf;
}

}  // namespace

TEST(GetCom, TailOfJoinedArguments)
{
    start({"sndpack", "-oout", "in", "-R3"});
    EXPECT_EQ(tail(), " -oout in -R3");

    /* The whole block: path and zero, length byte, tail without a zero. */
    const TEXT *b = k_getcoml();
    ASSERT_EQ(b, DATCOMMANDPTR);
    std::string path = hostPath();
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(std::string(b), path);
    EXPECT_EQ(k_uch(b[path.size() + 1]), 13u);
    EXPECT_EQ(std::string(b + path.size() + 2, 13), " -oout in -R3");
}

TEST(GetCom, NoArgumentsGiveAnEmptyTail)
{
    start({"sndpack"});
    EXPECT_EQ(tail(), "");
    EXPECT_EQ(k_uch(k_getcoml()[hostPath().size() + 1]), 0u);
}

TEST(GetCom, LongestTail)
{
    std::string arg(126, 'a');          /* with its blank: 127 characters */
    start({"sndpack", arg});
    EXPECT_EQ(tail(), " " + arg);
}

TEST(GetCom, NoMemoryForTheCopyPanics)
{
    EXPECT_EXIT(
        {
            start({"sndpack", "in"});
            /* use up the heap, then capture again */
            for (UINT size = 60000; size; size /= 2)
                while (k_alloc(size))
                    ;
            captureCommandLine();
        },
        ::testing::ExitedWithCode(3), "");
}
