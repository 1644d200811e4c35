/* Writes a deterministic mono PCM WAV file: a few tones and a little
   pseudo-random noise, so that every A-law segment is exercised.
   usage: mkwav RATE BITS SECONDS OUT */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void put16(FILE *f, unsigned v) { fputc(v & 0xFF, f); fputc((v >> 8) & 0xFF, f); }
static void put32(FILE *f, unsigned long v) { put16(f, v & 0xFFFF); put16(f, (v >> 16) & 0xFFFF); }

/* A triangle wave of period `period` steps, -1000..1000. */
static long tri(unsigned long x, unsigned long period)
{
    long p = (long)(x % period) * 4000 / (long)period;   /* 0..3999 */
    return p < 2000 ? p - 1000 : 3000 - p;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: mkwav RATE BITS SECONDS OUT\n");
        return 2;
    }
    unsigned rate = (unsigned)atoi(argv[1]);
    unsigned bits = (unsigned)atoi(argv[2]);
    unsigned long secs = strtoul(argv[3], NULL, 10);
    unsigned bps = bits / 8;
    if ((bits != 8 && bits != 16) || rate == 0) {
        fprintf(stderr, "mkwav: 8 or 16 bits, a rate above 0\n");
        return 2;
    }
    unsigned long n = (unsigned long)rate * secs;
    unsigned long len = n * bps;
    FILE *f = fopen(argv[4], "wb");
    if (!f) {
        perror(argv[4]);
        return 1;
    }
    static char buf[1 << 16];
    setvbuf(f, buf, _IOFBF, sizeof buf);
    fputs("RIFF", f); put32(f, 36 + len + (len & 1)); fputs("WAVEfmt ", f);
    put32(f, 16); put16(f, 1); put16(f, 1); put32(f, rate); put32(f, (unsigned long)rate * bps);
    put16(f, bps); put16(f, bits); fputs("data", f); put32(f, len);
    /* Integer arithmetic only, so the bytes are the same on every machine:
       two triangle tones under a slow triangle envelope, plus noise. */
    uint32_t seed = 12345;
    for (unsigned long i = 0; i < n; i++) {
        long v = tri(i * 440, rate) * 20 + tri(i * 1250, rate) * 10;  /* -30000..30000 */
        v = v * (tri(i / 10, rate) + 1000) / 2000;                    /* envelope */
        seed = seed * 1103515245u + 12345u;
        v += (long)((seed >> 16) & 0x3FF) - 512;
        if (bps == 1)
            fputc((int)(v / 256) + 128, f);
        else
            put16(f, (unsigned)v & 0xFFFF);
    }
    if (len & 1)
        fputc(0, f);
    return fclose(f) == 0 ? 0 : 1;
}
