/* The companion tool's conversion on arbitrary input bytes, read through
   libsndfile's virtual I/O: the tool's own handling of what the library
   returns (channel counts, frame counts, rates, formats, read errors).

   Input: one control byte, then the file's bytes. Bit 0 asks for
   --exact; bits 1-2 for a gain (none, +6, -20, +40 dB: the last clips
   almost everything); bit 3 makes every read of the tool's input fail
   from a point on once it is open, bits 4-7 choose the point (sixteenths
   of the file);
   bits 4-7 also give the repeats (1 + their value) and the whole byte
   the silence (257 times it) the header must carry.

   The bytes are first read here, through the same library, to learn what
   it makes of them: whether it opens them, the channels, the rate, the
   format, the frames (or for --exact the raw data bytes) it delivers.
   Inputs that would make more than a few million output samples (a tiny
   rate, or a compressed file that unpacks into hours) are not converted.
   Then the tool converts them into OUT.WVE in a directory of this
   process, and:
   - without the failing reads, what the library opens and reads to its
     end without reporting an error the tool converts, unless it holds no
     sound or --exact refuses it; --exact takes exactly
     mono 8- or 16-bit PCM WAV at its five rates; what the library cannot
     open the tool refuses;
   - a conversion that succeeds leaves OUT.WVE of 32 + Samples bytes with a
     valid header (the repeats and silence asked for), Samples a multiple
     of 1024 not below the samples made, the rest the silence byte; for
     --exact the samples made are the count rule's for the data's whole
     samples and Samples the declared count of that data length (which
     equals the samples made when they just reach it); otherwise the
     samples made are within two of the frames at 8000 / rate and Samples
     the next multiple of 1024 above them;
   - a conversion that fails leaves no OUT.WVE and says why;
   - nothing else is ever left in the directory (no scratch file). */
#include "core/alaw.h"
#include "convert.h"
#include "core/count.h"
#include "core/header.h"
#include "input.h"
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace wvecore;

namespace {

std::string dir, outPath;

constexpr uint64_t kMadeCap = 1u << 21;

void cleanup()
{
    unlink(outPath.c_str());
    rmdir(dir.c_str());
}

/* Bytes in memory as a file for libsndfile; reads fail from failAt on:
   they give nothing, as a failed read of a file gives the library (its
   length stays what it was: the file cut short while it is read). */
struct Mem {
    const uint8_t *p;
    sf_count_t size, pos;
    sf_count_t failAt;
};

sf_count_t memLength(void *u) { return ((Mem *)u)->size; }

sf_count_t memSeek(sf_count_t off, int whence, void *u)
{
    Mem *m = (Mem *)u;
    sf_count_t to = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->size + off;
    if (to < 0)
        return -1;
    m->pos = to;
    return to;
}

sf_count_t memRead(void *buf, sf_count_t n, void *u)
{
    Mem *m = (Mem *)u;
    if (m->pos >= m->failAt || n > m->failAt - m->pos)
        return 0;   /* a read error reaches the library as a short read */
    sf_count_t k = m->pos >= m->size ? 0 : n < m->size - m->pos ? n : m->size - m->pos;
    if (k > 0)
        memcpy(buf, m->p + m->pos, (size_t)k);
    m->pos += k;
    return k;
}

sf_count_t memWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t memTell(void *u) { return ((Mem *)u)->pos; }

SF_VIRTUAL_IO memIo = {memLength, memSeek, memRead, memWrite, memTell};

/* What the library makes of the bytes, read here. */
struct Seen {
    bool opened = false, tooLong = false, error = false;
    SF_INFO info{};
    uint64_t frames = 0, raw = 0;
};

Seen look(const uint8_t *p, size_t n, bool exact)
{
    Seen s;
    Mem m{p, (sf_count_t)n, 0, INT64_MAX};
    SNDFILE *sf = sf_open_virtual(&memIo, SFM_READ, &s.info, &m);
    if (!sf)
        return s;
    s.opened = true;
    /* An error the library notes at any point, even one it reads past,
       fails the conversion. */
    s.error = sf_error(sf) != SF_ERR_NO_ERROR;
    if (s.info.channels >= 1 && s.info.samplerate >= 1 && !s.error) {
        if (exact) {
            static uint8_t raw[1 << 16];
            for (sf_count_t k; !s.error && (k = sf_read_raw(sf, raw, sizeof raw)) > 0;) {
                s.raw += (uint64_t)k;
                s.error = sf_error(sf) != SF_ERR_NO_ERROR;
            }
        } else {
            std::vector<float> f(4096 * (size_t)s.info.channels);
            for (sf_count_t k; !s.error && (k = sf_readf_float(sf, f.data(), 4096)) > 0;) {
                s.error = sf_error(sf) != SF_ERR_NO_ERROR;
                s.frames += (uint64_t)k;
                if (s.frames * 8000 / (uint64_t)s.info.samplerate > kMadeCap) {
                    s.tooLong = true;
                    break;
                }
            }
        }
        s.error |= sf_error(sf) != SF_ERR_NO_ERROR;
    }
    sf_close(sf);
    return s;
}

bool exactKind(const SF_INFO &i)
{
    int major = i.format & SF_FORMAT_TYPEMASK, sub = i.format & SF_FORMAT_SUBMASK;
    bool rate = i.samplerate == 44100 || i.samplerate == 22050 || i.samplerate == 11025 ||
                i.samplerate == 22000 || i.samplerate == 11000;
    return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
           (sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16) && i.channels == 1 && rate;
}

void checkOutput(const wvetool::ConvertOptions &o, const wvetool::Converted &c)
{
    int fd = open(outPath.c_str(), O_RDONLY);
    check(fd >= 0);
    struct stat st;
    check(fstat(fd, &st) == 0);
    std::vector<uint8_t> w((size_t)st.st_size);
    check(pread(fd, w.data(), w.size(), 0) == (ssize_t)w.size());
    close(fd);
    check(w.size() >= kHeaderSize);
    SndFile h = getHeader(w.data());
    check(checkHeader(h, w.size()) == 0);
    check(h.Samples == c.declared && h.Samples % 1024 == 0 && c.made <= h.Samples);
    check(h.Repeats == o.repeats && h.SilenceInTicks == o.silence);
    for (size_t i = kHeaderSize + (size_t)c.made; i < w.size(); i++)
        check(w[i] == kSilenceByte);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dir = fuzzWorkDir("WC");
    outPath = dir + "/OUT.WVE";
    atexit(cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const double gains[4] = {1.0, 1.9952623149688795, 0.1, 100.0};
    if (size < 1 || size > 65536)
        return 0;
    uint8_t ctl = data[0];
    const uint8_t *p = data + 1;
    size_t n = size - 1;
    wvetool::ConvertOptions o;
    o.exact = ctl & 1;
    o.gain = gains[(ctl >> 1) & 3];
    o.repeats = (uint16_t)(1 + (ctl >> 4));
    o.silence = (uint16_t)(ctl * 257);
    bool failing = ctl & 8;

    Seen s = look(p, n, o.exact);
    if (s.tooLong)
        return 0;

    /* The reads fail only once the input is open: a read that fails
       while libsndfile opens a file is the library's to handle. */
    Mem m{p, (sf_count_t)n, 0, INT64_MAX};
    wvetool::Input in;
    std::string err;
    bool ok = in.openThrough([&] { return sf_open_virtual(&memIo, SFM_READ, &in.info, &m); }, err);
    if (failing)
        m.failAt = (sf_count_t)(n * (ctl >> 4) / 16);
    wvetool::Converted c;
    if (ok)
        ok = wvetool::convertInput(in, outPath, o, c, err);
    if (!failing) {
        bool sound = s.opened && s.info.channels >= 1 && s.info.samplerate >= 1;
        check(ok == (sound && !s.error && (!o.exact || exactKind(s.info))));
    }
    check(ok || !err.empty());
    struct stat st;
    check((stat(outPath.c_str(), &st) == 0) == ok);
    if (ok) {
        checkOutput(o, c);
        if (!failing && o.exact) {
            unsigned bytes = (s.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : 1;
            uint64_t whole = s.raw / bytes;
            check(c.made == outputCount(whole, (uint32_t)s.info.samplerate >> 3));
            check(c.declared == declaredCount((uint32_t)(whole * bytes), (uint32_t)s.info.samplerate, bytes));
        } else if (!failing) {
            uint64_t want = s.frames * 8000 / (uint64_t)s.info.samplerate;
            check(c.made + 2 >= want && c.made <= want + 2);
            check(c.declared == roundedCount(c.made));
        }
    }
    for (const std::string &e : fuzzEntries(dir))
        check(e == "OUT.WVE");
    unlink(outPath.c_str());
    return 0;
}
