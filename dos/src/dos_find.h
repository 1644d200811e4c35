/* Private interface of the searches (4Eh, 4Fh): the 8 + 3 fields of a
   name (namefields.cpp), the record a search keeps in the caller's disk
   transfer area (findrec.cpp) and the listings of the directories
   searched (findcache.cpp). */
#ifndef DOS_FIND_H
#define DOS_FIND_H

#include "dos_files.h"
#include <stddef.h>
#include <string>
#include <vector>

#define DOS_FIELDS 11  /* 8 name and 3 extension characters, blank-padded */
#define DOS_SHOWN 13   /* the DOS form of the fields with its zero */

/* The fields of a host name: 1, or 0 when it is not a valid 8.3 name
   ("." and ".." are). */
int dos_fields(const char *name, char f[DOS_FIELDS]);

/* The search fields of a pattern component: '*' fills the rest of its
   field with '?'; characters past a field's end are dropped. */
void dos_fields_pattern(const char *p, char f[DOS_FIELDS]);

/* Whether the fields f pass the search fields pat. */
int dos_fields_match(const char pat[DOS_FIELDS], const char f[DOS_FIELDS]);

/* Whether the fields are those of "." or "..". */
int dos_fields_dots(const char f[DOS_FIELDS]);

/* The DOS form of the fields: the name, and a dot and the extension
   when there is one. */
void dos_fields_shown(const char f[DOS_FIELDS], char out[DOS_SHOWN]);

/* The disk transfer area of a search. Words are little-endian byte
   pairs, so the layout is the host's on any machine. */
struct __attribute__((packed)) DosFind {
    uint8_t drive;             /* DOS_FIND_DRIVE: the area holds a search */
    char pattern[DOS_FIELDS];  /* search fields, '?' wildcards */
    uint8_t search;            /* search attributes */
    uint8_t slot;              /* the directory's slot, DOS_FIND_ENDED when done */
    uint8_t stamp[2];          /* the slot's stamp when the search began */
    uint8_t pos[3];            /* the next entry of the slot's listing */
    uint8_t gen;               /* the listing's generation pos counts in */
    uint8_t reserved;
    uint8_t attr;              /* the entry found: attributes, */
    uint8_t time[2];           /* time and date of its last change, */
    uint8_t date[2];
    uint8_t size[4];           /* size, */
    char name[DOS_SHOWN];      /* DOS name */
};
static_assert(sizeof(DosFind) == 43, "the find record is 43 bytes");
static_assert(offsetof(DosFind, slot) == 13 && offsetof(DosFind, pos) == 16 &&
                  offsetof(DosFind, attr) == 21 && offsetof(DosFind, name) == 30,
              "the find record's fields lie where the host puts them");

#define DOS_FIND_DRIVE (DOS_DRIVE_C + 1)
#define DOS_FIND_ENDED 0xFF

unsigned dos_find_stamp(const DosFind *f);
void dos_find_setstamp(DosFind *f, unsigned stamp);
size_t dos_find_pos(const DosFind *f);
void dos_find_setpos(DosFind *f, size_t pos);

/* Fill the entry part of the record for the entry st of attributes attr
   and fields fl. */
void dos_find_entry(DosFind *f, const struct stat *st, uint8_t attr, const char fl[DOS_FIELDS]);

/* A slot holds the listing of one directory: its valid 8.3 entries in
   the host's order ("." and ".." first below the root), one entry for
   names that differ only in case. */
#define DOS_SLOTS 16
struct DosSlot {
    std::string path;           /* absolute host path with a closing '/' */
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    uint16_t stamp;
    uint8_t gen;                /* counts the times the listing was read */
    unsigned long used;
    std::vector<std::string> names;
};

/* The slot listing directory dir (a host path, "" for the working
   directory), read afresh when the directory changed: its index with
   *s the slot, or minus the host error. */
int dos_slot_for(const char *dir, DosSlot **s);

/* Slot idx while it still lists the directory it was stamped for,
   marked as used; else null. */
DosSlot *dos_slot(unsigned idx, unsigned stamp);

#endif
