/* The 8 + 3 fields of DOS names: a host name's, a search pattern's, and
   the DOS form of fields. */
#include "dos_find.h"
#include <string.h>

// Converts names to and from eleven blank-padded characters, eight of base and three of extension,
// with no closing zero: "read.me" becomes "READ    ME ". dos_fields refuses a name that does not
// fit, while dos_fields_pattern cuts it short. Both fold case, so dos_fields_match can compare
// byte by byte.
static const char DOT[DOS_FIELDS] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
static const char DOTDOT[DOS_FIELDS] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

/* The characters an 8.3 name shows: printable ASCII but the blank (the
   fields' padding), the dot, the separators and the wildcards. */
static int nameChar(int c)
{
    return c > 0x20 && c < 0x7F && strchr("./\\*?", c) == nullptr;
}

/* "." and "..": 1 with f filled, else 0. */
static int dots(const char *name, char f[DOS_FIELDS])
{
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
        return 0;
    memcpy(f, name[1] ? DOTDOT : DOT, DOS_FIELDS);
    return 1;
}

int dos_fields(const char *name, char f[DOS_FIELDS])
{
    if (dots(name, f))
        return 1;
    memset(f, ' ', DOS_FIELDS);
    size_t i = 0, k = 0;
    for (; name[i] && name[i] != '.'; i++, k++)
        if (k >= 8 || !nameChar((unsigned char)name[i]))
            return 0;
        else
            f[k] = (char)dos_upper((unsigned char)name[i]);
    // A name that begins with a dot, such as ".profile", has no base and is refused.
    if (k == 0)
        return 0;
    if (name[i] == '.') {
        // nameChar rejects a dot, so a second one, as in "a.b.c", fails here.
        for (i++, k = 8; name[i]; i++, k++)
            if (k >= DOS_FIELDS || !nameChar((unsigned char)name[i]))
                return 0;
            else
                f[k] = (char)dos_upper((unsigned char)name[i]);
        if (k == 8)
            return 0;           /* a closing dot */
    }
    return 1;
}

void dos_fields_pattern(const char *p, char f[DOS_FIELDS])
{
    if (dots(p, f))
        return;
    memset(f, ' ', DOS_FIELDS);
    size_t k = 0;
    for (; *p && *p != '.'; p++) {
        if (*p == '*')
            for (; k < 8; k++) f[k] = '?';
        else if (k < 8)
            f[k++] = (char)dos_upper((unsigned char)*p);
    }
    if (*p != '.')
        return;
    for (p++, k = 8; *p && *p != '.'; p++) {
        if (*p == '*')
            for (; k < DOS_FIELDS; k++) f[k] = '?';
        else if (k < DOS_FIELDS)
            f[k++] = (char)dos_upper((unsigned char)*p);
    }
}

int dos_fields_match(const char pat[DOS_FIELDS], const char f[DOS_FIELDS])
{
    // '?' also accepts the padding blank, so "A?" matches "A" as well as "AB".
    for (int i = 0; i < DOS_FIELDS; i++)
        if (pat[i] != '?' && pat[i] != f[i])
            return 0;
    return 1;
}

int dos_fields_dots(const char f[DOS_FIELDS])
{
    return memcmp(f, DOT, DOS_FIELDS) == 0 || memcmp(f, DOTDOT, DOS_FIELDS) == 0;
}

// Writes at most 13 bytes: 8, the dot, 3 and the closing zero. The dot appears only with an
// extension, so DOTDOT comes out as "..".
void dos_fields_shown(const char f[DOS_FIELDS], char out[DOS_SHOWN])
{
    size_t n = 0;
    for (int i = 0; i < 8 && f[i] != ' '; i++)
        out[n++] = f[i];
    if (f[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < DOS_FIELDS && f[i] != ' '; i++)
            out[n++] = f[i];
    }
    out[n] = '\0';
}
