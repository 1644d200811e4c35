/* An input, from a path or standard input: a .WVE file, told by its
   signature and decoded by the core's decoder, or another sound file,
   read through libsndfile. */
#ifndef WVE_INPUT_H
#define WVE_INPUT_H

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

#include "wvefile.h"

namespace wvetool {

/* What src holds from where its reading stands copied into an unnamed
   scratch file; -1 with err when it cannot be. */
int spoolStdin(int src, std::string &err);

/* A .WVE file read from a pipe or a device (src) copied into an unnamed
   scratch file: its header, and when that is one, no more than the
   samples it declares. -1 with err when it cannot be, or when src holds
   more than that ("more data than the header declares"). */
int spoolWve(int src, std::string &err);

/* Standard input as a file that can be read at any offset: descriptor
   0 itself when it is a regular file (base: the offset its reading
   stands at), else an unnamed scratch file of what keep (spoolStdin or
   spoolWve) copies of it (base 0), which the caller closes. -1 with err
   when it cannot be. */
int stdinAsFile(int (*keep)(int src, std::string &err), off_t &base, std::string &err);

class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    /* Opens path ("-": standard input, read into an unnamed scratch file
       first unless it is a file already, since not every format can be
       read from a pipe). A file that begins with the .WVE signature is a
       .WVE file, whatever its name; anything else goes to libsndfile. */
    bool open(const std::string &path, std::string &err);

    /* Opens what sfOpen opens (libsndfile's sf_open, sf_open_fd or
       sf_open_virtual, filling info), keeping libsndfile's reason when it
       fails, and checks what it opened as every open does. */
    bool openThrough(const std::function<SNDFILE *()> &sfOpen, std::string &err);

    SNDFILE *sf = nullptr;   /* null for a .WVE file */
    SF_INFO info{};

    /* When open failed because the file could not be opened or read at
       all (no such file, no permission, a read error): its errno. */
    int openErrno = 0;

    /* A .WVE file: its header and size, as wve info checks them. info
       then says one channel at 8000 Hz, A-law in a .WVE container, and
       its frames are the sample bytes there up to the declared count;
       declaredBytes and presentBytes are the declared count and the
       sample bytes there. */
    bool isWve() const { return wve.fd >= 0; }
    WveFile wve;

    /* Why a .WVE file's samples cannot be decoded: it is shorter than its
       header, or of another version. False when they can. */
    bool undecodable(std::string &why) const;

    /* Hands a .WVE file's decoded samples (full scale 1) to take in
       blocks, from where the reading stands to the end of its frames,
       counting them into frames; false with err when a read fails or the
       data ends early, or take says so. */
    bool readDecoded(const std::function<bool(const float *, size_t)> &take, uint64_t &frames,
                     std::string &err);
    /* Puts the reading of a .WVE file back at its first sample. */
    void restartDecoded() { decodedAt = 0; }

    /* What the file holds, in words: "WAV, 16-bit PCM, 2 channels, 48000 Hz". */
    std::string describe() const;

    /* A WAV file on a regular file: the bytes its data chunk declares and
       those there after the chunk's header. Both 0 where nothing is
       declared: another format, an input read from a pipe, or the
       lengths written by a program that streams (0x7FFFF000, 0xFFFFFFFF). */
    uint64_t declaredBytes = 0, presentBytes = 0;
    bool truncated() const { return declaredBytes > presentBytes; }

    /* Whether the frame count of info is exact, so that reading fewer
       frames is an error: a regular file that declares its length, in a
       sample format whose count follows from that length. */
    bool exactCount() const;

    /* Whether a read or a seek of the input has failed so far, in the
       library or beneath it; err says why ("cannot read: ..."). */
    bool failed(std::string &err) const;

private:
    bool counted = false;   /* a regular file, its data's length declared */
    bool opened(std::string &err);
    bool inspect(int fd, std::string &err);
    bool openWve(int fd, bool own, std::string &err);
    uint64_t decodedAt = 0;   /* a .WVE file's samples read */

    int spool = -1;
    std::string whyNot;   /* libsndfile's reason when the open failed */

    /* A regular file is read through these, so that the error of a read
       that fails is known as itself (libsndfile would take it for the end
       of the file, or the file for another format). */
    int file = -1;
    int ioError = 0;   /* errno of the first read or seek that failed */
    /* The library's position in the file, which no seek or tell asks of
       the system, and what a read of the file at a time (kAhead bytes)
       gave: libsndfile reads a header a few bytes at a time and the
       samples in pieces. A seek drops it, so that the first read after one
       goes to the file. */
    static constexpr size_t kAhead = 1 << 16;
    uint64_t pos = 0, aheadAt = 0;
    size_t aheadLen = 0;
    std::vector<char> ahead;
    static sf_count_t ioLength(void *self);
    static sf_count_t ioSeek(sf_count_t at, int whence, void *self);
    static sf_count_t ioRead(void *to, sf_count_t n, void *self);
    static sf_count_t ioWrite(const void *from, sf_count_t n, void *self);
    static sf_count_t ioTell(void *self);
};

}  // namespace wvetool

#endif
