/* The system's reads and writes as the tool makes them: each retried
   when a signal interrupts it. Also where scratch files go, paths
   resolved, and names in ASCII lower case. */
#ifndef WVE_IO_H
#define WVE_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace wvetool {

/* One read of at most n bytes: how many (0 at the end), -1 with errno. */
ssize_t readSome(int fd, void *p, size_t n);

/* The same at offset at, the file's offset left alone. */
ssize_t preadSome(int fd, void *p, size_t n, uint64_t at);

/* Reads until n bytes are there or the file ends; got says how many.
   False with errno when a read fails (got: those before it). */
bool readAll(int fd, void *p, size_t n, size_t &got);

/* Writes all n bytes; false with errno when a write fails (ENOSPC for
   one that writes nothing). */
bool writeAll(int fd, const void *p, size_t n);

/* The whole of the text file at path, a regular file or a pipe of at
   most cap bytes, a UTF-8 byte-order mark at its start left out; false
   with err ("PATH: reason": the system's, "is a directory", "not a
   regular file or a pipe", or tooLong when there is more) when it cannot
   be read whole. */
bool readTextFile(const std::string &path, size_t cap, const char *tooLong, std::string &text, std::string &err);
/* The directory of unnamed scratch files: TMPDIR, or /tmp when it is
   unset or empty. */
std::string scratchDirectory();

/* path with every symbolic link, "." and ".." resolved, in place; false,
   path left as it is, when it cannot be (a part missing, say). */
bool resolvePath(std::string &path);

/* s with the letters A to Z made a to z, and every other byte kept. */
std::string asciiLower(std::string s);

}  // namespace wvetool

#endif
