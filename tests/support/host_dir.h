/* A fresh host directory for the host layer's file tests: made under the
   system's temporary directory, made the working directory, removed with
   everything in it at the end. */
#ifndef HOST_DIR_H
#define HOST_DIR_H

#include <string>
#include "dos.h"

class HostDir {
public:
    HostDir();
    ~HostDir();
    const std::string &path() const { return path_; }

    /* Host helpers: write a file with the given content, read one back,
       make a directory. Paths are relative to the directory. */
    void put(const std::string &name, const std::string &content = "") const;
    std::string get(const std::string &name) const;
    void dir(const std::string &name) const;
    bool exists(const std::string &name) const;

private:
    std::string path_;
};

/* One INT 21h call with AX, BX, CX, DX and the DS:DX pointer. */
DOS_REGS dos_call(uint16_t ax, const void *ds = nullptr, uint16_t bx = 0,
                  uint16_t cx = 0, uint16_t dx = 0);

#endif
