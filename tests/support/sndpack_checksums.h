/* The converter's pinned outputs: the inputs the checksum tests make,
   and the SHA-256 of the .WVE file each one must give. Shared by the test
   of the built programs (sndpack_checksum_test.cpp) and the test of every
   block kernel in-process (core_kernels_test.cpp). */
#ifndef WVE_CHECKSUMS_H
#define WVE_CHECKSUMS_H

#include <fstream>
#include <sstream>
#include <string>

#include "wavgen.h"
#include "sha256.h"
#include "sndpack_run.h"

namespace sndpack {

// The pins are SHA-256 digests (sha256.h).
using ::sha256;

// A sweep rising and falling under a ramp that reaches full scale, a
// little noise, and a run of the extreme values at the start.
inline Bytes sweep(unsigned bits, uint32_t n)
{
    Bytes data;
    uint32_t seed = 2024;
    for (uint32_t i = 0; i < n; i++) {
        long v;
        if (i < 64)
            v = (i / 16) % 2 ? 32767 : -32768;
        else {
            long ph = (long)((uint64_t)i * i / 97 % 4000);
            long tri = ph < 2000 ? ph - 1000 : 3000 - ph;              // -1000..1000
            long amp = (long)(i % 20000);
            amp = amp < 10000 ? amp : 20000 - amp;                     // 0..10000
            seed = seed * 1103515245u + 12345u;
            v = tri * amp / 305 + (long)((seed >> 16) & 0x1FF) - 256;  // about +-33000
            v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        }
        if (bits == 8)
            data.push_back((uint8_t)((v >> 8) + 128));
        else
            put16(data, (unsigned)v & 0xFFFF);
    }
    return data;
}

// The benchmark's signal (bench/mkwav), n samples.
inline Bytes benchSignal(uint32_t rate, unsigned bits, uint32_t n)
{
    Bytes data;
    uint32_t seed = WAVGEN_SEED;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b[2];
        unsigned k = wavgenBytes(wavgenSample(i, rate, &seed), bits, b);
        for (unsigned j = 0; j < k; j++)
            data.push_back(b[j]);
    }
    return data;
}

// A canonical 44-byte-header mono PCM file around data.
inline Bytes canonical(uint32_t rate, unsigned bits, const Bytes &data)
{
    Bytes b;
    auto tag = [&b](const char *t) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)t[i]);
    };
    tag("RIFF");
    put32(b, 36 + (uint32_t)((data.size() + 1) & ~(size_t)1));
    tag("WAVE");
    tag("fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    put32(b, rate * (bits / 8));
    put16(b, bits / 8);
    put16(b, bits);
    tag("data");
    put32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The value bench/expected.sha256 pins under key, or "" when none.
inline std::string benchPin(const std::string &key)
{
    std::ifstream f(std::string(KELP_SOURCE_DIR) + "/bench/expected.sha256");
    std::string line, sum, name;
    while (std::getline(f, line)) {   /* "SUM  NAME" lines; comments begin with # */
        std::istringstream words(line);
        if (line.empty() || line[0] == '#' || !(words >> sum >> name))
            continue;
        if (name == key)
            return sum;
    }
    return "";
}

struct Case {
    bool alt;
    uint32_t rate;
    unsigned bits;
    uint32_t samples;
    bool odd;           // 16-bit data one byte longer, a byte the conversion ignores
    const char *bench;  // the bench input this is, or nullptr for the sweep
    const char *want;
};

inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << (c.alt ? "sndpack-alt " : "sndpack ") << c.rate << " Hz " << c.bits << "-bit "
        << c.samples << (c.odd ? " samples and an odd byte" : " samples")
        << (c.bench ? std::string(" (bench ") + c.bench + ")" : std::string());
}

// 8192 data bytes make one block; the lengths run over many blocks and
// stop at a block's edge, just past it, and inside one.
inline const Case kChecksumCases[] = {
    Case{false, 44100, 16, 132300, false, nullptr,
         "13b5a2552828f51089832fd3c95a142e98d2c3c0e4525766d898ee6187322cc8"},
    Case{false, 44100, 16, 40960, true, nullptr,
         "6b2f5f8e3068544e991e1c37d73a47a4c2aa52d169aeb6257616e17a47de39eb"},
    Case{false, 44100, 8, 44100, false, nullptr,
         "52723a02b4efe68913ccba33175f0512bb18fe79af2d7a80b5560d820763d2bf"},
    Case{false, 44100, 8, 8192 * 5, false, nullptr,
         "0f41cc4f5073e5fee461cae31c810f134b213b61e6552a2d23e82997926bbc39"},
    Case{false, 22050, 16, 66150, false, nullptr,
         "17b598f903430f0d5e1c6a91083e3a5a4651777fe891181f68ae74bb26b4b084"},
    Case{false, 22050, 16, 4097, true, nullptr,
         "ebdbbce6b7ff0dda86e89fd577b83ad715b264cd54589b4072a5660379f20f47"},
    Case{false, 22050, 8, 66150, false, nullptr,
         "14df5993e4a685252b484f2278a47b33a6cf6244287b470a7a2891425c406943"},
    Case{false, 22050, 8, 8193, false, nullptr,
         "db0a0f3124a94d160a03a84575bc2c94dece9ea2c1b76d241808476336f85fd2"},
    Case{false, 11025, 16, 33075, true, nullptr,
         "8b674611dbf9c08aac66f3c5e8f05a6082684ddf79635e56cd5a284c5452770b"},
    Case{false, 11025, 8, 33075, false, nullptr,
         "dea3ff899756e3bd849712d402838a279482d54f672a049a5dd9fb9c7078da45"},
    Case{false, 11025, 8, 3, false, nullptr,
         "adfc34f9fc82acc27f188bc2a911e561139cd1bc56e7eab0f6da1b3fafac33c6"},
    Case{false, 44100, 16, 6, false, nullptr,
         "a0f3aac1ada9ff6f7f9640caaeecfe983854828f8c925f15179f69a8478ba29b"},
    Case{true, 22000, 16, 66000, false, nullptr,
         "fa4b448b0c36208e749dc47a8a36090f2276f9cc6da2e2b3c9cd9b7a073dd3ee"},
    Case{true, 22000, 8, 66001, false, nullptr,
         "dba4b3fdc6120bc2ce242ba5dd7eee6af62c5a92a5c01065b1fbd24c0331b412"},
    Case{true, 11000, 16, 33000, true, nullptr,
         "8964d3d0fc49e63c6c773f43af156c7fdecda83f363d1c99920e5a7900ffb2ac"},
    Case{true, 11000, 8, 33000, false, nullptr,
         "3b1ab13d017d8f028f00ac4144f16809afb62598fb1c797f193002e97a0b502c"},
    Case{true, 44100, 8, 44100, false, nullptr,
         "52723a02b4efe68913ccba33175f0512bb18fe79af2d7a80b5560d820763d2bf"},
    // bench/run's one-minute inputs, whose outputs it checks too.
    Case{false, 44100, 16, 44100 * 60, false, "H16-1.WVE",
         "63a1a38f7cdd3d4e6c77aef18ac6d3ff89c5c3d9dbd6f3fe0f77338d8648b838"},
    Case{false, 22050, 8, 22050 * 60, false, "L8-1.WVE",
         "e99e9600fb099a47a54d36d509eb4df330a8e62a265b3582ee695b5f4fd10e54"},
    Case{true, 44100, 16, 44100 * 60, false, "H16-1.WVE",
         "63a1a38f7cdd3d4e6c77aef18ac6d3ff89c5c3d9dbd6f3fe0f77338d8648b838"}};

}  // namespace sndpack

#endif
