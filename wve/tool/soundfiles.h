/* The sound files a directory stands for: the names the tool reads by
   their extension, and a directory's listing of them. */
#ifndef WVE_SOUNDFILES_H
#define WVE_SOUNDFILES_H

#include <string>
#include <vector>

namespace wvetool {

/* Whether name ends in the extension of a file the tool reads, ASCII
   case ignored: .WVE, and those of the formats libsndfile reads with
   their usual other spellings; not raw data, which needs its layout told. */
bool soundName(const std::string &name);

/* name without that extension (name itself when it has none). */
std::string soundStem(const std::string &name);

/* The sound files dir holds (regular files, or links to them), in the
   byte order of their names, added to files; with recurse those of the
   directories beneath it too (not through links). */
void listSoundFiles(const std::string &dir, bool recurse, std::vector<std::string> &files);

}  // namespace wvetool

#endif
