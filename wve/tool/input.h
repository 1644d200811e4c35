/* A sound file read through libsndfile, from a path or standard input. */
#ifndef WVE_INPUT_H
#define WVE_INPUT_H

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace wvetool {

class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    /* Opens path ("-": standard input, read into an unnamed scratch file
       first unless it is a file already, since not every format can be
       read from a pipe). */
    bool open(const std::string &path, std::string &err);

    /* Opens what io reads (its user data user), as libsndfile's virtual
       I/O gives it. */
    bool openVirtual(SF_VIRTUAL_IO *io, void *user, std::string &err);

    SNDFILE *sf = nullptr;
    SF_INFO info{};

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

    int spool = -1;
    std::string whyNot;   /* libsndfile's reason when the open failed */

    /* A regular file is read through these, so that the error of a read
       or a seek that fails is known as itself (libsndfile would take it
       for the end of the file, or the file for another format). */
    int file = -1;
    int ioError = 0;   /* errno of the first read or seek that failed */
    static sf_count_t ioLength(void *self);
    static sf_count_t ioSeek(sf_count_t at, int whence, void *self);
    static sf_count_t ioRead(void *to, sf_count_t n, void *self);
    static sf_count_t ioWrite(const void *from, sf_count_t n, void *self);
    static sf_count_t ioTell(void *self);
};

}  // namespace wvetool

#endif
