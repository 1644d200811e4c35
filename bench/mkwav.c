/* Writes a deterministic mono PCM WAV file with a canonical 44-byte
   header; the signal is wavgen/wavgen.h's.
   usage: mkwav RATE BITS SECONDS OUT */
#include <stdio.h>
#include <stdlib.h>

#include "wavgen.h"

/* Low byte first whatever the host's byte order; bits above the low 16 are dropped, which lets
   put32 pass its halves, lower one first. */
static void put16(FILE *f, unsigned v) { fputc(v & 0xFF, f); fputc((v >> 8) & 0xFF, f); }
static void put32(FILE *f, uint32_t v) { put16(f, v & 0xFFFF); put16(f, (v >> 16) & 0xFFFF); }

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: mkwav RATE BITS SECONDS OUT\n");
        return 2;
    }
    uint32_t rate = (uint32_t)strtoul(argv[1], NULL, 10);
    unsigned bits = (unsigned)strtoul(argv[2], NULL, 10);
    uint64_t secs = strtoull(argv[3], NULL, 10);
    unsigned bps = bits / 8;
    uint64_t n = (uint64_t)rate * secs, len = n * bps;
    if ((bits != 8 && bits != 16) || rate == 0 || len > 0xFFFFFFF0u) {
        fprintf(stderr, "mkwav: 8 or 16 bits, a rate above 0, under 4 GiB of data\n");
        return 2;
    }
    FILE *f = fopen(argv[4], "wb");
    if (!f) {
        perror(argv[4]);
        return 1;
    }
    /* Static, as the stream uses it until fclose; setvbuf has to come before the first write. */
    static char buf[1 << 16];
    setvbuf(f, buf, _IOFBF, sizeof buf);
    /* The RIFF size leaves out its own first 8 bytes but counts the pad byte, which the data size
       omits: 11025 samples of 8 bits give 11062 here and 11025 there. */
    fputs("RIFF", f); put32(f, (uint32_t)(36 + len + (len & 1))); fputs("WAVEfmt ", f);
    put32(f, 16); put16(f, 1); put16(f, 1); put32(f, rate); put32(f, rate * bps);
    put16(f, bps); put16(f, bits); fputs("data", f); put32(f, (uint32_t)len);
    uint32_t seed = WAVGEN_SEED;
    for (uint64_t i = 0; i < n; i++) {
        uint8_t b[2];
        fwrite(b, 1, wavgenBytes(wavgenSample(i, rate, &seed), bits, b), f);
    }
    if (len & 1)
        fputc(0, f);
    /* fclose flushes what is still buffered, so its result decides the exit status. */
    return fclose(f) == 0 ? 0 : 1;
}
