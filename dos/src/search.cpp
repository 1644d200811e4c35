/* 4Eh find first (the pattern at DS:DX, search attributes CX) and 4Fh
   find next, through the disk transfer area:
     0   drive (3 for C:)       1  pattern, 8 + 3 fields, '?' wildcards
     12  search attributes      13 directory slot (0xFF: nothing more)
     14  slot stamp (word)      16 position (3 bytes)   19 slot generation
     21  attributes  22 time  24 date  26 size (dword)  30 name, 13 bytes
   The state lives in the caller's area, so searches may interleave. A
   slot holds the listing of one directory: its valid 8.3 entries in the
   host's order ("." and ".." first below the root), one entry for names
   that differ only in case. */
#include "dos_files.h"
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <unordered_map>
#include <vector>

#define SLOTS 16
#define ENDED 0xFF
#define DTA_DRIVE 3

struct Slot {
    std::string path;           /* absolute host path with a closing '/' */
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    uint16_t stamp;
    uint8_t gen;
    unsigned long used;
    std::vector<std::string> names;
};

static Slot slots[SLOTS];
static uint16_t stamps;
static unsigned long ticks;

static const char DOT[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
static const char DOTDOT[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

static int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

/* The characters an 8.3 name shows: printable ASCII but the blank (the
   fields' padding), the dot, the separators and the wildcards. */
static int nameChar(int c)
{
    return c > 0x20 && c < 0x7F && strchr("./\\*?", c) == nullptr;
}

/* The 8 + 3 fields of a host name; 0 when it is not a valid 8.3 name. */
static int fields(const char *name, char f[11])
{
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        memcpy(f, name[1] ? DOTDOT : DOT, 11);
        return 1;
    }
    memset(f, ' ', 11);
    size_t i = 0, k = 0;
    for (; name[i] && name[i] != '.'; i++, k++)
        if (k >= 8 || !nameChar((unsigned char)name[i]))
            return 0;
        else
            f[k] = (char)upper((unsigned char)name[i]);
    if (k == 0)
        return 0;
    if (name[i] == '.') {
        for (i++, k = 8; name[i]; i++, k++)
            if (k >= 11 || !nameChar((unsigned char)name[i]))
                return 0;
            else
                f[k] = (char)upper((unsigned char)name[i]);
        if (k == 8)
            return 0;           /* a closing dot */
    }
    return 1;
}

/* The search fields of a pattern component: '*' fills the rest of its
   field with '?'; characters past a field's end are dropped. */
static void patternFields(const char *p, char f[11])
{
    if (strcmp(p, ".") == 0 || strcmp(p, "..") == 0) {
        memcpy(f, p[1] ? DOTDOT : DOT, 11);
        return;
    }
    memset(f, ' ', 11);
    size_t k = 0;
    for (; *p && *p != '.'; p++) {
        if (*p == '*')
            for (; k < 8; k++) f[k] = '?';
        else if (k < 8)
            f[k++] = (char)upper((unsigned char)*p);
    }
    if (*p != '.')
        return;
    for (p++, k = 8; *p && *p != '.'; p++) {
        if (*p == '*')
            for (; k < 11; k++) f[k] = '?';
        else if (k < 11)
            f[k++] = (char)upper((unsigned char)*p);
    }
}

static int matches(const char pat[11], const char f[11])
{
    for (int i = 0; i < 11; i++)
        if (pat[i] != '?' && pat[i] != f[i])
            return 0;
    return 1;
}

/* The DOS form of 8 + 3 fields: the name, and a dot and the extension
   when there is one; out holds 13 bytes. */
static void dosForm(const char f[11], char *out)
{
    size_t n = 0;
    for (int i = 0; i < 8 && f[i] != ' '; i++)
        out[n++] = f[i];
    if (f[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && f[i] != ' '; i++)
            out[n++] = f[i];
    }
    out[n] = '\0';
}

static void put16(uint8_t *p, unsigned v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }

static unsigned get16(const uint8_t *p) { return p[0] | (unsigned)p[1] << 8; }

static int sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/* Read the directory into the slot's listing: 0, or the host error when
   it cannot be read. */
static int list(Slot &s, int root)
{
    std::vector<std::string> all;
    std::unordered_map<std::string, size_t> winner;  /* folded name -> index */
    DIR *d = opendir(s.path.empty() ? "." : s.path.c_str());
    struct dirent *e;
    if (d == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? 3 : dos_errno(errno);
    while ((e = readdir(d)) != nullptr) {
        char f[11];
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || !fields(e->d_name, f))
            continue;
        std::string key(f, 11), name(e->d_name);
        auto w = winner.find(key);
        if (w == winner.end()) {
            winner.emplace(key, all.size());
        } else {
            const std::string &old = all[w->second];
            char shown[13];
            dosForm(f, shown);
            if (old != shown && (name == shown || name < old))
                w->second = all.size();
        }
        all.push_back(name);
    }
    closedir(d);
    s.names.clear();
    if (!root) {
        s.names.push_back(".");
        s.names.push_back("..");
    }
    for (size_t i = 0; i < all.size(); i++) {
        char f[11];
        fields(all[i].c_str(), f);
        if (winner[std::string(f, 11)] == i)
            s.names.push_back(all[i]);
    }
    s.gen++;
    return 0;
}

/* The slot listing directory dir (a host path, "" for the working
   directory), read afresh when the directory changed: its index, or
   minus the host error. */
static int slotFor(const char *dir)
{
    struct stat st;
    const char *where = dir[0] ? dir : ".";
    if (stat(where, &st) != 0 || !S_ISDIR(st.st_mode))
        return -3;
    int pick = -1;
    for (int i = 0; i < SLOTS && pick < 0; i++)
        if (slots[i].used && slots[i].dev == st.st_dev && slots[i].ino == st.st_ino)
            pick = i;
    int fresh = pick < 0;
    if (fresh) {
        pick = 0;
        for (int i = 1; i < SLOTS; i++)
            if (slots[i].used < slots[pick].used)
                pick = i;
    }
    std::string path;
    /* while D: exists the working directory stays where it is */
    if (dir[0] != '/' && !dos_drive_d()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return -3;
        path = cwd;
        path += '/';
    }
    path += dir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    Slot &s = slots[pick];
    s.path = path;              /* the way there may have changed */
    if (fresh) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.stamp = ++stamps;
    }
    if (fresh || !sameTime(s.mtime, st.st_mtim) || !sameTime(s.ctime, st.st_ctim)) {
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        int e = list(s, dos_drive_isroot(&st));
        if (e) {
            s.used = 0;
            return -e;
        }
    }
    s.used = ++ticks;
    return pick;
}

/* Fill the entry part of the area for the entry st. */
static void report(uint8_t *dta, const struct stat *st, uint8_t attr, const char f[11])
{
    uint16_t date, tm;
    dos_time_pack(st->st_mtime, &date, &tm);
    unsigned long long size = S_ISDIR(st->st_mode) ? 0 : (unsigned long long)st->st_size;
    if (size > 0xFFFFFFFFull)
        size = 0xFFFFFFFFull;
    dta[21] = attr;
    put16(dta + 22, tm);
    put16(dta + 24, date);
    put16(dta + 26, (unsigned)(size & 0xFFFF));
    put16(dta + 28, (unsigned)(size >> 16));
    memset(dta + 30, 0, 13);
    dosForm(f, (char *)dta + 30);
}

/* Whether an entry of attributes attr passes the search attributes. */
static int wanted(uint8_t attr, uint8_t search)
{
    if (search == DOS_A_VOLUME)
        return 0;               /* labels only: the drive has none */
    return (attr & (DOS_A_HIDDEN | DOS_A_SYSTEM | DOS_A_DIR) & ~search) == 0;
}

/* Continue the search the area holds: 0, or 18 when nothing more. */
static int next(uint8_t *dta)
{
    unsigned idx = dta[13];
    if (dta[0] != DTA_DRIVE || idx >= SLOTS || !slots[idx].used ||
        slots[idx].stamp != get16(dta + 14)) {
        dta[13] = ENDED;
        return 18;
    }
    Slot &s = slots[idx];
    s.used = ++ticks;
    size_t pos = dta[16] | (size_t)dta[17] << 8 | (size_t)dta[18] << 16;
    if (dta[19] != s.gen) {
        /* the listing was read again: go on behind the entry last shown */
        char last[14];
        memcpy(last, dta + 30, 13);
        last[13] = '\0';
        for (size_t i = 0; i < s.names.size(); i++) {
            char f[11], shown[13];
            fields(s.names[i].c_str(), f);
            dosForm(f, shown);
            if (strcmp(shown, last) == 0) {
                pos = i + 1;
                break;
            }
        }
        dta[19] = s.gen;
    }
    const char *pat = (const char *)dta + 1;
    for (; pos < s.names.size(); pos++) {
        char f[11];
        fields(s.names[pos].c_str(), f);
        if (!matches(pat, f))
            continue;
        std::string path = s.path + s.names[pos];
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        uint8_t attr = dos_attr_get(path.c_str(), &st);
        if (!wanted(attr, dta[12]))
            continue;
        report(dta, &st, attr, f);
        pos++;
        dta[16] = (uint8_t)pos;
        dta[17] = (uint8_t)(pos >> 8);
        dta[18] = (uint8_t)(pos >> 16);
        return 0;
    }
    dta[13] = ENDED;
    return 18;
}

int dos_fn_findfirst(DOS_REGS *r)
{
    uint8_t *dta = (uint8_t *)dos_dta();
    DosName n;
    int e = dos_name(r->ds, &n, DOS_NAME_WILD);
    if (e)
        return e;
    if (dta == nullptr)
        return 5;
    const char *name = (const char *)r->ds;
    size_t len = strnlen(name, DOS_NAMEMAX), cut = len;
    while (cut > 0 && name[cut - 1] != '\\' && name[cut - 1] != '/' && name[cut - 1] != ':')
        cut--;
    char comp[DOS_NAMEMAX], leaf[DOS_NAMEMAX];
    memcpy(comp, name + cut, len - cut);
    comp[len - cut] = '\0';
    snprintf(leaf, sizeof leaf, "%s", n.host + n.leaf);
    n.host[n.leaf] = '\0';      /* the directory searched */

    memset(dta, 0, 21);
    dta[0] = DTA_DRIVE;
    patternFields(comp, (char *)dta + 1);
    dta[12] = (uint8_t)r->cx;
    dta[13] = ENDED;
    if (!n.wild && memcmp(dta + 1, DOT, 11) != 0 && memcmp(dta + 1, DOTDOT, 11) != 0) {
        /* one name: look it up instead of listing the directory */
        char want[13], hit[13], f[11];
        dosForm((const char *)dta + 1, want);
        /* the resolution looked the name up already, unless the fields
           cut it short */
        int m = dos_samename(leaf, want) ? n.entry : dos_match(n.host, want, hit, sizeof hit);
        if (m < 0)
            return -m;
        if (m && dos_samename(leaf, want))
            memcpy(hit, leaf, strlen(want) + 1);
        if (!m || !fields(hit, f))
            return 2;
        std::string path = std::string(n.host) + hit;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            return 2;
        uint8_t attr = dos_attr_get(path.c_str(), &st);
        if (!wanted(attr, dta[12]))
            return 2;
        report(dta, &st, attr, f);
        return 0;
    }
    int slot = slotFor(n.host);
    if (slot < 0)
        return -slot;
    dta[13] = (uint8_t)slot;
    put16(dta + 14, slots[slot].stamp);
    dta[19] = slots[slot].gen;
    return next(dta) == 0 ? 0 : 2;
}

int dos_fn_findnext(DOS_REGS *)
{
    uint8_t *dta = (uint8_t *)dos_dta();
    return dta == nullptr ? 18 : next(dta);
}
