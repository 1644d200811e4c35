/* A filing system of the tests' own, registered under two prefixes: it
   records what the library hands each operation and completes names in
   a fixed way ("C:\WORK\" plus the name as given). */
#ifndef FAKEFS_H
#define FAKEFS_H

#include <string>
#include "kelp.h"

namespace fake {

// One recorded operation. slot is its position in the KFSYS table, from 0 for open to 11 for
// fdate, or 100 plus the request type when handler ran; -1 means nothing is recorded.
struct Call {
    int slot = -1;
    std::string path, arg;      /* path, and the second string if any */
    UINT a = 0, b = 0;          /* word arguments */
    void *ptr = nullptr;
};

// parse keeps its inputs here and not in last, so completing a name does not disturb the record of
// an operation.
inline std::string gotName, gotRelated, gotDefpath;
inline Call last;
inline int parses;

inline std::string str(const TEXT *s) { return s ? s : "(null)"; }

inline SINT parse(const TEXT *name, const TEXT *related, const TEXT *defpath,
                  TEXT *out, K_FPARSE *pf)
{
    parses++;
    gotName = str(name);
    gotRelated = str(related);
    gotDefpath = str(defpath);
    if (gotName == "BAD")
        return -38;
    std::string full = "C:\\WORK\\" + gotName;
    if (full.size() > 122)
        return -38;
    k_scpy(out, full.c_str());
    // These are lengths, not offsets: "C:" is 2 and "\WORK\" is 6, which puts the name at 8. An
    // extension is counted in name.
    pf->device = 2;
    pf->path = 6;
    pf->name = (UBYTE)gotName.size();
    pf->ext = 0;
    pf->flags = 0;
    return 0;
}

struct Obj {
    K_IOHDR hdr;
    UINT mode;
};

inline SINT handler(void *obj, K_IRQ *irq)
{
    // Only slot changes; the other fields keep what the previous operation recorded.
    last.slot = 100 + irq->type;
    return k_ioroot(obj, irq);
}

inline SINT open(void **handle, TEXT *path, UINT mode)
{
    last = Call{};
    last.slot = 0;
    last.path = path;
    last.a = mode;
    if (std::string(path).find("MISSING") != std::string::npos)
        return -33;
    // last.path already holds the name as it was passed. The new name overwrites it in the
    // caller's buffer, at 8 for the lengths parse sets.
    if ((mode & K_OPEN_METHOD) == K_OPEN_UNIQUE)
        k_scpy(path + _PF.device + _PF.path, "TEMP.$$C");
    SINT r = k_ioalloc(handle, sizeof(Obj), handler);
    if (r == 0)
        ((Obj *)*handle)->mode = mode;
    return r;
}

// rename thus gives -101 and fdate -111; testpth, ninfo and chdir drop this result and return
// their own.
inline SINT record(int slot, const TEXT *path, const TEXT *arg = nullptr,
                   UINT a = 0, UINT b = 0, void *ptr = nullptr)
{
    last = Call{};
    last.slot = slot;
    last.path = str(path);
    last.arg = arg ? arg : "";
    last.a = a;
    last.b = b;
    last.ptr = ptr;
    return (SINT)-(100 + slot);     /* each slot's result tells it apart */
}

inline SINT rename(TEXT *p, const TEXT *n) { return record(1, p, n); }
inline SINT del(TEXT *p) { return record(2, p); }
inline SINT finfo(TEXT *p, K_INFO *i) { return record(3, p, nullptr, 0, 0, i); }
inline SINT sfstat(TEXT *p, UINT s, UINT m) { return record(4, p, nullptr, s, m); }
inline SINT mkdir(TEXT *p) { return record(6, p); }
inline SINT dinfo(TEXT *p, K_DINFO *i) { return record(7, p, nullptr, 0, 0, i); }
inline SINT testpth(TEXT *p)
{
    record(8, p);
    return std::string(p).find("NODIR") != std::string::npos ? -42 : 0;
}
inline SINT ninfo(K_NINFO *i)
{
    record(9, nullptr, nullptr, 0, 0, i);
    i->version = 2;
    i->release = 1;
    i->flags = 0;
    return -4;                      /* the list handle must not care */
}
inline std::string chdirOut = "C:\\";
inline SINT chdir(TEXT *p, TEXT *out, SINT dir, const TEXT *child)
{
    record(10, p, child, (UINT)dir);
    // A refused call is still recorded, but out is left untouched.
    if (dir > 2)
        return -2;
    k_scpy(out, chdirOut.c_str());
    return 0;
}
// The time is split over the two words: 0x12345678 puts 0x1234 in b.
inline SINT fdate(TEXT *p, ULONG t) { return record(11, p, nullptr, (UINT)t, (UINT)(t >> 16)); }

// Both tables hold the same functions, so last does not tell which prefix a call came through.
inline KFSYS tst = { nullptr, "TST::", nullptr, nullptr,
    { open, rename, del, finfo, sfstat, parse, mkdir, dinfo, testpth, ninfo, chdir, fdate } };
inline KFSYS oth = { nullptr, "OTH::", nullptr, nullptr,
    { open, rename, del, finfo, sfstat, parse, mkdir, dinfo, testpth, ninfo, chdir, fdate } };

/* Register both, with "TST::C:\WORK\" as the default path. */
inline void setUp()
{
    // last, parses and the got strings are not cleared here and carry over from an earlier test in
    // the same process.
    K_IOSEM = k_semcrt(0);
    kfsysadd(&tst);
    kfsysadd(&oth);
    k_scpy(_DEFPATH, "TST::C:\\WORK\\");
}

} // namespace fake

#endif
