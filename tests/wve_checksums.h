/* The converter's pinned outputs: the inputs the checksum tests make,
   and the SHA-256 of the .WVE file each one must give. Shared by the test
   of the built programs (wve_checksum_test.cpp) and the test of every
   block kernel in-process (core_kernels_test.cpp). */
#ifndef WVE_CHECKSUMS_H
#define WVE_CHECKSUMS_H

#include <stdio.h>

#include <fstream>
#include <string>

#include "../bench/wavgen.h"
#include "wve_run.h"

namespace wve {

// SHA-256 (FIPS 180-4), enough to hash a file held in memory.
inline std::string sha256(const std::string &msg)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Rotates right. The counts used run from 2 to 25, so neither shift reaches 32, which would be
    // undefined.
    auto rot = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    std::string m = msg;
    // Taken from msg, as m grows with the padding and the length must be that of the message
    // alone.
    const uint64_t bits = (uint64_t)msg.size() * 8;
    m += '\x80';
    // Leaves 8 bytes of the last block for the length. A 3-byte message fits one block; a 56-byte
    // one is already past the mark after its 0x80 and runs on to a second.
    while (m.size() % 64 != 56)
        m += '\0';
    // The length goes in high byte first.
    for (int i = 7; i >= 0; i--)
        m += (char)(bits >> (8 * i));
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[64];
        // Words are read high byte first. The cast to uint8_t comes before widening, or a char
        // above 0x7F would be sign-extended over the other bytes.
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)(uint8_t)m[off + 4 * i] << 24 | (uint32_t)(uint8_t)m[off + 4 * i + 1] << 16 |
                   (uint32_t)(uint8_t)m[off + 4 * i + 2] << 8 | (uint8_t)m[off + 4 * i + 3];
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rot(w[i - 15], 7) ^ rot(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rot(w[i - 2], 17) ^ rot(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = hh + (rot(e, 6) ^ rot(e, 11) ^ rot(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rot(a, 2) ^ rot(a, 13) ^ rot(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value, and e needs d
            // before d is overwritten.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state rather than replacing it, which chains every
        // block to those before it.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string hex;
    // Eight digits and the terminating zero; %08x keeps leading zeros, so the digest is 64
    // characters long.
    char x[9];
    for (uint32_t v : h) {
        snprintf(x, sizeof x, "%08x", v);
        hex += x;
    }
    return hex;
}

// A sweep rising and falling under a ramp that reaches full scale, a
// little noise, and a run of the extreme values at the start.
inline Bytes sweep(unsigned bits, uint32_t n)
{
    Bytes data;
    // The fixed seed makes the same data on every run. The pinned digests rest on all the
    // arithmetic here, so any change to it changes them.
    uint32_t seed = 2024;
    for (uint32_t i = 0; i < n; i++) {
        long v;
        // The first 64 samples alternate in runs of 16: -32768 for 0-15, 32767 for 16-31, and so
        // on.
        if (i < 64)
            v = (i / 16) % 2 ? 32767 : -32768;
        else {
            // The phase grows with the square of i, so the pitch rises. The product needs 64 bits
            // from i = 65536 on. Phase 0 gives -1000 in the next line, 2000 gives 1000 and 3999
            // gives -999.
            long ph = (long)((uint64_t)i * i / 97 % 4000);
            long tri = ph < 2000 ? ph - 1000 : 3000 - ph;              // -1000..1000
            long amp = (long)(i % 20000);
            amp = amp < 10000 ? amp : 20000 - amp;                     // 0..10000
            seed = seed * 1103515245u + 12345u;
            // At its peak the ramp gives 1000 * 10000 / 305 = 32786 before the noise of -256 to
            // 255, so the next line has to clip to 16 bits.
            v = tri * amp / 305 + (long)((seed >> 16) & 0x1FF) - 256;  // about +-33000
            v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        }
        // 8-bit WAV samples are unsigned: -32768 becomes -128 + 128 = 0 and 32767 becomes 127 +
        // 128 = 255.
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
    // The seed is handed by address from one sample to the next, so the samples are made strictly
    // in order from 0.
    for (uint32_t i = 0; i < n; i++) {
        uint8_t b[2];
        // wavgenBytes() returns how many bytes of b to take for this sample.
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
    // 36 covers what follows this field up to the data: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header. An odd data length is counted rounded up, so 3 bytes give 40.
    put32(b, 36 + (uint32_t)((data.size() + 1) & ~(size_t)1));
    tag("WAVE");
    tag("fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    // Must agree with the rate and sample size, since the converter refuses a header whose byte
    // rate does not fit. With one channel it is the rate times the bytes of a sample.
    put32(b, rate * (bits / 8));
    put16(b, bits / 8);
    put16(b, bits);
    tag("data");
    // The exact length, not rounded up as in the RIFF size.
    put32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The value bench/expected.sha256 pins under key, or "" when none.
inline std::string benchPin(const std::string &key)
{
    // Each entry is a digest and a name split by white space. A file that cannot be opened also
    // ends in "", which no real digest equals, so the comparison fails instead of passing
    // unnoticed.
    std::ifstream f(std::string(KELP_SOURCE_DIR) + "/bench/expected.sha256");
    std::string sum, name;
    while (f >> sum >> name)
        if (name == key)
            return sum;
    return "";
}

struct Case {
    // Selects sndpack-alt instead of sndpack.
    bool alt;
    uint32_t rate;
    unsigned bits;
    // Samples, not bytes: 40960 of 16 bits are 81920 bytes, exactly ten blocks.
    uint32_t samples;
    bool odd;           // 16-bit data one byte longer, a byte the conversion ignores
    const char *bench;  // the bench input this is, or nullptr for the sweep
    // Digest of the whole output file, its 32-byte header and the fill at the end included.
    const char *want;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Case. It makes a
// failing case readable, where the default would dump the object's bytes.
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

}  // namespace wve

#endif
