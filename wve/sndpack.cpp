/* sndpack: turns a mono PCM RIFF/WAVE file into an 8000 Hz A-law sound
   file (".WVE"). Built twice from this source: sndpack accepts 44100, 22050
   and 11025 Hz input, sndpack-alt (SNDPACK_ALT) 44100, 22000 and 11000 Hz. */
#include "kelp.h"
#include "wve_step.h"

#ifdef SNDPACK_ALT
#define RATE_MID 22000
#define RATE_LOW 11000
#else
#define RATE_MID 22050
#define RATE_LOW 11025
#endif
#define RATE_HIGH 44100

#define BLOCK 8192          /* input bytes read per block */
#define CARRY 12            /* most carried over: 6 16-bit samples at 44100 Hz */
#define OUTSZ 8202

/* The A-law sound file's header, 32 bytes, little-endian, no padding. */
#pragma pack(push, 1)
struct SndFile {
    TEXT  Signature[16];
    UWORD Version;
    ULONG Samples;
    UWORD SilenceInTicks;
    UWORD Repeats;
    UWORD Spare[3];
};
#pragma pack(pop)
static_assert(sizeof(SndFile) == 32, "the header is 32 bytes");

static TEXT cmdBuf[258];
static TEXT wavFileName[128];
static TEXT wveFileName[128];
static TEXT scratchName[K_NAMELEN];
static UWORD Repeats;
static UWORD SilenceInTicks;
static UWORD Brief;
static void *inFcb;
static void *outFcb;
static UWORD sampleRate;
static UWORD bytesPerSample;
static ULONG inDataLen;
static UBYTE inBuf[BLOCK + CARRY];
static UBYTE outBuf[OUTSZ];

static void usage(void)
{
    k_eprintf("Usage: [-Ofilename[.wve]] filename[.wav] [-Rrepeat -Ssilence -B]");
    k_eprintf("-Rrepeat      Set the number of repeats");
    k_eprintf("-Ssilence     Set the silence period in 1/32ths");
    k_eprintf("-B            Brief output");
    k_exit(1);
}

static void parseCommandLine(void)
{
    K_GETFLG oArg, inArg;
    TEXT *pOArg = nullptr, *pInArg = nullptr;
    SINT ret;

    inArg.argm = 1;
    inArg.argp = &pInArg;
    oArg.argm = 1;
    oArg.argp = &pOArg;
    ret = k_getflg(cmdBuf, "O*,R#,S#,B!", &oArg, &Repeats, &SilenceInTicks, &Brief, &inArg);
    if (ret != 0 || inArg.argc == 0)
        usage();
    if (Repeats == 0)
        Repeats = 1;

    ret = k_fparse(pInArg, ".WAV", wavFileName, nullptr);
    if (ret < 0)
        upanic("Parse .WAV file name", ret);
    if (oArg.argc == 0)
        ret = k_fparse(".WVE", wavFileName, wveFileName, nullptr);
    else if (*pOArg == 0)
        ret = -38;          /* -O with no name at all */
    else {
        K_FPARSE pf;
        ret = k_fparse(pOArg, ".WVE", wveFileName, &pf);
        if (ret >= 0 && pf.name == 0) {
            /* A directory alone (SUB\, C:\): the input's name in it. */
            TEXT dir[K_NAMELEN];
            k_scpy(dir, wveFileName);
            ret = k_fparse(dir, wavFileName, wveFileName, nullptr);
        }
    }
    if (ret < 0)
        upanic("Parse .WVE file name", ret);
}

/* Reads exactly aLen bytes of the input, or ends the run. */
static void read(void *aPtr, SINT aLen)
{
    SINT ret = k_read(inFcb, aPtr, (UINT)aLen);

    if (ret != aLen)
        upanic("Reading .WAV file", ret < 0 ? ret : -36);
}

/* Moves the input's position forward by pos bytes, or ends the run. A
   distance whose target is past any position a file can have is the end
   of the file already (and is never handed down, where it would wrap). */
static void relpos(SLONG pos)
{
    SLONG opos = 0;
    SINT ret;

    k_seek(inFcb, 3, &opos);
    if (pos < 0 || pos > 0x7FFFFFFF - opos)
        upanic("Reading .WAV file", -36);
    opos += pos;
    ret = k_seek(inFcb, 3, &pos);
    if (ret < 0 || pos != opos)
        upanic("Reading .WAV file", ret < 0 ? ret : -36);
}

static void badFormat(SINT aVal)
{
    k_eprintf("Bad file format [%d]", aVal);
    k_exit(1);
}

static int isTag(const char *tag)
{
    return k_bcmp((TEXT *)inBuf, 4, (TEXT *)tag, 4) == 0;
}

static int rateAccepted(UWORD r)
{
    return r == RATE_HIGH || r == RATE_MID || r == RATE_LOW;
}

/* Opens the input, checks its header and leaves it at the first sample. */
static void checkHeader(void)
{
    ULONG totLen, locLen, rate, byteRate;
    SLONG pos;
    UWORD v;
    SINT ret;

    ret = k_open(&inFcb, wavFileName, 0);
    if (ret < 0)
        upanic("Opening .WAV file", ret);
    read(inBuf, 4);
    if (!isTag("RIFF"))
        badFormat(1);
    read(&totLen, 4);
    read(inBuf, 4);
    if (!isTag("WAVE"))
        badFormat(2);
    for (;;) {
        read(inBuf, 4);
        if (isTag("fmt "))
            break;
        read(&pos, 4);
        totLen = totLen - 8 - (ULONG)pos;
        relpos(pos);   /* a length of 2^31 or more reads as negative: refused */
    }
    read(&locLen, 4);
    /* The fields of a shorter fmt chunk would run into the next chunk. */
    if (locLen < 16)
        upanic("Reading .WAV file", -36);
    read(&v, 2);
    if (v != 1) {
        k_eprintf("Unexpected format tag: %d", v);
        k_exit(1);
    }
    read(&v, 2);
    if (v != 1) {
        k_eprintf("Unexpected channel: %d", v);
        k_exit(1);
    }
    read(&rate, 4);
    sampleRate = (UWORD)rate;
    if (!rateAccepted(sampleRate)) {
        k_eprintf("Unexpected sample rate: %u", sampleRate);
        k_exit(1);
    }
    read(&byteRate, 4);
    read(&bytesPerSample, 2);
    if (byteRate != (ULONG)bytesPerSample * sampleRate)
        upanic("Strange sample rates", 0);
    read(&v, 2);
    /* Only 8-bit and 16-bit samples can be converted. */
    if (v != 8u * bytesPerSample || (bytesPerSample != 1 && bytesPerSample != 2)) {
        k_eprintf("Unexpected data size: %d", v);
        k_exit(1);
    }
    locLen -= 16;
    if (locLen != 0) {             /* the extra bytes of a longer fmt chunk */
        if (locLen > 0x7FFFFFFF)
            upanic("Reading .WAV file", -36);
        relpos((SLONG)locLen);
    }
    read(inBuf, 4);
    if (!isTag("data"))
        badFormat(3);
    read(&inDataLen, 4);
    if (totLen - locLen - 36 != ((inDataLen + 1) & ~(ULONG)1))
        k_eprintf("Header lengths do not add up");
}

/* The A-law byte of a linear sample; the low 13 bits count, bit 12 is the
   sign. */
static UBYTE acompand(SINT x)
{
    unsigned m, s, e, c;

    if (x & 0x1000) {
        m = (unsigned)(-x) & 0x0FFF;
        s = 0x00;
    } else {
        m = (unsigned)x;
        s = 0x80;
    }
    if (m & 0x0F00)
        e = (m & 0x0C00) ? ((m & 0x0800) ? 7 : 6) : ((m & 0x0200) ? 5 : 4);
    else if (m & 0x00C0)
        e = (m & 0x0080) ? 3 : 2;
    else
        e = (m & 0x0020) ? 1 : 0;
    c = e == 0 ? m >> 1 : (((m >> e) & 0x0F) | (e << 4));
    return (UBYTE)(((c | s) ^ 0x2A) ^ 0xFF);
}

static void write(const void *aPtr, SINT aLen)
{
    SINT ret = k_write(outFcb, (void *)aPtr, (UINT)aLen);

    if (ret < 0)
        upanic("Writing .WVE file", ret);
}

/* acompand of every value the scaled sum can take, -2048 .. 2048, at
   2048 + its value, filled before the conversion: the lookup takes the
   place of the segment search, whose branches follow the signal. */
#define SCALE_OFF 2048
static UBYTE alawOf[2 * SCALE_OFF + 1];

static void fillAlaw(void)
{
    for (SINT i = 0; i <= 2 * SCALE_OFF; i++)
        alawOf[i] = acompand((SINT)(i - SCALE_OFF));
}

/* The step of the input's rate (con = rate >> 3 = 1000 z + r thousandths
   of an input sample) and the division that scales a weighted sum to 12
   bits. */
struct Step {
    SLONG con, z, r;
    ExactDiv div;
};

/* Sample k from p: 8-bit samples as their unsigned byte (the conversion
   takes off 128 for each of them, all at once), 16-bit ones signed,
   little-endian. */
template <UINT BS>
static inline SLONG at(const UBYTE *p, SLONG k)
{
    if (BS == 1)
        return p[k];
    return (SWORD)(UWORD)(p[2 * k] | p[2 * k + 1] << 8);
}

/* Makes the output samples of the input from p up to pE, into q, and
   returns the new end of the output; p is left at the first sample that
   is carried over, d holds the weight carried to the next output sample.
   Z is the step's whole samples when known at compile time (0: st.z).

   Each output sample weighs 1000 - d on p[0], 1000 on p[1] .. p[x] and the
   new d on p[x + 1], x being z - 1 or z (stepWeights). Rather than a loop
   of x turns, which ends one turn earlier or later from one sample to the
   next, the sum always takes p[1] .. p[z - 1] and then weighs p[z] and
   p[z + 1] with 1000 and d, or with d and 0: the same terms in a fixed
   number of steps. p[z + 1] lies before pE whenever an output sample is
   made, so reading it is in bounds even when its weight is 0.

   The weights add up to con, so |val| is at most 128 con for 8-bit and
   32768 con for 16-bit samples; the scale's quotient is then within
   -2048 .. 2048. */
template <UINT BS, int Z>
static UBYTE *convert(const UBYTE *&pp, const UBYTE *pE, UBYTE *q, SLONG &dd, const Step &st)
{
    const SLONG z = Z ? Z : st.z, con = st.con, r = st.r;
    const SLONG bias = BS == 1 ? 2048 * con : 0;   /* 128 con, times 16 */
    const ExactDiv div = st.div;
    const UBYTE *p = pp;
    SLONG d = dd;

    while (pE - p > (z + 1) * (SLONG)BS) {   /* p to p + z + 1 lie before pE */
        SLONG val = (1000 - d) * at<BS>(p, 0);
        SLONG x = stepWeights(d, z, r);
        SLONG whole = 0;
        for (SLONG k = 1; k < z; k++)
            whole += at<BS>(p, k);
        const bool full = x == z;
        val += 1000 * whole + (full ? 1000 : d) * at<BS>(p, z) + (full ? d : 0) * at<BS>(p, z + 1);
        p += (x + 1) * (SLONG)BS;
        /* 8-bit: (val * 16) / con; 16-bit: (val / 16) / con, as one
           division by 16 con. */
        *q++ = alawOf[exactDiv(BS == 1 ? val * 16 - bias : val, div)];
    }
    pp = p;
    dd = d;
    return q;
}

template <UINT BS>
static UBYTE *convertZ(const UBYTE *&p, const UBYTE *pE, UBYTE *q, SLONG &d, const Step &st)
{
    switch (st.z) {   /* the accepted rates' steps */
    case 5:
        return convert<BS, 5>(p, pE, q, d, st);
    case 2:
        return convert<BS, 2>(p, pE, q, d, st);
    case 1:
        return convert<BS, 1>(p, pE, q, d, st);
    default:
        return convert<BS, 0>(p, pE, q, d, st);
    }
}

/* The samples the conversion makes from n input samples with the step
   con = 1000 z + r: output sample k (from 0) ends on input sample
   k z + floor(k r / 1000) + z + 1 = floor(k con / 1000) + z + 1, and is
   made while that lies before n. So k con < 1000 (n - z - 1). */
static ULONG samplesMade(ULONG n, ULONG con)
{
    const ULONG z = con / 1000;

    if (n <= z + 1)
        return 0;
    return (ULONG)(((uint64_t)(n - z - 1) * 1000 + con - 1) / con);
}

/* The count the header declares: the next multiple of 1024 above the
   exact 8000/rate share of the data, or, when the conversion makes more
   samples than that, the next multiple of 1024 above what it makes, so
   that no sample is dropped. In 32 bits however long the input. *made
   receives what the conversion makes. */
static ULONG sampleCount(ULONG dataLen, UWORD rate, UINT bs, ULONG *made)
{
    ULONG n = (ULONG)((uint64_t)dataLen * 8000u / rate);

    if (bs == 2)
        n >>= 1;
    *made = samplesMade(bs == 2 ? dataLen >> 1 : dataLen, (ULONG)rate >> 3);
    if (*made > ((n >> 10) + 1) << 10)
        n = *made;
    return ((n >> 10) + 1) << 10;
}

/* One summary line of a playing time, t hundredths of a second, exact
   for any repeat and silence: the seconds can pass 32 bits only by a
   digit or two, so they go out as two numbers when they do. */
static void printTime(const char *label, uint64_t t)
{
    const uint64_t s = t / 100;
    const UINT h = (UINT)(t % 100);

    if (s < 1000000000u)
        k_printf("%s%ld.%02u seconds", label, (ULONG)s, h);
    else
        k_printf("%s%ld%09ld.%02u seconds", label, (ULONG)(s / 1000000000u),
                 (ULONG)(s % 1000000000u), h);
}

/* Refuses the output before anything is written, as its create would:
   a read-only file or a directory under its name, a file open through
   another handle (the input, by any name or link). Returns 1 when the
   name leads to a device: that is written as it is, not replaced. */
static int checkTarget(void)
{
    K_INFO info;
    void *h;
    SINT ret = k_open(&h, wveFileName, K_OPEN_EXISTING | K_ACC_UPDATE);

    if (ret == 0) {
        k_close(h);
        return 0;
    }
    if (ret == -33)
        return 0;
    /* Refused for writing: a device when it cannot even be read as a
       file, the input when it can. */
    if (ret == -39 && k_finfo(wveFileName, &info) == 0 &&
        (info.attributes & (K_ATTR_DIRECTORY | K_ATTR_WRITABLE)) == K_ATTR_WRITABLE) {
        if (k_open(&h, wveFileName, K_OPEN_EXISTING) < 0)
            return 1;
        k_close(h);
    }
    upanic("Creating .WVE file", ret);
    return 0;
}

/* Opens what the output is written to: for a file, a scratch file in the
   output's directory under a name of its own (SNDPnnnn.$$$, the first
   that does not exist), named for removal should the run end early; a
   device is opened as it is. From here on an interruption ends the run
   at the next block. */
static void createOutput(int device)
{
    TEXT base[16];
    SINT ret = -32;

    k_catch();
    if (device)
        ret = k_open(&outFcb, wveFileName, K_OPEN_REPLACE | K_ACC_UPDATE);
    for (ULONG i = 0; !device && i <= 0xFFFF && ret == -32; i++) {
        k_atos(base, "SNDP%04x.$$$", (UINT)i);
        ret = k_fparse(base, wveFileName, scratchName, nullptr);
        if (ret >= 0)
            ret = k_open(&outFcb, scratchName, K_OPEN_NEW | K_ACC_UPDATE);
        if (ret >= 0)
            ret = k_scratch(scratchName);
    }
    if (ret < 0)
        upanic("Creating .WVE file", ret);
    if (k_break())
        k_abort();
}

/* Closes the finished output and puts a scratch file in place of the
   output: delete, then rename, again when another run put a file under
   the name in between (the rename then finds the name taken, or the
   delete finds it gone). Interruptions are only noted meanwhile, so the
   pair is never cut in half. */
static void finishOutput(int device)
{
    SINT ret = k_close(outFcb), del = 0;
    int deleted = 0;

    outFcb = nullptr;
    if (ret < 0)
        upanic("Writing .WVE file", ret);
    for (int i = 0; !device && i < 16; i++) {
        del = k_delete(wveFileName);
        deleted |= del == 0;
        ret = k_rename(scratchName, wveFileName);
        if (ret == 0)
            break;
    }
    /* Once the old file is gone the scratch file is all there is of
       the output: it stays. */
    if (ret == 0 || deleted)
        k_scratch(nullptr);
    if (ret < 0)
        upanic("Writing .WVE file", del < 0 && del != -33 ? del : ret);
    if (k_break())
        k_abort();
}

/* Creates the output, converts the data block by block and prints the
   summary. */
static void genOut(void)
{
    SndFile head;
    ULONG outLen, fill, made, inLen;
    uint64_t tTime;
    SLONG d;
    UINT bs = bytesPerSample;
    int device;
    Step st;
    UBYTE *pE, *q, *fillPos;

    device = checkTarget();
    createOutput(device);

    outLen = sampleCount(inDataLen, sampleRate, bs, &made);

    q = outBuf;
    d = 0;
    st.con = sampleRate >> 3;
    st.z = st.con / 1000;
    st.r = st.con - 1000 * st.z;
    /* What the division sees: at most 16 * 128 con (8-bit) or 32768 con
       (16-bit) either side of 0 (see convert). */
    st.div = bs == 1 ? makeDiv((ULONG)st.con, 2048 * (ULONG)st.con, SCALE_OFF)
                     : makeDiv(16 * (ULONG)st.con, 32768 * (ULONG)st.con, SCALE_OFF);
    fillAlaw();
    inLen = inDataLen;
    fillPos = inBuf;

    k_zfil(&head, 32);
    k_scpy(head.Signature, "ALawSoundFile**");
    head.Version = 4111;
    head.Samples = outLen;
    head.SilenceInTicks = SilenceInTicks;
    head.Repeats = Repeats;
    write(&head, 32);

    while (inLen != 0) {
        UINT len = inLen <= BLOCK ? (UINT)inLen : BLOCK;
        const UBYTE *p = inBuf;
        if (k_break())
            k_abort();
        read(fillPos, (SINT)len);
        inLen -= len;
        /* An odd last byte of 16-bit data is never used. */
        pE = fillPos + (bs == 1 ? len : len & ~1u);
        q = bs == 1 ? convertZ<1>(p, pE, q, d, st) : convertZ<2>(p, pE, q, d, st);
        fillPos = (UBYTE *)k_bcpy(inBuf, p, (UINT)(pE - p));
        /* sampleCount made room for every sample: outLen never runs out. */
        len = (UINT)(q - outBuf);
        if (len)
            write(outBuf, (SINT)len);
        outLen -= len;
        q = outBuf;
    }

    fill = outLen;
    while (outLen != 0) {
        UINT len = outLen <= OUTSZ ? (UINT)outLen : OUTSZ;
        k_bfil(outBuf, len, 0x55);
        write(outBuf, (SINT)len);
        outLen -= len;
    }
    finishOutput(device);

    tTime = ((uint64_t)head.Samples + (ULONG)head.SilenceInTicks * 250) / 80;
    if (!Brief) {
        k_printf("Samples        = %ld(dec),%lx(hex) samples", head.Samples, head.Samples);
        k_printf("Silence        = %u(dec),%x(hex) 1/32ths of a second",
                 head.SilenceInTicks, head.SilenceInTicks);
        k_printf("Silence at end = %ld(dec) samples, %ldms", fill, fill >> 3);
        k_printf("Repeats        = %u(dec)", head.Repeats);
        printTime("Single time    = ", tTime);
    }
    printTime("Total time     = ", tTime * head.Repeats);
}

int kmain(void)
{
    k_inst(&K_FILE, (k_dent *)nullptr);
    outFcb = nullptr;
    inFcb = nullptr;
    k_eprintf("Sndpack %s - WAV to A-law sound file converter, by the Sndpack developers",
              "V1.20F (23/06/93)");
    k_getcom(cmdBuf);
    k_sconf(cmdBuf);
    parseCommandLine();

    k_printf("Converting %s to %s", wavFileName + 5, wveFileName + 5);
    checkHeader();
    genOut();
    k_close(inFcb);
    if (!Brief)
        k_eprintf("*** Coverted O.K. ***");
    return 0;
}
