/* 4Eh find first (the pattern at DS:DX, search attributes CX) and 4Fh
   find next, through the disk transfer area, which holds the search's
   state (DosFind), so searches may interleave. A search walks the slot
   listing its directory (findcache.cpp). */
#include "dos_find.h"
#include <stdio.h>
#include <string.h>

/* Whether an entry of attributes attr passes the search attributes. */
static int wanted(uint8_t attr, uint8_t search)
{
    if (search == DOS_A_VOLUME)
        return 0;               /* labels only: the drive has none */
    return (attr & (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR) & ~search) == 0;
}

/* The entry at path with fields fl, reported in the record when it
   passes the search attributes: 1, or 0 when it is gone or not wanted. */
static int found(DosFind *f, const std::string &path, const char fl[DOS_FIELDS])
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    uint8_t attr = dos_attr_get(path.c_str(), &st);
    if (!wanted(attr, f->search))
        return 0;
    dos_find_entry(f, &st, attr, fl);
    return 1;
}

/* Continue the search the record holds: 0, or 18 when nothing more. */
static int next(DosFind *f)
{
    DosSlot *s = f->drive == DOS_FIND_DRIVE ? dos_slot(f->slot, dos_find_stamp(f)) : nullptr;
    if (s == nullptr) {
        f->slot = DOS_FIND_ENDED;
        return DOS_E_NOMORE;
    }
    size_t pos = dos_find_pos(f);
    if (f->gen != s->gen) {
        /* the listing was read again: go on behind the entry last shown */
        char last[DOS_SHOWN + 1];
        memcpy(last, f->name, DOS_SHOWN);
        last[DOS_SHOWN] = '\0';
        for (size_t i = 0; i < s->names.size(); i++) {
            char fl[DOS_FIELDS], shown[DOS_SHOWN];
            dos_fields(s->names[i].c_str(), fl);
            dos_fields_shown(fl, shown);
            if (strcmp(shown, last) == 0) {
                pos = i + 1;
                break;
            }
        }
        f->gen = s->gen;
    }
    for (; pos < s->names.size(); pos++) {
        char fl[DOS_FIELDS];
        dos_fields(s->names[pos].c_str(), fl);
        if (!dos_fields_match(f->pattern, fl) || !found(f, s->path + s->names[pos], fl))
            continue;
        dos_find_setpos(f, pos + 1);
        return 0;
    }
    f->slot = DOS_FIND_ENDED;
    return DOS_E_NOMORE;
}

int dos_fn_findfirst(DOS_REGS *r)
{
    DosFind *f = (DosFind *)dos_dta();
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_WILD);
    if (e)
        return e;
    if (f == nullptr)
        return DOS_E_ACCESS;
    const char *name = (const char *)r->ds;
    size_t len = strnlen(name, DOS_NAMEMAX), cut = len;
    while (cut > 0 && name[cut - 1] != '\\' && name[cut - 1] != '/' && name[cut - 1] != ':')
        cut--;
    char comp[DOS_NAMEMAX], leaf[DOS_NAMEMAX];
    memcpy(comp, name + cut, len - cut);
    comp[len - cut] = '\0';
    snprintf(leaf, sizeof leaf, "%s", n.host + n.leaf);
    n.host[n.leaf] = '\0';      /* the directory searched */

    memset(f, 0, offsetof(DosFind, attr));
    f->drive = DOS_FIND_DRIVE;
    dos_fields_pattern(comp, f->pattern);
    f->search = (uint8_t)r->cx;
    f->slot = DOS_FIND_ENDED;
    if (!n.wild && !dos_fields_dots(f->pattern)) {
        /* one name: look it up instead of listing the directory */
        char want[DOS_SHOWN], hit[DOS_SHOWN], fl[DOS_FIELDS];
        dos_fields_shown(f->pattern, want);
        /* the resolution looked the name up already, unless the fields
           cut it short */
        int m = dos_samename(leaf, want) ? n.entry : dos_match(n.host, want, hit, sizeof hit);
        if (m < 0)
            return -m;
        if (m && dos_samename(leaf, want))
            memcpy(hit, leaf, strlen(want) + 1);
        if (!m || !dos_fields(hit, fl))
            return DOS_E_NOFILE;
        return found(f, std::string(n.host) + hit, fl) ? 0 : DOS_E_NOFILE;
    }
    DosSlot *s;
    int slot = dos_slot_for(n.host, &s);
    if (slot < 0)
        return -slot;
    f->slot = (uint8_t)slot;
    dos_find_setstamp(f, s->stamp);
    f->gen = s->gen;
    return next(f) == 0 ? 0 : DOS_E_NOFILE;
}

int dos_fn_findnext(DOS_REGS *)
{
    DosFind *f = (DosFind *)dos_dta();
    return f == nullptr ? DOS_E_NOMORE : next(f);
}
