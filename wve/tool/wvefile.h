/* wve: a .WVE file opened and its header checked, and the texts of the
   file problems the commands name. */
#ifndef WVE_WVEFILE_H
#define WVE_WVEFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/header.h"

namespace wvetool {

/* A .WVE file open for reading, its size and its header's checks. */
struct WveFile {
    WveFile() = default;
    WveFile(const WveFile &) = delete;
    WveFile &operator=(const WveFile &) = delete;
    ~WveFile();

    int fd = -1;
    bool own = false;            /* fd is closed with this */
    bool regular = false;        /* a regular file: its size from fstat */
    uint64_t size = 0;           /* bytes in the file */
    bool more = false;           /* a stream held more than its header declares; size stops there */
    wvecore::SndFile h{};        /* the header, when the file holds one */
    uint8_t raw[wvecore::kHeaderSize]{};   /* its bytes as they are in the file */
    unsigned bad = 0;            /* wvecore::checkHeader's bits */
};

/* Checks the header of the file open as fd, which f closes when own. A
   regular file's size is its length; with streams, a file of any other
   kind (a pipe, a device) is read to count its bytes, no further than
   one byte past the samples its header declares (more), else its
   header is not read (bad says kNoHeader). False with errno when
   the file cannot be examined or read. */
bool readWve(int fd, bool own, bool streams, WveFile &f);

/* The same for the file at path; with streams, "-" is standard input.
   False with errno also when it cannot be opened. */
bool openWve(const std::string &path, bool streams, WveFile &f);

/* The problems of a file that the commands name, each in one wording
   whichever command finds it. */
enum class FileProblem {
    CannotRead,     /* the reason */
    NoHeader,       /* the file's size */
    BadSignature,
    BadVersion,     /* the version found */
    Truncated,      /* the sample bytes there, the samples declared */
    MoreData,       /* a pipe or device past its header's samples */
    Trailing,       /* the bytes past the samples, the samples declared */
    NoDirectory,    /* an output directory that is not one */
    IsTheInput,     /* the output's name */
    ReadFailed,     /* a read under way failed: the reason */
    EndsEarly,      /* a .WVE file's samples end before their count */
    DataEnds,       /* the data there, the data declared (with its unit) */
};

/* The text of p, its marks %1 and %2 replaced by first and second. */
std::string problemText(FileProblem p, const std::string &first = "", const std::string &second = "");

/* What is wrong with f's header and size, in words, as wve info shows
   it; header: whether f.h's fields mean anything (a signature is there). */
std::vector<std::string> headerProblems(const WveFile &f, bool &header);

/* The first of f's problems that keeps its samples from being decoded
   (no header, the signature, the version, truncated); false when there
   is none. */
bool undecodableProblem(const WveFile &f, std::string &why);

}  // namespace wvetool

#endif
