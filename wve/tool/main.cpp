/* wve, the companion tool of sndpack: the command line's first word picks
   the command. */
#include <cstdio>
#include <string>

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

int main(int argc, char **argv)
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
