/* wve, the companion tool of sndpack: the command line's first word picks
   the command. */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdio_ext.h>
#include <string>

#include "batch.h"
#include "commands.h"
#include "options.h"
#include "tool.h"

using namespace wvetool;

static const char kHelp[] =
    "Usage: wve COMMAND [OPTIONS] FILE...\n"
    "Checks, decodes and converts .WVE files (8000 Hz A-law sound files).\n"
    "\n"
    "Commands:\n"
    "  info FILE...          show the header of each file and check it\n"
    "  decode IN.WVE         write a 16-bit 8000 Hz WAV file of its sound\n"
    "  convert IN...         convert sound files of any usual kind into .WVE\n"
    "  check FILE...         measure the level, peaks and silence of prompts and\n"
    "                        check them against limits\n"
    "  set FILE.WVE...       change the repeat count and silence in the header\n"
    "  report FILE|DIR...    one HTML page to look at and listen to a set of files\n"
    "\n"
    "  wve --help            this text\n"
    "  wve --version         the version\n"
    "  wve COMMAND --help    the options of a command\n"
    "\n"
    "Exit codes: 0 every file done, 1 usage error, 2 some file not done.\n";

static int command(int argc, char **argv)
{
    if (argc < 2)
        return usageError(nullptr, "no command given");
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (cmd == "--version") {
        std::printf("wve %s\n", WVE_VERSION);
        return kOk;
    }
    if (cmd == "info")
        return cmdInfo(argc, argv);
    if (cmd == "decode")
        return cmdDecode(argc, argv);
    if (cmd == "convert")
        return cmdConvert(argc, argv);
    if (cmd == "check")
        return cmdCheck(argc, argv);
    if (cmd == "set")
        return cmdSet(argc, argv);
    if (cmd == "report")
        return cmdReport(argc, argv);
    return usageError(nullptr, "unknown command '" + cmd + "'");
}

/* Closes f, as the last of the run's writes to it: false with *err (0
   when the failure was an earlier write's, whose reason is gone) when
   any write to it failed. A stream closed from the start that was never
   written is no failure. */
static bool closeStream(FILE *f, int *err)
{
    const bool failed = std::ferror(f) != 0, pending = __fpending(f) != 0;
    errno = 0;
    const bool closeFailed = std::fclose(f) != 0;
    *err = closeFailed ? errno : 0;
    return !failed && !(closeFailed && (pending || *err != EBADF));
}

int main(int argc, char **argv)
{
    int rc = command(argc, argv);
    int err = 0;
    if (!closeStream(stdout, &err)) {
        if (!err)
            err = stdoutWriteError();
        std::fprintf(stderr, "wve: write error%s%s\n", err ? ": " : "", err ? std::strerror(err) : "");
        rc = kFailed;
    }
    if (!closeStream(stderr, &err))
        rc = kFailed;
    return rc;
}
