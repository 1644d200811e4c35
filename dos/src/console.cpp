/* Console functions 08h (one key without echo) and 09h ("$"-terminated
   string to standard output). Both work on the process's own standard
   handles, not through the file table, as the host's console does. */
#include "dos_impl.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

/* The key reported once standard input has ended or failed: CR, so that a
   line editor reading keys until CR finishes its line instead of waiting
   for ever or looping on a key it ignores. */
enum { KEY_AT_END = 0x0D };

static int readByte(unsigned char *c)
{
    ssize_t n;
    do
        n = read(0, c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

/* 08h: AL = the next key. A terminal is switched to raw mode (no line
   buffering, no echo) for the one read and restored at once; any other
   input gives its next byte. Ctrl-C from a terminal breaks the program as
   the host's break check does, but only once the terminal is restored:
   SIGINT is raised after the read, and a program that ignores it gets the
   key (03h). */
int dos_fn_keyin(DOS_REGS *r)
{
    unsigned char c;
    struct termios saved, raw;
    int ok;

    if (tcgetattr(0, &saved) == 0) {
        raw = saved;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
        ok = readByte(&c);
        tcsetattr(0, TCSANOW, &saved);
        if (ok && c == 0x03 && (saved.c_lflag & ISIG))
            raise(SIGINT);
    } else {
        ok = readByte(&c);
    }
    if (!ok)
        c = KEY_AT_END;
    r->ax = (uint16_t)((r->ax & 0xFF00) | c);
    return 0;
}

/* 09h: the text at DS:DX up to its "$", in one write; AL = "$". The scan
   stops after 65535 bytes, the reach of one segment, so a text without
   its "$" is written only up to there. */
int dos_fn_putstr(DOS_REGS *r)
{
    const char *s = (const char *)r->ds;
    size_t n = 0;
    ssize_t w;

    while (s && n < 0xFFFF && s[n] != '$')
        n++;

    if (n) {
        do
            w = write(1, s, n);
        while (w < 0 && errno == EINTR);
    }
    r->ax = (uint16_t)((r->ax & 0xFF00) | '$');
    return 0;
}
