/* The flag parser: options and positional words of a command line. */
#include "k_cmd.h"
#include "k_buf.h"
#include "k_conv.h"
#include "k_err.h"

#define WORKSZ 258   /* the working copy: a command text and its zero */

struct Scan {
    TEXT work[WORKSZ];   /* what no pass has consumed yet */
    TEXT *store;         /* next free byte of the caller's text */
};

static int isWhite(TEXT c) { return (_XTYPE[k_uch(c)] & K_XSPACE) != 0; }

/* Whether t and its zero fit the working copy; looks at no more of t. */
static int fitsWork(const TEXT *t)
{
    for (int i = 0; i < WORKSZ; i++)
        if (!t[i])
            return 1;
    return 0;
}

/* The number at *v, up to the word end; stored at dst (0 when no number
   parses), negated in its own width after a leading '-'. */
static SINT takeNumber(TEXT **v, const TEXT *end, TEXT type, void *dst)
{
    TEXT *p = *v;
    int neg = 0;
    SINT radix = 10, r;

    if (*p == '-') {
        neg = 1;
        p++;
    }
    if (*p == '0') {
        radix = 8;
        p++;
        if (_XFOLD[k_uch(*p)] == 'X') {
            radix = 16;
            p++;
        }
    }
    if (type == '#') {
        UWORD w = 0;
        r = k_stog(&p, &w, radix);
        if (r < 0)
            w = 0;
        *(UWORD *)dst = neg ? (UWORD)(0u - w) : w;
    } else {
        ULONG l = 0;
        r = k_stogl(&p, &l, radix);
        if (r < 0)
            l = 0;
        *(ULONG *)dst = neg ? 0u - l : l;
    }
    if (r == K_ERR_OVERFLOW)
        return K_ERR_OVERFLOW;
    if (p != end)
        return K_ERR_ARGS;
    *v = p;
    return 0;
}

/* One pass over the working copy for the letter (0: the positional pass). */
static SINT scanFlag(Scan *s, unsigned letter, TEXT type, void *dst)
{
    K_GETFLG *rec = (K_GETFLG *)dst;
    TEXT *w, *v, *end;
    SINT r;

    switch (type) {
    case '!': case '#': *(UWORD *)dst = 0; break;
    case '$': *(ULONG *)dst = 0; break;
    case '*': rec->argc = 0; break;
    default: return K_ERR_GENERAL;
    }
    w = s->work;
    for (;;) {
        w = (TEXT *)k_skipwh(w);
        if (!*w)
            return 0;
        if (*w == '-') {
            if (!letter)
                return K_ERR_ARGS;
            if (k_uch(w[1]) != letter) {
                w = (TEXT *)k_skipch(w);
                continue;
            }
            v = w + 2;
        } else {
            if (letter) {
                w = (TEXT *)k_skipch(w);
                continue;
            }
            v = w;
        }
        switch (type) {
        case '!':
            *(UWORD *)dst = 1;
            if (*v && !isWhite(*v))
                return K_ERR_ARGS;
            break;
        case '#': case '$':
            end = (TEXT *)k_skipch(v);
            r = takeNumber(&v, end, type, dst);
            if (r < 0)
                return r;
            break;
        default:   /* '*' */
            if (rec->argc == rec->argm)
                return K_ERR_OVERFLOW;
            end = (TEXT *)k_skipch(v);
            rec->argp[rec->argc++] = s->store;
            s->store = (TEXT *)k_bcpy(s->store, v, (UINT)(end - v));
            *s->store++ = 0;
            v = end;
            break;
        }
        /* The consumed text leaves the working copy. Only whole words go,
           so what stays keeps its separators, and the values stored back
           (each a word's text and a zero) never outgrow the caller's text.
           The copy moves down over itself: k_bcpy is overlap-safe. */
        k_bcpy(w, v, (UINT)(k_slen(v) + 1));
    }
}

SINT k_getflg(TEXT *cmd, const TEXT *fmt, ...)
{
    Scan s;
    va_list ap;
    SINT r = 0;
    unsigned c;

    /* A text that does not fit the working copy is refused before
       anything is read or stored: -7, an argument out of range. */
    if (!fitsWork(cmd))
        return K_ERR_RANGE;
    k_scpy(s.work, cmd);
    s.store = cmd;
    va_start(ap, fmt);
    while ((c = k_uch(*fmt)) != 0) {
        if (!(_XTYPE[c] & K_XALPHA)) {
            r = K_ERR_GENERAL;
            break;
        }
        r = scanFlag(&s, c, fmt[1], va_arg(ap, void *));
        if (r < 0)
            break;
        fmt += 2;
        if (*fmt != ',')
            break;
        fmt++;
    }
    if (r == 0)
        r = scanFlag(&s, 0, '*', va_arg(ap, void *));
    va_end(ap);
    return r;
}
