/* The find record's fields: the search's place in its slot and the
   entry found, words and the size little-endian as the host keeps
   them. */
#include "dos_find.h"
#include <string.h>

static void put16(uint8_t *p, unsigned v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }

unsigned dos_find_stamp(const DosFind *f) { return f->stamp[0] | (unsigned)f->stamp[1] << 8; }

void dos_find_setstamp(DosFind *f, unsigned stamp) { put16(f->stamp, stamp); }

size_t dos_find_pos(const DosFind *f)
{
    return f->pos[0] | (size_t)f->pos[1] << 8 | (size_t)f->pos[2] << 16;
}

void dos_find_setpos(DosFind *f, size_t pos)
{
    f->pos[0] = (uint8_t)pos;
    f->pos[1] = (uint8_t)(pos >> 8);
    f->pos[2] = (uint8_t)(pos >> 16);
}

void dos_find_entry(DosFind *f, const struct stat *st, uint8_t attr, const char fl[DOS_FIELDS])
{
    uint16_t date, tm;
    dos_time_pack(st->st_mtime, &date, &tm);
    unsigned long long size = S_ISDIR(st->st_mode) ? 0 : (unsigned long long)st->st_size;
    if (size > 0xFFFFFFFFull)
        size = 0xFFFFFFFFull;
    f->attr = attr;
    put16(f->time, tm);
    put16(f->date, date);
    put16(f->size, (unsigned)(size & 0xFFFF));
    put16(f->size + 2, (unsigned)(size >> 16));
    memset(f->name, 0, sizeof f->name);
    dos_fields_shown(fl, f->name);
}
