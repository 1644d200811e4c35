/* The numbers of the INT 21h interface, named once for both sides: the
   function numbers (AH), the open's access and sharing byte (AL of 3Dh)
   and the attribute bits (43h, 4Eh, the find record). */
#ifndef DOS_FN_H
#define DOS_FN_H

#include <stdint.h>

/* Function numbers (AH). */
#define DOS_FN_KEYIN     0x08   /* key without echo */
#define DOS_FN_PUTSTR    0x09   /* "$"-terminated string to standard output */
#define DOS_FN_RESET     0x0D   /* disk reset */
#define DOS_FN_SELDISK   0x0E   /* select disk */
#define DOS_FN_CURDISK   0x19   /* current disk */
#define DOS_FN_SETDTA    0x1A   /* set the disk transfer area */
#define DOS_FN_SETVEC    0x25   /* set interrupt vector AL */
#define DOS_FN_GETDTA    0x2F   /* get the disk transfer area */
#define DOS_FN_VERSION   0x30   /* version */
#define DOS_FN_GETVEC    0x35   /* get interrupt vector AL */
#define DOS_FN_DFREE     0x36   /* disk free space */
#define DOS_FN_COUNTRY   0x38   /* country information */
#define DOS_FN_MKDIR     0x39   /* make directory */
#define DOS_FN_RMDIR     0x3A   /* remove directory */
#define DOS_FN_CHDIR     0x3B   /* change directory */
#define DOS_FN_CREATE    0x3C   /* create or truncate */
#define DOS_FN_OPEN      0x3D   /* open, AL the access byte */
#define DOS_FN_CLOSE     0x3E   /* close */
#define DOS_FN_READ      0x3F   /* read */
#define DOS_FN_WRITE     0x40   /* write; a count of 0 sets the file's length */
#define DOS_FN_UNLINK    0x41   /* delete */
#define DOS_FN_LSEEK     0x42   /* move file pointer, AL the origin */
#define DOS_FN_ATTRIB    0x43   /* attributes: AL 0 get, 1 set */
#define DOS_FN_IOCTL     0x44   /* IOCTL, AL the subfunction */
#define DOS_FN_GETCWD    0x47   /* current directory */
#define DOS_FN_EXIT      0x4C   /* terminate with AL */
#define DOS_FN_FINDFIRST 0x4E   /* find first */
#define DOS_FN_FINDNEXT  0x4F   /* find next */
#define DOS_FN_RENAME    0x56   /* rename */
#define DOS_FN_FILETIME  0x57   /* file date and time: AL 0 get, 1 set */
#define DOS_FN_CREATENEW 0x5B   /* create a name that must not exist */
#define DOS_FN_GETPSP    0x62   /* the process's prefix segment */
/* This host's own functions. */
#define DOS_FN_SCRATCH   0xE5   /* the scratch file, removed at will */
#define DOS_FN_REPLACE   0xE6   /* rename, replacing */

/* AX of a call: the function in AH, the subfunction or byte in AL. */
#define DOS_AX(fn, al) ((uint16_t)(((fn) << 8) | (al)))

/* Subfunctions (AL). */
#define DOS_SEEK_SET     0x00   /* 42h: from the start */
#define DOS_SEEK_END     0x02   /* 42h: from the end */
#define DOS_ATTR_GET     0x00   /* 43h */
#define DOS_ATTR_SET     0x01
#define DOS_FTIME_GET    0x00   /* 57h */
#define DOS_FTIME_SET    0x01
#define DOS_IOCTL_BLOCK  0x0D   /* 44h: generic block device request (CX 0860h) */
#define DOS_IOCTL_GETMAP 0x0E   /* 44h: logical drive map */
#define DOS_IOCTL_PARAMS 0x0860 /* 44h 0Dh: CX, get device parameters */
#define DOS_SCRATCH_NAME   0x00 /* E5h: the file named is the scratch file */
#define DOS_SCRATCH_REMOVE 0x01 /* E5h: remove it now */
#define DOS_SCRATCH_FORGET 0x02 /* E5h: forget it */
#define DOS_REPLACE_CHECK  0x00 /* E6h: whether a name could be replaced */
#define DOS_REPLACE_DO     0x01 /* E6h: put a handle's file in place of a name */

/* The open's access byte (AL of 3Dh): access in bits 0 to 2, sharing
   in bits 4 to 6. */
#define DOS_ACCESS_READ  0x00
#define DOS_ACCESS_WRITE 0x01
#define DOS_ACCESS_BOTH  0x02
#define DOS_ACCESS_MASK  0x07
#define DOS_ACCESS_RESERVED 0x08   /* must be 0 */
#define DOS_SHARE_COMPAT   0x00   /* compatibility mode */
#define DOS_SHARE_DENYNONE 0x40   /* others may open the file too */
#define DOS_SHARE_MASK     0x70

/* Attribute bits (43h, the search attribute of 4Eh, the find record). */
#define DOS_A_RDONLY 0x01
#define DOS_A_HIDDEN 0x02
#define DOS_A_SYSTEM 0x04
#define DOS_A_VOLUME 0x08
#define DOS_A_DIR    0x10
#define DOS_A_ARCH   0x20

#endif
