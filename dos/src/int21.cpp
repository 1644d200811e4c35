/* The INT 21h dispatcher: one switch on the function number, and one
   exit path that turns a routine's result into the carry flag and AX,
   raising critical errors through vector 24h on the way. */
#include "dos_impl.h"
#include "dos_test.h"
#include "dos_files.h"

static void *vectors[256];
static uint8_t major = 5;

static struct { int armed; uint8_t ah; uint16_t err; } failNext;
static struct { int armed; uint8_t ah; uint8_t code; } critNext;
static struct { int armed; uint8_t ah; uint16_t count; } shortNext;

extern "C" void dos_test_version(uint8_t m) { major = m; }
extern "C" uint8_t dos_version_major(void) { return major; }

extern "C" void dos_test_fail(uint8_t ah, uint16_t err)
{
    failNext.armed = 1; failNext.ah = ah; failNext.err = err;
}

extern "C" void dos_test_critical(uint8_t ah, uint8_t code)
{
    critNext.armed = 1; critNext.ah = ah; critNext.code = code;
}

extern "C" void dos_test_short(uint8_t ah, uint16_t count)
{
    shortNext.armed = 1; shortNext.ah = ah; shortNext.count = count;
}

extern "C" void dos_test_reset(void)
{
    failNext.armed = critNext.armed = shortNext.armed = 0;
    major = 5;
    dos_drives_forget();
}

int dos_short_limit(uint8_t ah)
{
    if (!shortNext.armed || shortNext.ah != ah)
        return -1;
    shortNext.armed = 0;
    return shortNext.count;
}

extern "C" uint8_t dos_host_int24(uint16_t, uint16_t) { return DOS_INT24_FAIL; }

/* The ordinary host error for a critical condition, as a caller sees it
   while the host's own handler is installed. */
static int plainError(int code)
{
    switch (code) {
    case DOS_CE_WRPROT:   return DOS_E_WRPROT;
    case DOS_CE_NOTREADY: return DOS_E_NOTREADY;
    case DOS_CE_MEDIA:    return DOS_E_MEDIA;
    case DOS_CE_WRITE:    return DOS_E_WRITE;
    case DOS_CE_READ:     return DOS_E_READ;
    default:              return DOS_E_GENERAL;
    }
}

/* Raise a critical error: returns the host error the call ends with, or
   0 when the handler's answer lets it report success. */
static int raiseCritical(int e)
{
    int code = e & 0xFF;
    DOS_INT24 h = (DOS_INT24)vectors[0x24];
    if (h == nullptr || h == dos_host_int24)
        return plainError(code);
    uint16_t ax = (uint16_t)((((e & 0x100) ? 0x01 : 0x00) | 0x1A) << 8) | 2;
    uint8_t answer = h(ax, (uint16_t)code);
    if (answer == DOS_INT24_IGNORE || major < 3)
        return 0;
    return DOS_E_FAIL24;
}

static int setVector(DOS_REGS *r)
{
    vectors[r->ax & 0xFF] = r->ds;
    return 0;
}

static int getVector(DOS_REGS *r)
{
    uint8_t n = r->ax & 0xFF;
    r->es = (n == 0x24 && vectors[n] == nullptr) ? (void *)dos_host_int24 : vectors[n];
    return 0;
}

static int version(DOS_REGS *r)
{
    r->ax = major;          /* AL major, AH minor 0 */
    r->bx = 0;
    r->cx = 0;
    return 0;
}

/* The outcome an armed test control gives function ah in place of its
   work, or -1 when none is armed for it. */
static int controlled(uint8_t ah)
{
    if (failNext.armed && failNext.ah == ah) {
        failNext.armed = 0;
        return failNext.err;
    }
    if (critNext.armed && critNext.ah == ah) {
        critNext.armed = 0;
        return dos_critical(critNext.code, ah == 0x40);
    }
    return -1;
}

/* Whether function ah tells the process nothing of the files. */
static int quiet(uint8_t ah)
{
    switch (ah) {
    case 0x19: case 0x1A: case 0x25: case 0x2F: case 0x30: case 0x35: case 0x38: case 0x62:
        return 1;
    default:
        return 0;
    }
}

/* A routine's result as the call ends with it: 0 or a host error. */
static int settle(int e)
{
    return (e & DOS_CRIT) ? raiseCritical(e) : e;
}

extern "C" int dos_rw(uint8_t ah, uint16_t handle, void *buf, uint16_t count, uint16_t *done)
{
    int e = controlled(ah);

    dos_names_call(0);
    *done = 0;
    if (e < 0) {
        if (ah == 0x3F)
            e = dos_read(handle, buf, count, done);
        else if (ah == 0x40)
            e = dos_write(handle, buf, count, done);
        else
            e = DOS_E_FUNCTION;
    }
    return settle(e);
}

extern "C" void dos_int21(DOS_REGS *r)
{
    uint8_t ah = (uint8_t)(r->ax >> 8);
    int e = controlled(ah);

    dos_names_call(quiet(ah));

    if (e < 0) {
        switch (ah) {
        case 0x08: e = dos_fn_keyin(r); break;      /* key without echo */
        case 0x09: e = dos_fn_putstr(r); break;     /* "$" string */
        case 0x0D: e = dos_fn_reset(r); break;      /* disk reset */
        case 0x0E: e = dos_fn_seldisk(r); break;    /* select disk */
        case 0x19: e = dos_fn_curdisk(r); break;    /* current disk */
        case 0x1A: e = dos_fn_setdta(r); break;     /* set DTA */
        case 0x25: e = setVector(r); break;         /* set vector */
        case 0x2F: e = dos_fn_getdta(r); break;     /* get DTA */
        case 0x30: e = version(r); break;           /* version */
        case 0x35: e = getVector(r); break;         /* get vector */
        case 0x36: e = dos_fn_dfree(r); break;      /* disk free space */
        case 0x38: e = dos_fn_country(r); break;    /* country information */
        case 0x39: e = dos_fn_mkdir(r); break;      /* make directory */
        case 0x3A: e = dos_fn_rmdir(r); break;      /* remove directory */
        case 0x3B: e = dos_fn_chdir(r); break;      /* change directory */
        case 0x3C: e = dos_fn_create(r); break;     /* create */
        case 0x3D: e = dos_fn_open(r); break;       /* open */
        case 0x3E: e = dos_fn_close(r); break;      /* close */
        case 0x3F: e = dos_fn_read(r); break;       /* read */
        case 0x40: e = dos_fn_write(r); break;      /* write */
        case 0x41: e = dos_fn_unlink(r); break;     /* delete */
        case 0x42: e = dos_fn_lseek(r); break;      /* move file pointer */
        case 0x43: e = dos_fn_attrib(r); break;     /* attributes */
        case 0x44: e = dos_fn_ioctl(r); break;      /* IOCTL */
        case 0x47: e = dos_fn_getcwd(r); break;     /* current directory */
        case 0x4C: e = dos_fn_exit(r); break;       /* terminate */
        case 0x4E: e = dos_fn_findfirst(r); break;  /* find first */
        case 0x4F: e = dos_fn_findnext(r); break;   /* find next */
        case 0x56: e = dos_fn_rename(r); break;     /* rename */
        case 0x57: e = dos_fn_filetime(r); break;   /* file date and time */
        case 0x5B: e = dos_fn_createnew(r); break;  /* create new */
        case 0x62: e = dos_fn_getpsp(r); break;     /* program segment prefix */
        case 0xE5: e = dos_fn_scratch(r); break;    /* scratch file (this host's) */
        case 0xE6: e = dos_fn_replace(r); break;    /* rename, replacing (this host's) */
        default:   e = DOS_E_FUNCTION; break;
        }
    }

    e = settle(e);
    if (e) {
        r->carry = 1;
        r->ax = (uint16_t)e;
    } else {
        r->carry = 0;
    }
}
