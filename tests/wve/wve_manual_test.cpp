// The manual page of wve: it formats without a warning, and every example
// it shows runs as a reader would copy it from the formatted page.
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

const std::string kPage = KELP_SOURCE_DIR "/wve/man/wve.1";

// man formats the page; without it the page cannot be read as a reader
// reads it, and the tests are skipped.
void needMan()
{
    if (!haveTool("man"))
        GTEST_SKIP() << "man is not installed";
}

// Standard output and standard error of a shell command line, together.
std::string capture(const std::string &cmd)
{
    std::string out;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return "popen failed";
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The command lines of EXAMPLES as the formatted page shows them: the
// lines of the section indented as its tags are.
std::vector<std::string> examples()
{
    const std::string text = capture("LC_ALL=C.UTF-8 MANWIDTH=200 man -l '" + kPage + "' 2>/dev/null");
    std::vector<std::string> v;
    bool in = false;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = text.substr(at, nl - at);
        if (!line.empty() && line[0] != ' ')
            in = line == "EXAMPLES";
        else if (in && line.compare(0, 7, "       ") == 0 && line[7] != ' ')
            v.push_back(line.substr(7));
    }
    return v;
}

TEST(Manual, FormatsWithoutWarnings)
{
    needMan();
    EXPECT_EQ(capture("man --warnings -l '" + kPage + "' >/dev/null"), "");
}

// Each example runs in a folder of its own holding the files the examples
// name, wve and a stand-in for the player on the PATH.
TEST(Manual, EveryExampleRuns)
{
    needMan();
    NEED_TOOL("sox");
    const std::vector<std::string> lines = examples();
    ASSERT_GE(lines.size(), 10u);
    // A tone between two stretches of silence: sound above its noise
    // floor, which the defaults pass.
    Bytes pcm(4410 * 2, 0);
    const Bytes tone = sine16(22050, 440, 0.3, 17640);
    pcm.insert(pcm.end(), tone.begin(), tone.end());
    pcm.resize(pcm.size() + 4410 * 2, 0);
    const Bytes prompt = wavFile(22050, 16, pcm);
    const std::string bin = wveProgram().substr(0, wveProgram().rfind('/'));
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        TempDir dir;
        sndpack::writeBytes(dir.at("in.wav"), prompt);
        sndpack::writeBytes(dir.at("prompt.wav"), prompt);
        ASSERT_EQ(shell("sox -n -r 44100 -c 1 -b 16 'Welcome message.flac' synth 1 sine 440 vol 0.3", dir.path), 0);
        ASSERT_EQ(shell("mkdir prompts out bin && printf 'max-seconds = 30\\n' > site.conf && "
                        "printf '#!/bin/sh\\ncat > played.wav\\n' > bin/aplay && chmod +x bin/aplay",
                        dir.path), 0);
        ASSERT_EQ(wveRun({"convert", "-q", "in.wav", "-o", "MENU.WVE"}, dir.path).code, 0);
        ASSERT_EQ(wveRun({"convert", "-q", "in.wav", "-o", "prompts/one.WVE"}, dir.path).code, 0);

        // The line goes to bash as one word, its own quotes escaped.
        std::string quoted = "PATH='" + bin + "':\"$PWD/bin\":\"$PATH\" bash -o pipefail -c '";
        for (char c : line)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const std::string out = capture("cd '" + dir.path + "' && " + quoted + "; echo \"exit $?\"");
        EXPECT_EQ(out.substr(out.rfind("exit ")), "exit 0\n") << out;
        if (line.find("Welcome") != std::string::npos) {
            EXPECT_TRUE(dir.exists("Welcome message.WVE"));
        }
        if (line.find("aplay") != std::string::npos) {
            EXPECT_EQ(sndpack::slurp(dir.at("played.wav")).compare(0, 4, "RIFF"), 0);
        }
    }
}

}  // namespace
