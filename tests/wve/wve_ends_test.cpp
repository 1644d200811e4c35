// The speech's ends as wve check reports them and convert --trim cuts at
// them, in noise and under hum, with the noise floor and SNR that check
// gives: speech put at known samples of a recording.
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/alaw.h"
#include "speechlike.h"
#include "wve_tool_run.h"

using namespace wvetest;

namespace {

constexpr double kRate = 8000;



double rmsDb(const std::vector<float> &v)
{
    double e = 0;
    for (float x : v)
        e += (double)x * x;
    return 10 * std::log10(e / (double)v.size());
}

void scaleTo(std::vector<float> &v, double db)
{
    const double k = std::pow(10.0, (db - rmsDb(v)) / 20);
    for (float &x : v)
        x = (float)(x * k);
}

/* A recording: lead seconds of its bed, the speech (speechDb its RMS
   level during the syllables), trail seconds of the bed;
   under it all white noise at noiseDb and a 50 Hz hum at humDb (0: none). */
struct Recording {
    std::vector<float> v;
    size_t first = 0, last = 0;   // the speech's first and last sample
};

Recording record(double lead, double trail, double speechDb, double noiseDb, double humDb, uint32_t seed)
{
    std::vector<float> speech = speechlike::make(kRate, 2.5, 0.5, seed);
    {
        std::vector<float> voiced;
        for (float x : speech)
            if (x != 0)
                voiced.push_back(x);
        const double k = std::pow(10.0, (speechDb - rmsDb(voiced)) / 20);
        for (float &x : speech)
            x = (float)(x * k);
    }
    Recording r;
    r.first = (size_t)(lead * kRate);
    r.last = r.first + speech.size() - 1;
    const size_t n = r.last + 1 + (size_t)(trail * kRate);
    r.v.assign(n, 0.0f);
    if (noiseDb) {
        r.v = speechlike::white(n, seed);
        scaleTo(r.v, noiseDb);
    }
    for (size_t i = 0; humDb && i < n; i++)
        r.v[i] += (float)(std::pow(10.0, humDb / 20) * std::sqrt(2.0) * std::sin(2 * M_PI * 50 * (double)i / kRate));
    for (size_t i = 0; i < speech.size(); i++)
        r.v[r.first + i] += speech[i];
    return r;
}

struct Bed {
    const char *name;
    double noiseDb, humDb;   // under speech at -23 dBFS
    double boundS;           // the ends found within this
    double floorDb, floorTol;
};

// White noise in the band lies 1 dB under its level, and the floor a
// tenth of its 20 ms stretches give some 0.7 dB under that.
const Bed kBeds[] = {
    {"silence", 0, 0, 0.03, -120, 0},
    {"noise 40 dB under", -63, 0, 0.03, -63 - 1.7, 0.7},
    {"noise 20 dB under", -43, 0, 0.06, -43 - 1.7, 0.7},
    {"hum 17 dB under, room noise", -75, -40, 0.06, -75 - 1.7, 1.0},
};

// check's lead and trail, noise floor and SNR of speech at known places
// in silence, noise and hum, as JSON and in the text row.
TEST(CheckEnds, InNoiseAndHum)
{
    TempDir dir;
    std::vector<std::string> args = {"check", "--json", "--no-defaults"};
    std::vector<Recording> recs;
    for (size_t i = 0; i < std::size(kBeds); i++) {
        recs.push_back(record(1.05, 2.33, -23, kBeds[i].noiseDb, kBeds[i].humDb, (uint32_t)i + 1));
        const std::string name = "r" + std::to_string(i) + ".wav";
        sndpack::writeBytes(dir.at(name), wav16(8000, recs.back().v));
        args.push_back(name);
    }
    sndpack::writeBytes(dir.at("zero.wav"), wav16(8000, std::vector<float>(8000, 0.0f)));
    args.push_back("zero.wav");
    Result r = wveRun(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> o;
    for (size_t at = 0; (at = r.out.find("{\"file\"", at)) != std::string::npos; at++)
        o.push_back(r.out.substr(at, r.out.find('}', at) + 1 - at));
    ASSERT_EQ(o.size(), std::size(kBeds) + 1) << r.out;
    for (size_t i = 0; i < std::size(kBeds); i++) {
        const Bed &b = kBeds[i];
        const Recording &rec = recs[i];
        EXPECT_NEAR(num(o[i], "lead_seconds"), (double)rec.first / kRate, b.boundS) << b.name;
        EXPECT_NEAR(num(o[i], "trail_seconds"), (double)(rec.v.size() - 1 - rec.last) / kRate, b.boundS) << b.name;
        EXPECT_NEAR(num(o[i], "noise_db"), b.floorDb, b.floorTol + 0.005) << b.name;
        EXPECT_NEAR(num(o[i], "snr_db"), num(o[i], "active_level_db") - num(o[i], "noise_db"), 0.011) << b.name;
    }
    EXPECT_EQ(field(o.back(), "noise_db"), "null");
    EXPECT_EQ(field(o.back(), "snr_db"), "null");

    // The text row: the two figures after the trail, then the band's two,
    // then the dropout and the seam, before the verdict.
    args.erase(args.begin() + 1);
    r = wveRun(args, dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream rows(r.out);
    std::string line;
    std::getline(rows, line);
    EXPECT_NE(line.find("  lead trail  noise   snr   edge rumble  dropout   seam  verdict"), std::string::npos) << line;
    for (size_t i = 0; std::getline(rows, line) && line.rfind("set: ", 0) != 0; i++) {
        std::istringstream cells(line);
        std::vector<std::string> c;
        for (std::string s; cells >> s;)
            c.push_back(s);
        ASSERT_EQ(c.size(), 18u) << line;
        if (i < std::size(kBeds)) {   // one decimal of the same figures
            EXPECT_NEAR(std::stod(c[10]), num(o[i], "noise_db"), 0.051) << line;
            EXPECT_NEAR(std::stod(c[11]), num(o[i], "snr_db"), 0.051) << line;
        } else {
            EXPECT_EQ(c[10], "-") << line;
            EXPECT_EQ(c[11], "-") << line;
        }
        EXPECT_EQ(c[16], "pass") << line;
    }
}

/* The offset d at which the decoded output out[k] best matches the
   source in[k + d], over [lo, hi]: the output is the source cut (and
   filtered and scaled), so the cut's first kept sample is found. */
long offsetOf(const std::vector<float> &out, const std::vector<float> &in, long lo, long hi)
{
    long best = lo;
    double top = -1;
    for (long d = lo; d <= hi; d++) {
        double xy = 0, yy = 0;
        for (size_t k = 1000; k < 9000 && k + (size_t)d < in.size() && k < out.size(); k++) {
            xy += (double)out[k] * in[k + (size_t)d];
            yy += (double)in[k + (size_t)d] * in[k + (size_t)d];
        }
        const double c = yy > 0 ? xy / std::sqrt(yy) : 0;
        if (c > top)
            top = c, best = d;
    }
    return best;
}

// convert --trim cuts the lead and tail asked for around the speech's
// true ends, in noise, under hum with --highpass 80 --level -26 (a
// second-order high-pass leaves most of a 50 Hz hum) and in a quiet
// recording, and check finds the output's lead again.
TEST(TrimEnds, InNoiseAndHum)
{
    struct Case {
        size_t bed;
        double speechDb;
        std::vector<std::string> args;
    };
    for (const Case &c : {Case{1, -23, {}}, Case{2, -23, {}}, Case{3, -23, {"--highpass", "80", "--level", "-26"}},
                          Case{0, -60, {}}, Case{0, -60, {"--level", "-26"}}}) {   // a quiet recording
        const Bed &b = kBeds[c.bed];
        TempDir dir;
        const Recording rec = record(1.05, 2.33, c.speechDb, b.noiseDb, b.humDb, 7);
        sndpack::writeBytes(dir.at("in.wav"), wav16(8000, rec.v));
        std::vector<std::string> args = {"convert", "in.wav", "-o", "out.WVE", "--trim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = wveRun(args, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const uint64_t made = std::stoull(r.out.substr(r.out.find(": ") + 2));
        const std::string w = sndpack::slurp(dir.at("out.WVE"));
        std::vector<float> out;
        for (size_t i = 32; i < w.size(); i++)
            out.push_back((float)(wvecore::alawDecode((uint8_t)w[i]) / 32768.0));
        // The default lead and tail, 0.25 s and 0.5 s: the speech's first
        // sample found is the cut's first plus the lead, its last the
        // cut's last less the tail.
        const long lead = 2000, tail = 4000, first = (long)rec.first;
        const long from = offsetOf(out, rec.v, first - lead - 1000, first - lead + 1000);
        EXPECT_NEAR((double)(from + lead - first) / kRate, 0, b.boundS) << b.name;
        EXPECT_NEAR((double)(from + (long)made - 1 - tail - (long)rec.last) / kRate, 0, b.boundS) << b.name;

        r = wveRun({"check", "--no-defaults", "--json", "out.WVE"}, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(num(r.out, "lead_seconds"), 0.25, b.boundS) << b.name << "\n" << r.out;
    }
}

}  // namespace
