/* sndpack: turns a mono PCM RIFF/WAVE file into an 8000 Hz A-law sound
   file (".WVE"). Built twice from this source: sndpack accepts 44100, 22050
   and 11025 Hz input, sndpack-alt (SNDPACK_ALT) 44100, 22000 and 11000 Hz. */
#include "kelp.h"

#include "core/alaw.h"
#include "core/count.h"
#include "core/header.h"
#include "core/kernel.h"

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

static TEXT cmdBuf[258];
static TEXT wavFileName[K_NAMELEN];
static TEXT wveFileName[K_NAMELEN];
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
        ret = K_ERR_NAME;          /* -O with no name at all */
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
        upanic("Reading .WAV file", ret < 0 ? ret : K_ERR_EOF);
}

/* Moves the input's position forward by pos bytes, or ends the run. A
   distance whose target is past any position a file can have is the end
   of the file already (and is never handed down, where it would wrap). */
static void relpos(SLONG pos)
{
    SLONG opos = 0;
    SINT ret;

    k_seek(inFcb, K_SEEK_CURRENT, &opos);
    if (pos < 0 || pos > 0x7FFFFFFF - opos)
        upanic("Reading .WAV file", K_ERR_EOF);
    opos += pos;
    ret = k_seek(inFcb, K_SEEK_CURRENT, &pos);
    if (ret < 0 || pos != opos)
        upanic("Reading .WAV file", ret < 0 ? ret : K_ERR_EOF);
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

    ret = k_open(&inFcb, wavFileName, K_OPEN_EXISTING);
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
        upanic("Reading .WAV file", K_ERR_EOF);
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
            upanic("Reading .WAV file", K_ERR_EOF);
        relpos((SLONG)locLen);
    }
    read(inBuf, 4);
    if (!isTag("data"))
        badFormat(3);
    read(&inDataLen, 4);
    if (totLen - locLen - 36 != ((inDataLen + 1) & ~(ULONG)1))
        k_eprintf("Header lengths do not add up");
}

static void write(const void *aPtr, SINT aLen)
{
    SINT ret = k_write(outFcb, (void *)aPtr, (UINT)aLen);

    if (ret < 0)
        upanic("Writing .WVE file", ret);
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
   another handle (the input, by any name or link), a link that leads
   nowhere. Returns 1 when the name leads to a device: that is written as
   it is, not replaced. */
static int checkTarget(void)
{
    K_INFO info;
    void *h;
    SINT ret = k_replace(nullptr, wveFileName);

    if (ret == 1)
        return 0;                  /* nothing under the name: a new file */
    if (ret == 0) {
        ret = k_open(&h, wveFileName, K_OPEN_EXISTING | K_ACC_UPDATE);
        if (ret == 0) {
            k_close(h);
            return 0;
        }
        if (ret == K_ERR_NOFILE && (ret = k_replace(nullptr, wveFileName)) >= 0)
            return 0;
    }
    /* Refused for writing: a device when it cannot even be read as a
       file, the input when it can. */
    if (ret == K_ERR_DENIED && k_finfo(wveFileName, &info) == 0 &&
        (info.attributes & (K_ATTR_DIRECTORY | K_ATTR_WRITABLE)) == K_ATTR_WRITABLE) {
        if (k_open(&h, wveFileName, K_OPEN_EXISTING) < 0)
            return 1;
        k_close(h);
    }
    upanic("Creating .WVE file", ret);
    return 0;
}

/* The name of the scratch file base in the directory the output's name
   leads to. The host takes '/' as a separator too, so a name part such
   as SUB/OUT holds directories of its own: they go into the path, with
   backslashes. */
static SINT scratchFor(const TEXT *base)
{
    TEXT dir[K_NAMELEN];
    UINT n = (UINT)k_slen(wveFileName), cut = 0, back = 0;

    for (UINT i = 0; i < n; i++) {
        if (wveFileName[i] == '\\')
            back = i + 1;
        if (wveFileName[i] == '\\' || wveFileName[i] == '/')
            cut = i + 1;
    }
    if (cut == back)
        return k_fparse(base, wveFileName, scratchName, nullptr);
    if (cut + (UINT)k_slen(base) >= sizeof dir)
        return K_ERR_NAME;
    for (UINT i = 0; i < cut; i++)
        dir[i] = i >= back && wveFileName[i] == '/' ? '\\' : wveFileName[i];
    k_scpy(dir + cut, base);
    return k_fparse(dir, nullptr, scratchName, nullptr);
}

/* Opens what the output is written to: for a file, a scratch file in the
   output's directory under a name of its own (SNDPnnnn.$$$, the first
   that does not exist from a number of this process's own on, so that
   parallel runs do not step past each other's; digits only, which leaves
   a name few other cases to be looked for in), named for removal should
   the run end early; a device is opened as it is. From here on an
   interruption ends the run at the next block. */
static void createOutput(int device)
{
    TEXT base[16];
    SINT ret = K_ERR_EXISTS;
    const UINT first = (UINT)(((ULONG)k_psp() * 7919u) % 10000u);

    k_catch();
    if (device)
        ret = k_open(&outFcb, wveFileName, K_OPEN_REPLACE | K_ACC_UPDATE);
    for (UINT i = 0; !device && i < 10000 && ret == K_ERR_EXISTS; i++) {
        k_atos(base, "SNDP%04u.$$$", (first + i) % 10000u);
        ret = scratchFor(base);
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

/* Closes the finished output; a scratch file takes the output's place in
   one step, in the directory it was made in. Interruptions are only noted
   meanwhile. */
static void finishOutput(int device)
{
    SINT ret = device ? k_close(outFcb) : k_replace(outFcb, wveFileName);

    outFcb = nullptr;
    if (ret == 0 && !device)
        k_scratch(nullptr);
    if (ret < 0)
        upanic("Writing .WVE file", ret);
    if (k_break())
        k_abort();
}

/* Creates the output, converts the data block by block and prints the
   summary. */
static void genOut(void)
{
    wvecore::SndFile head;
    UBYTE headBytes[wvecore::kHeaderSize];
    ULONG outLen, fill, inLen;
    uint64_t tTime;
    SLONG d;
    UINT bs = bytesPerSample;
    int device;
    wvecore::Step st;
    wvecore::BlockKernel convert;
    UBYTE *pE, *q, *fillPos;

    device = checkTarget();
    createOutput(device);

    /* Room for every sample the conversion makes: outLen never runs out. */
    outLen = (ULONG)wvecore::declaredCount(inDataLen, sampleRate, bs);

    q = outBuf;
    d = 0;
    /* Every accepted rate and size has a step. */
    wvecore::makeStep(st, sampleRate, bs);
    convert = wvecore::blockKernel(st);
    inLen = inDataLen;
    fillPos = inBuf;

    head = wvecore::makeHeader(outLen, SilenceInTicks, Repeats);
    wvecore::putHeader(head, headBytes);
    write(headBytes, 32);

    while (inLen != 0) {
        UINT len = inLen <= BLOCK ? (UINT)inLen : BLOCK;
        const UBYTE *p = inBuf;
        if (k_break())
            k_abort();
        read(fillPos, (SINT)len);
        inLen -= len;
        /* An odd last byte of 16-bit data is never used. */
        pE = fillPos + (bs == 1 ? len : len & ~1u);
        q = convert(p, pE, q, d, st);
        fillPos = (UBYTE *)k_bcpy(inBuf, p, (UINT)(pE - p));
        len = (UINT)(q - outBuf);
        if (len)
            write(outBuf, (SINT)len);
        outLen -= len;
        q = outBuf;
    }

    fill = outLen;
    while (outLen != 0) {
        UINT len = outLen <= OUTSZ ? (UINT)outLen : OUTSZ;
        k_bfil(outBuf, len, wvecore::kSilenceByte);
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

    k_printf("Converting %s to %s", wavFileName + K_PREFIXLEN, wveFileName + K_PREFIXLEN);
    checkHeader();
    genOut();
    k_close(inFcb);
    if (!Brief)
        k_eprintf("*** Coverted O.K. ***");
    return 0;
}
