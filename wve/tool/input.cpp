/* Opening the input through libsndfile. */
#include "input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace wvetool {

Input::~Input()
{
    if (sf)
        sf_close(sf);
    if (spool >= 0)
        close(spool);
}

/* Standard input copied into an unnamed scratch file; -1 when it cannot be. */
static int spoolStdin(std::string &err)
{
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/wve-stdin-XXXXXX";
    std::string name = tmpl;
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        err = std::string("cannot keep standard input: ") + std::strerror(errno);
        return -1;
    }
    unlink(name.c_str());
    static char buf[1 << 16];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                err = std::string("cannot read standard input: ") + std::strerror(errno);
            if (n == 0 && lseek(fd, 0, SEEK_SET) == 0)
                return fd;
            close(fd);
            return -1;
        }
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(fd, buf + off, (size_t)(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                err = std::string("cannot keep standard input: ") + std::strerror(w < 0 ? errno : ENOSPC);
                close(fd);
                return -1;
            }
            off += w;
        }
    }
}

bool Input::open(const std::string &path, std::string &err)
{
    info = SF_INFO{};
    if (path == "-") {
        struct stat st;
        int fd = 0;
        if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) {
            fd = spool = spoolStdin(err);
            if (fd < 0)
                return false;
        }
        sf = sf_open_fd(fd, SFM_READ, &info, 0);
    } else {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            err = std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            err = "is a directory";
            return false;
        }
        sf = sf_open(path.c_str(), SFM_READ, &info);
    }
    return opened(err);
}

bool Input::openVirtual(SF_VIRTUAL_IO *io, void *user, std::string &err)
{
    info = SF_INFO{};
    sf = sf_open_virtual(io, SFM_READ, &info, user);
    return opened(err);
}

/* What every open checks of what the library opened. */
bool Input::opened(std::string &err)
{
    if (!sf) {
        err = std::string("not a sound file that can be read (") + sf_strerror(nullptr) + ")";
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        err = "holds no sound";
        return false;
    }
    return true;
}

std::string Input::describe() const
{
    SF_FORMAT_INFO f{};
    std::string major = "unknown format", sub = "unknown samples";

    f.format = info.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof f) == 0 && f.name)
        major = f.name;
    f = SF_FORMAT_INFO{};
    f.format = info.format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof f) == 0 && f.name)
        sub = f.name;
    return major + ", " + sub + ", " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel, " : " channels, ") + std::to_string(info.samplerate) + " Hz";
}

}  // namespace wvetool
