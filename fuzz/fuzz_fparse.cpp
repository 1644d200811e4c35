/* k_fparse and loc_fparse on arbitrary names, related names and default
   paths.

   Input: one control byte, then the name, the related name and the default
   path, separated by zero bytes. Control bit 0 picks the call (k_fparse
   through the name resolution, or loc_fparse directly), bit 1 passes a null
   related name, bit 2 a null default path (loc_fparse only). Every text
   lies in a heap block of exactly its size and the result buffer in one of
   exactly 128 bytes, so a read or a write one byte beyond any of them is
   caught; the texts may be longer than the 127 characters a name can have.

   On success the completed name must end inside the 128 bytes, the lengths
   in the record must describe it exactly (a prefix of five, a drive ending
   in a colon, a directory ending in a backslash, at most 78 characters
   behind the prefix) and no lower-case letter may be left. On failure
   neither the result buffer nor the record may have changed. */
#include "kelp.h"
#include "dos.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char **environ;

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

TEXT *piece(const uint8_t *&p, const uint8_t *end)
{
    const uint8_t *z = (const uint8_t *)memchr(p, 0, (size_t)(end - p));
    size_t n = z ? (size_t)(z - p) : (size_t)(end - p);
    TEXT *s = (TEXT *)malloc(n + 1);
    memcpy(s, p, n);
    s[n] = 0;
    p = z ? z + 1 : end;
    return s;
}

bool wild(const TEXT *s, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (s[i] == '*' || s[i] == '?')
            return true;
    return false;
}

/* The completed host name (without prefix) against its lengths. */
void checkParts(const TEXT *s, const K_FPARSE &pf)
{
    size_t len = strlen(s);
    check((size_t)pf.device + pf.path + pf.name + pf.ext == len);
    check(len <= 2 + 64 + 8 + 4);
    check(pf.device <= 2 && pf.path <= 64 && pf.name <= 8 && pf.ext <= 4);
    if (pf.device)
        check(s[pf.device - 1] == ':');
    const TEXT *dir = s + pf.device;
    if (pf.path)
        check(dir[pf.path - 1] == '\\');
    const TEXT *name = dir + pf.path;
    const TEXT *ext = name + pf.name;
    if (pf.ext)
        check(ext[0] == '.');
    for (size_t i = 0; i < len; i++)
        check(!(s[i] >= 'a' && s[i] <= 'z'));
    UBYTE flags = 0;
    if (wild(name, pf.name))
        flags |= 0x03;
    if (wild(ext, pf.ext))
        flags |= 0x05;
    check(pf.flags == flags);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    /* A short current directory, so the default path is the same for
       every run and every machine. */
    if (chdir("/tmp") != 0)
        abort();
    dos_start(*argc, *argv, environ);
    k_startup();
    k_inst(&K_FILE, NULL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1024)
        return 0;
    uint8_t ctl = data[0];
    const uint8_t *p = data + 1, *end = data + size;
    TEXT *name = piece(p, end);
    TEXT *related = piece(p, end);
    TEXT *defpath = piece(p, end);

    TEXT *out = (TEXT *)malloc(128);
    memset(out, 0x5A, 128);
    K_FPARSE *pf = (K_FPARSE *)malloc(sizeof(K_FPARSE));
    memset(pf, 0x5A, sizeof(K_FPARSE));
    TEXT *rel = (ctl & 2) ? nullptr : related;

    SINT r;
    if (ctl & 1) {
        r = loc_fparse(name, rel, (ctl & 4) ? nullptr : defpath, out, pf);
    } else {
        r = k_fparse(name, rel, out, pf);
    }

    if (r == 0) {
        check(memchr(out, 0, 128) != nullptr);
        if (ctl & 1) {
            checkParts(out, *pf);
        } else {
            check(pf->system == 5 && memcmp(out, "LOC::", 5) == 0);
            checkParts(out + 5, *pf);
        }
    } else {
        check(r < 0);
        for (int i = 0; i < 128; i++)
            check((UBYTE)out[i] == 0x5A);
        const UBYTE *b = (const UBYTE *)pf;
        for (size_t i = 0; i < sizeof(K_FPARSE); i++)
            check(b[i] == 0x5A);
    }

    free(name);
    free(related);
    free(defpath);
    free(out);
    free(pf);
    return 0;
}
