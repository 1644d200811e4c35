/* The host's current directory and drive. */
#include "k_name.h"
#include "k_host.h"
#include "k_buf.h"
#include "k_err.h"

// Reads or sets the host's current directory and drive as text, with op choosing the direction; an
// unknown op returns K_ERR_ARGS. Directory calls return the gate's mapped code, while drive calls
// judge success themselves.
SINT k_defdir(TEXT *buf, SINT op)
{
    K_REGS r;
    SINT res = K_ERR_ARGS;
    int i, last = -1;

    switch (op) {
    case K_DEF_SET:
        if (k_sloc(buf, ':') >= 0) {
            res = K_ERR_NODIR;
            break;
        }
        for (i = 0; buf[i]; i++)
            if (buf[i] != ' ')
                last = i;
        // Cuts a closing backslash and any spaces behind it, but spares the root: "\SUB\" has last
        // 4 and becomes "\SUB", "\" has last 0 and stays.
        if (last > 0 && buf[last] == '\\')
            buf[last] = 0;
        r = k_regs(DOS_AX(DOS_FN_CHDIR, 0), 0, 0, 0, buf);
        res = k_intms(&r);
        break;
    case K_DEF_GET:
        buf[0] = '\\';
        buf[1] = 0;
        r = k_regs(DOS_AX(DOS_FN_GETCWD, 0), 0, 0, 0, buf + 1);
        res = k_intms(&r);
        // The host omits the leading backslash, so the root leaves buf[1] zero and stays "\",
        // while "SUB" becomes "\SUB\".
        if (res == 0 && buf[1])
            k_scat(buf, "\\");
        break;
    }
    return res;
}

/* Selecting and reading the drive bypass the gate: K_OSERR is kept. */
static UWORD currentDrive(void)
{
    K_REGS r = k_regs(DOS_AX(DOS_FN_CURDISK, 0));

    k_intraw(&r);
    return r.ax & 0xFF;
}

SINT k_defdev(TEXT *buf, SINT op)
{
    K_REGS r;
    SINT res = K_ERR_ARGS;
    UWORD d;

    switch (op) {
    case K_DEF_SET:
        if (!(_XTYPE[k_uch(buf[0])] & K_XALPHA) || buf[1] != ':' || buf[2] != 0)
            break;
        d = (UWORD)(k_uch(_XFOLD[k_uch(buf[0])]) - 'A');
        r = k_regs(DOS_AX(DOS_FN_SELDISK, 0), 0, 0, d);
        k_intraw(&r);
        // Success is judged by reading the drive back: "C:" gives d = 2, which the host must now
        // report.
        res = currentDrive() == d ? 0 : K_ERR_NODEV;
        break;
    case K_DEF_GET:
        buf[0] = (TEXT)('A' + currentDrive());
        buf[1] = ':';
        buf[2] = 0;
        res = 0;
        break;
    }
    return res;
}
