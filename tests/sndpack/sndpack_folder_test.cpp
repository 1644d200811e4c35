/* The README's loops over a whole folder, run as written there with the
   built converter on the PATH: names with blanks, the lines of parallel
   runs, and an output that is there already in another case. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>

#include "sndpack_run.h"

using namespace sndpack;

namespace {

/* The code blocks of the README's section "A whole folder", in order. */
std::vector<std::string> folderLoops()
{
    std::istringstream in(slurp(KELP_SOURCE_DIR "/README.md"));
    std::vector<std::string> blocks;
    std::string line, block;
    bool section = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            section = line == "## A whole folder";
        if (!section)
            continue;
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    return blocks;
}

std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> v;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                v.push_back(e->d_name);
        closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

/* The folder the loops run in: an 8.3 name, a name with a blank, a long
   name, and an input whose output is there already in capitals. */
struct Folder {
    TempDir dir;
    Bytes wav;
    Folder()
    {
        wav = readBytes(KELP_SOURCE_DIR "/samples/chime.wav");
        for (const char *f : {"a.wav", "b c.wav", "Longername.WAV", "greet.wav"})
            writeBytes(dir.at(f), wav);
        dir.put("GREET.WVE", "old");
    }
    Result run(const std::string &script) const
    {
        return sndpack::run("/bin/bash", {"-c", script}, dir.path, [] {
            setenv("PATH", (std::string(KELP_BUILD_DIR) + ":" + getenv("PATH")).c_str(), 1);
        });
    }
    /* What the converter makes of the input, converted alone under an 8.3 name. */
    std::string expected() const
    {
        TempDir ref;
        writeBytes(ref.at("IN.WAV"), wav);
        EXPECT_EQ(sndpack::run(program(), {"-b", "IN"}, ref.path).code, 0);
        return ref.get("IN.WVE");
    }
};

/* No two entries of the folder differ only in case. */
void expectNoCaseTwins(const std::string &dir)
{
    std::vector<std::string> names = entries(dir);
    for (auto &n : names)
        n = lower(n);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(ReadmeFolder, LoopsAsWritten)
{
    const std::vector<std::string> loops = folderLoops();
    ASSERT_EQ(loops.size(), 3u);

    /* One after the other: the 8.3 names converted (GREET.WVE replaced
       in its own case), the others named as not converted. */
    {
        Folder f;
        Result r = f.run(loops[0]);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(f.dir.get("A.WVE"), f.expected());
        EXPECT_EQ(f.dir.get("GREET.WVE"), f.expected());
        EXPECT_NE(r.out.find("not converted (a blank in the name): b c.wav\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("not converted: Longername.WAV\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
        expectNoCaseTwins(f.dir.path);
    }

    /* Several at once: every file's lines together, its "Total time" line
       right under its own "Converting" line; 123 since some were not
       converted. */
    {
        Folder f;
        Result r = f.run(loops[1]);
        EXPECT_EQ(r.code, 123) << r.err;
        EXPECT_EQ(f.dir.get("A.WVE"), f.expected());
        EXPECT_EQ(f.dir.get("GREET.WVE"), f.expected());
        std::istringstream out(r.out);
        std::vector<std::string> lines;
        for (std::string l; std::getline(out, l);)
            lines.push_back(l);
        int converting = 0;
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind("Converting ", 0) != 0)
                continue;
            converting++;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind("Total time", 0), 0u) << r.out;
        }
        EXPECT_EQ(converting, 2) << r.out;
        EXPECT_NE(r.out.find("not converted (a blank in the name): b c.wav\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("not converted: Longername.WAV\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }

    /* Long names: every input converted under its own name, the output
       in capitals replaced rather than joined by one in small letters,
       nothing left of the scratch folder. */
    {
        Folder f;
        Result r = f.run(loops[2]);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("not converted"), std::string::npos) << r.out;
        for (const char *o : {"a.wve", "b c.wve", "Longername.wve", "GREET.WVE"})
            EXPECT_EQ(f.dir.get(o), f.expected()) << o;
        EXPECT_EQ(entries(f.dir.path),
                  (std::vector<std::string>{"GREET.WVE", "Longername.WAV", "Longername.wve", "a.wav", "a.wve",
                                            "b c.wav", "b c.wve", "greet.wav"}));
    }
}

}  // namespace
