// wve convert on real inputs: the level and sign of what comes back
// through wve decode, the files that sox, ffmpeg and espeak-ng make, and
// the command's handling of batches, existing outputs, standard input and
// output, names, options and usage errors.
#include <algorithm>
#include <cmath>
#include <csignal>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

// The 16-bit samples of a canonical WAV file that wve decode wrote.
std::vector<double> wavSamples(const std::string &bytes)
{
    std::vector<double> v;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        v.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
    return v;
}

double rmsDb(const std::vector<double> &v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; i++)
        s += v[i] * v[i];
    return 10 * std::log10(s / (double)(to - from) / (32768.0 * 32768.0));
}

struct Level {
    uint32_t rate;
    unsigned bits;
    double db, gain;   // the sine's level, the --gain
};

class SineLevel : public ::testing::TestWithParam<Level> {};

// decode(convert(x)) keeps the level within 0.5 dB and the sign: the
// samples correlate positively with the sine itself at 8000 Hz.
TEST_P(SineLevel, ComesBackAtItsLevelWithItsSign)
{
    const Level c = GetParam();
    TempDir dir;
    const double amp = std::pow(10.0, c.db / 20) * std::sqrt(2.0);   // RMS db: the peak is 3 dB above
    const uint32_t n = c.rate;                                        // 1 second
    Bytes data = sine16(c.rate, 1000, amp, n);
    if (c.bits == 8) {
        Bytes b;
        for (size_t i = 0; i < data.size(); i += 2)
            b.push_back((uint8_t)(((int16_t)(data[i] | data[i + 1] << 8) + 32768 + 128) / 256));
        data = b;
    }
    sndpack::writeBytes(dir.at("sine.wav"), wavFile(c.rate, c.bits, data));
    std::vector<std::string> args = {"convert", "-q", "sine.wav"};
    if (c.gain != 0)
        args.push_back("--gain=" + std::to_string(c.gain));
    Result r = wveRun(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    r = wveRun({"decode", "-q", "sine.WVE", "-o", "back.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<double> got = wavSamples(sndpack::slurp(dir.at("back.wav")));
    ASSERT_GE(got.size(), 8000u);
    EXPECT_NEAR(rmsDb(got, 400, 7600), c.db + c.gain, 0.5);
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 400; i < 7600; i++) {
        const double x = std::sin(2 * M_PI * 1000 * (double)i / 8000);
        xy += x * got[i];
        xx += x * x;
        yy += got[i] * got[i];
    }
    EXPECT_GT(xy / std::sqrt(xx * yy), 0.95);
}

INSTANTIATE_TEST_SUITE_P(Levels, SineLevel, ::testing::Values(
    Level{44100, 16, -3.5, 0}, Level{44100, 16, -10, 0}, Level{22050, 16, -20, 0},
    Level{11025, 16, -40, 0}, Level{48000, 16, -20, 6}, Level{11025, 8, -6, 0}, Level{22050, 16, -6, -12}));

// The quality, cheaply: a 1 kHz sine at -3 dB from 11025 Hz, decoded, held
// against the sine itself over 50 ms windows, each at its best gain and
// phase (a least-squares fit of sine and cosine); the median reaches 33 dB
// (bench/quality measures speech and a sweep too, against sox).
TEST(Convert, SineSnr)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("s.wav"), wavFile(11025, 16, sine16(11025, 1000, std::pow(10.0, -3 / 20.0), 11025 * 2)));
    ASSERT_EQ(wveRun({"convert", "-q", "s.wav"}, dir.path).code, 0);
    ASSERT_EQ(wveRun({"decode", "-q", "s.WVE", "-o", "back.wav"}, dir.path).code, 0);
    const std::vector<double> y = wavSamples(sndpack::slurp(dir.at("back.wav")));
    std::vector<double> snr;
    for (size_t s = 400; s + 400 <= 15600; s += 400) {
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
        for (size_t i = s; i < s + 400; i++) {
            const double a = std::sin(2 * M_PI * 1000 * (double)i / 8000), b = std::cos(2 * M_PI * 1000 * (double)i / 8000);
            ss += a * a, cc += b * b, sc += a * b, ys += y[i] * a, yc += y[i] * b, yy += y[i] * y[i];
        }
        const double det = ss * cc - sc * sc, ka = (ys * cc - yc * sc) / det, kb = (yc * ss - ys * sc) / det;
        const double fit = ka * ys + kb * yc;   // the fitted sine's share of yy
        snr.push_back(10 * std::log10(fit / (yy - fit)));
    }
    std::sort(snr.begin(), snr.end());
    EXPECT_GE(snr[snr.size() / 2], 33.0);
}

// What goes past full scale is clipped, and the line says how much.
TEST(Convert, GainClips)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("loud.wav"), wavFile(8000, 16, sine16(8000, 500, 0.9, 8000)));
    Result r = wveRun({"convert", "--gain", "12", "loud.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" clipped"), std::string::npos) << r.out;
    r = wveRun({"decode", "loud.WVE", "-o", "back.wav", "-q"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    auto v = wavSamples(sndpack::slurp(dir.at("back.wav")));
    EXPECT_EQ(*std::min_element(v.begin(), v.end()), -32768);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 32000);
}

struct Made {
    const char *name, *tool, *make;   // make: a shell command in the test's directory
    const char *input;                // what wve converts; "-" reads the pipe below
    const char *pipe;                 // the command whose output goes to wve's standard input
    double seconds;                   // 0: not known
};

void PrintTo(const Made &m, std::ostream *os) { *os << m.name; }

class ToolMade : public ::testing::TestWithParam<Made> {};

// Files as users make them, each converted and valid, of the length the
// input has.
TEST_P(ToolMade, ConvertsAndIsValid)
{
    const Made m = GetParam();
    NEED_TOOL(m.tool);
    TempDir dir;
    if (*m.make) {
        ASSERT_EQ(shell(m.make, dir.path), 0) << m.make;
    }
    Result r;
    if (*m.pipe)
        r = runIo("/bin/sh", {"-c", std::string(m.pipe) + " | " + wveProgram() + " convert - -o in.WVE"},
                  dir.path);
    else
        r = wveRun({"convert", m.input, "-o", "in.WVE"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(infoValid("in.WVE", dir.path));
    const std::string w = sndpack::slurp(dir.at("in.WVE"));
    unsigned long made = 0;
    ASSERT_NE(r.out.find(": "), std::string::npos) << r.out << r.err;
    made = std::stoul(r.out.substr(r.out.find(": ") + 2));
    if (m.seconds > 0)
        EXPECT_NEAR((double)made, 8000 * m.seconds, 8000 * m.seconds * 0.01 + 2) << r.out;
    else
        EXPECT_GT(made, 4000u) << r.out;
    EXPECT_EQ(headerOf(w).Samples, ((made >> 10) + 1) << 10);
    // Not silence: the sound came through.
    size_t loud = 0;
    for (size_t i = 32; i < 32 + made && i < w.size(); i++)
        loud += (uint8_t)w[i] != 0x55 && (uint8_t)w[i] != 0xD5;
    EXPECT_GT(loud, made / 4);
}

#define SINE "synth 1 sine 440 gain -3"
#define LAVFI "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=1"
INSTANTIATE_TEST_SUITE_P(Inputs, ToolMade, ::testing::Values(
    Made{"sox_24bit", "sox", "sox -n -r 44100 -c 1 -b 24 a.wav " SINE, "a.wav", "", 1},
    Made{"sox_float", "sox", "sox -n -r 44100 -c 1 -e floating-point -b 32 a.wav " SINE, "a.wav", "", 1},
    Made{"sox_stereo_48k", "sox", "sox -n -r 48000 -c 2 -b 16 a.wav " SINE, "a.wav", "", 1},
    Made{"sox_extensible_24bit_stereo", "sox", "sox -n -r 96000 -c 2 -b 24 a.wav " SINE, "a.wav", "", 1},
    Made{"sox_flac", "sox", "sox -n -r 44100 -c 1 -b 16 a.flac " SINE, "a.flac", "", 1},
    Made{"sox_ogg", "sox", "sox -n -r 44100 -c 2 a.ogg " SINE, "a.ogg", "", 1},
    Made{"sox_8bit_piped", "sox", "", "-", "sox -n -r 11025 -c 1 -b 8 -t wav - " SINE, 1},
    Made{"ffmpeg_default_list_chunk", "ffmpeg", LAVFI " a.wav", "a.wav", "", 1},
    Made{"ffmpeg_bext", "ffmpeg", LAVFI " -write_bext 1 -metadata comment=x a.wav", "a.wav", "", 1},
    Made{"ffmpeg_piped_file", "ffmpeg", LAVFI " -f wav - > a.wav", "a.wav", "", 1},
    Made{"ffmpeg_piped", "ffmpeg", "", "-", LAVFI " -f wav -", 1},
    Made{"ffmpeg_mp3", "ffmpeg", LAVFI " a.mp3", "a.mp3", "", 1},
    Made{"ffmpeg_flac_piped", "ffmpeg", "", "-", LAVFI " -f flac -", 1},
    Made{"espeak_file", "espeak-ng", "espeak-ng -w a.wav 'Welcome. Please hold the line.'", "a.wav", "", 0},
    Made{"espeak_stdout", "espeak-ng", "", "-", "espeak-ng --stdout 'Welcome. Please hold the line.'", 0}));

// The EXTENSIBLE form with a PCM subformat, made here.
TEST(Convert, ExtensiblePcm)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("x.wav"), wavFile(32000, 16, sine16(32000, 700, 0.5, 32000), kExtensible));
    Result r = wveRun({"convert", "x.wav"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("x.wav -> x.WVE: 8000 samples, 8192 declared"), std::string::npos) << r.out;
    EXPECT_TRUE(infoValid("x.WVE", dir.path));
}

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> v;
    for (auto &e : std::filesystem::directory_iterator(dir))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// One file that cannot be read in a batch: reported, the others
// converted, exit 2; no scratch file is left.
TEST(Convert, BatchGoesOnPastAFailure)
{
    TempDir dir;
    const Bytes good = wavFile(22050, 16, sine16(22050, 440, 0.5, 22050));
    sndpack::writeBytes(dir.at("a.wav"), good);
    sndpack::writeBytes(dir.at("c.wav"), good);
    sndpack::writeBytes(dir.at("bad.wav"), Bytes(100, 'x'));
    mkdir(dir.at("out").c_str(), 0755);
    Result r = wveRun({"convert", "a.wav", "bad.wav", "missing.wav", "c.wav", "-d", "out"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: bad.wav: not a sound file that can be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wve: missing.wav: cannot be read: No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir.at("out")), (std::vector<std::string>{"a.WVE", "c.WVE"}));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_TRUE(infoValid("out/a.WVE", dir.path));
}

// -n: an existing output stays as it was, is reported and counts as not
// converted; without it the output is replaced.
TEST(Convert, NoClobber)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(11025, 8, Bytes(11025, 0x90)));
    sndpack::writeBytes(dir.at("b.wav"), wavFile(11025, 8, Bytes(11025, 0x90)));
    sndpack::writeBytes(dir.at("a.WVE"), Bytes{'o', 'l', 'd'});
    Result r = wveRun({"convert", "-n", "a.wav", "b.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: a.wav: the output a.WVE exists, left alone"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("a.WVE")), "old");
    EXPECT_TRUE(infoValid("b.WVE", dir.path));
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.WVE", "a.wav", "b.WVE", "b.wav"}));
    r = wveRun({"convert", "a.wav"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(infoValid("a.WVE", dir.path));
    // decode -n likewise.
    r = wveRun({"decode", "--no-clobber", "a.WVE", "-o", "b.wav"}, dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("exists, left alone"), std::string::npos) << r.err;
}

// Standard input and output: "-" reads, -o - writes (the per-file line
// then goes to standard error), and standard input without -o goes to
// standard output.
TEST(Convert, StandardInputAndOutput)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(22050, 16, sine16(22050, 440, 0.5, 22050)));
    ASSERT_EQ(wveRun({"convert", "a.wav", "-q"}, dir.path).code, 0);
    const std::string want = sndpack::slurp(dir.at("a.WVE"));
    Result r = runIo(wveProgram(), {"convert", "-", "-o", "-"}, dir.path, dir.at("a.wav"), dir.at("o1"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("- -> -: 8000 samples"), std::string::npos) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("o1")), want);
    r = runIo("/bin/sh", {"-c", "cat a.wav | " + wveProgram() + " convert - -q"}, dir.path, "", dir.at("o2"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sndpack::slurp(dir.at("o2")), want);
    r = runIo(wveProgram(), {"convert", "a.wav", "-o", "-", "-q"}, dir.path, "", dir.at("o3"));
    EXPECT_EQ(sndpack::slurp(dir.at("o3")), want);
    r = runIo(wveProgram(), {"decode", "a.WVE", "-o", "-", "-q"}, dir.path, "", dir.at("o4"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(sndpack::slurp(dir.at("o4")).size(), 44 + 2 * (want.size() - 32));
    // A standard output that cannot take the file is a failure.
    r = runIo(wveProgram(), {"convert", "a.wav", "-o", "-"}, dir.path, "", "/dev/full");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("wve: a.wav: cannot write to standard output: No space left on device"), std::string::npos)
        << r.err;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.WVE", "a.wav", "o1", "o2", "o3", "o4"}));
}

// A FIFO (or a device) under the output's name is written, not replaced
// by a file.
TEST(Convert, FifoOutputIsWrittenNotReplaced)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(22050, 16, sine16(22050, 440, 0.5, 22050)));
    ASSERT_EQ(wveRun({"convert", "a.wav", "-q"}, dir.path).code, 0);
    ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
    Result r = runIo("/bin/sh", {"-c", "cat fifo > got & " + wveProgram() + " convert -q a.wav -o fifo; wait"},
                     dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(sndpack::slurp(dir.at("got")), sndpack::slurp(dir.at("a.WVE")));
}

// Names with blanks and non-ASCII names, options after the names, the
// header's fields from the options.
TEST(Convert, NamesAndOptions)
{
    TempDir dir;
    const Bytes in = wavFile(11025, 8, Bytes(5000, 0x70));
    sndpack::writeBytes(dir.at("Welcome message.wav"), in);
    sndpack::writeBytes(dir.at("Grüße aus Köln.wav"), in);
    mkdir(dir.at("out dir").c_str(), 0755);
    Result r = wveRun({"convert", "Welcome message.wav", "-r", "3", "Grüße aus Köln.wav", "--silence=32"},
                      dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Grüße aus Köln.wav -> Grüße aus Köln.WVE"), std::string::npos) << r.out;
    for (const char *f : {"Welcome message.WVE", "Grüße aus Köln.WVE"}) {
        auto h = headerOf(sndpack::slurp(dir.at(f)));
        EXPECT_EQ(h.Repeats, 3) << f;
        EXPECT_EQ(h.SilenceInTicks, 32) << f;
        EXPECT_TRUE(infoValid(f, dir.path)) << f;
    }
    r = wveRun({"convert", "-q", "--dir", "out dir", "Grüße aus Köln.wav", "--repeat=0"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(headerOf(sndpack::slurp(dir.at("out dir/Grüße aus Köln.WVE"))).Repeats, 1);   // 0 is 1
    r = wveRun({"convert", "-qs65535", "-r65535", "Welcome message.wav", "-o", "w"}, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    auto h = headerOf(sndpack::slurp(dir.at("w")));
    EXPECT_EQ(h.Repeats, 65535);
    EXPECT_EQ(h.SilenceInTicks, 65535);
}

TEST(Convert, UsageErrors)
{
    TempDir dir;
    sndpack::writeBytes(dir.at("a.wav"), wavFile(11025, 8, Bytes(5000, 0x70)));
    const std::vector<std::vector<std::string>> bad = {
        {"convert"},
        {"convert", "a.wav", "-x"},
        {"convert", "a.wav", "--frobnicate"},
        {"convert", "a.wav", "a.wav", "-o", "b.WVE"},
        {"convert", "a.wav", "-r", "65536"},
        {"convert", "a.wav", "-s", "-1"},
        {"convert", "a.wav", "-r", "0x10"},
        {"convert", "a.wav", "--gain", "loud"},
        {"convert", "a.wav", "-d", "nodir"},
        {"convert", "a.wav", "-o"},
        {"convert", "a.wav", "--exact=1"},
        {"info"},
        {"info", "--frobnicate", "a.wav"},
        {"decode"},
        {"decode", "a.WVE", "b.WVE", "-o", "c.wav"},
        {"frobnicate"},
        {},
    };
    for (auto &args : bad) {
        Result r = wveRun(args, dir.path);
        std::string all;
        for (auto &a : args)
            all += a + " ";
        EXPECT_EQ(r.code, 1) << all << r.err;
        EXPECT_EQ(r.err.rfind("wve: ", 0), 0u) << all << r.err;
        EXPECT_TRUE(r.out.empty()) << all;
    }
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.wav"}));
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"--version"}, {"convert", "--help"},
                                          {"decode", "--help"}, {"info", "a.wav", "--help"}}) {
        Result r = wveRun(args, dir.path);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_FALSE(r.out.empty()) << args[0];
    }
}

// The output may not replace its input, by any name.
TEST(Convert, OutputNamingTheInputIsRefused)
{
    TempDir dir;
    const Bytes in = wavFile(11025, 8, Bytes(5000, 0x70));
    sndpack::writeBytes(dir.at("a.wav"), in);
    ASSERT_EQ(symlink("a.wav", dir.at("link").c_str()), 0);
    for (const char *o : {"a.wav", "link", "./a.wav"}) {
        Result r = wveRun({"convert", "a.wav", "-o", o}, dir.path);
        EXPECT_EQ(r.code, 2) << o;
        EXPECT_NE(r.err.find("is the input"), std::string::npos) << r.err;
    }
    EXPECT_EQ(sndpack::readBytes(dir.at("a.wav")), in);
}

}  // namespace

namespace {

// A run ended by a signal while it writes: the scratch file is removed,
// the earlier output stays, and the process ends by that signal. The
// input is a FIFO that the test holds open, so the run waits in the
// middle of its data.
TEST(Convert, SignalRemovesTheScratchFile)
{
    TempDir dir;
    signal(SIGPIPE, SIG_IGN);   // a run that ended early fails the test, not ends it
    ASSERT_EQ(mkfifo(dir.at("in.wav").c_str(), 0600), 0);
    sndpack::writeBytes(dir.at("in.WVE"), Bytes{'o', 'l', 'd'});
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU}) {
        Child conv([&] { execIn(dir.path, wveProgram(), {"convert", "--exact", "in.wav"}, "wve"); });
        int fd = open(dir.at("in.wav").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const Bytes head = wavFile(22050, 16, Bytes(4000, 0x11), kStreamed);
        ASSERT_EQ(write(fd, head.data(), head.size()), (ssize_t)head.size());
        bool scratch = false;
        for (int i = 0; i < 500 && !scratch; i++) {   // up to 5 s for the scratch file to appear
            for (auto &e : std::filesystem::directory_iterator(dir.path))
                scratch |= e.path().filename().string().rfind("in.WVE.wve-partial-", 0) == 0;
            if (!scratch)
                usleep(10000);
        }
        EXPECT_TRUE(scratch);
        kill(conv.pid(), sig);
        ChildRun r = conv.wait();
        close(fd);
        EXPECT_EQ(r.signal, sig) << r.code;
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"in.WVE", "in.wav"})) << sig;
        EXPECT_EQ(sndpack::slurp(dir.at("in.WVE")), "old");
    }
}

}  // namespace
