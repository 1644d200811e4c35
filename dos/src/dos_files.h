/* Private interface of the host layer's drive, directory and file
   services: the handle table, the name resolver and the error mapping
   they share. */
#ifndef DOS_FILES_H
#define DOS_FILES_H

#include "dos_impl.h"
#include <sys/types.h>

#define DOS_HANDLES 20   /* entries in the process's handle table */
#define DOS_STDHANDLES 5 /* 0 to 4: the standard devices */
#define DOS_NAMEMAX 128  /* a DOS name with its closing zero */

/* One entry of the handle table. A standard device has fd 0 to 2, or -1
   for the auxiliary and printer devices, which swallow what is written
   and give end of input. */
struct DosHandle {
    int used;
    int fd;
    int access;   /* 0 read, 1 write, 2 read and write */
    int device;   /* a standard device: never closed on the host */
    dev_t dev;    /* the host file, for the open-file check of create */
    ino_t ino;
};

/* The entry of handle h, or null when h is not open. */
DosHandle *dos_handle(unsigned h);

/* Take the lowest free handle for fd: the handle, or -1 when the table
   is full (the caller closes fd). */
int dos_handle_take(int fd, int access);

/* Whether the host file dev/ino is open through any handle. */
int dos_handle_busy(dev_t dev, ino_t ino);

/* The host error number for errno after a failed host call. */
int dos_errno(int err);

#endif
