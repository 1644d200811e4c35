/* The sound files the tool reads, by name, and their listing. */
#include "soundfiles.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <sndfile.h>

#include "io.h"
#include "text.h"

namespace wvetool {

// Takes what follows the last dot of the base name, so a dot in a directory's name does not count:
// "a.b/c.WAV" gives "wav". A name that only begins with a dot, such as ".wav", has no extension.
static std::string lowerExtension(const std::string &name)
{
    std::string b = baseName(name);
    size_t dot = b.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return asciiLower(b.substr(dot + 1));
}

bool soundName(const std::string &name)
{
    // Built once, on the first call. Formats that share an extension add it again, which does not
    // matter to the search.
    static std::vector<std::string> known = [] {
        std::vector<std::string> v = {"wve", "wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga",
                                      "opus", "mp3", "au", "snd", "caf", "w64", "rf64"};
        int n = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &n, sizeof n);
        for (int i = 0; i < n; i++) {
            SF_FORMAT_INFO f{};
            // The index goes in through format, and the library fills in the rest of the entry.
            f.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &f, sizeof f) == 0 && f.extension &&
                std::strcmp(f.extension, "raw") != 0)
                v.push_back(f.extension);
        }
        return v;
    }();
    std::string e = lowerExtension(name);
    return !e.empty() && std::find(known.begin(), known.end(), e) != known.end();
}

std::string soundStem(const std::string &name)
{
    // soundName holds only when the last dot lies in the base name, so the cut cannot fall in a
    // directory's name.
    return soundName(name) ? name.substr(0, name.rfind('.')) : name;
}

void listSoundFiles(const std::string &dir, bool recurse, std::vector<std::string> &files)
{
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened adds nothing and reports nothing.
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    // Closed before any recursion, so a deep tree does not hold a descriptor open for each level.
    closedir(d);
    std::sort(names.begin(), names.end());
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (auto &n : names) {
        const std::string path = prefix + n;
        struct stat st;
        // lstat does not follow links, so a link to a directory is not descended into and cannot
        // lead round in a loop.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recurse)
                listSoundFiles(path, recurse, files);
        } else if (soundName(n) && (S_ISREG(st.st_mode) || (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))) {
            files.push_back(path);
        }
    }
}

}  // namespace wvetool
