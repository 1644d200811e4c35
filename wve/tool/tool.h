/* wve, the companion tool of sndpack: checks, decodes and converts .WVE
   files. What every module of it needs: the exit codes and the printer of
   a file's error. */
#ifndef WVE_TOOL_H
#define WVE_TOOL_H

#include <string>

namespace wvetool {

/* Exit codes: every file done, a usage error, some file not done. */
enum { kOk = 0, kUsage = 1, kFailed = 2, kGoOn = -1 };

/* "wve: FILE: reason" on standard error, both as shown() shows them. */
void fileError(const std::string &file, const std::string &reason);

}  // namespace wvetool

#endif
