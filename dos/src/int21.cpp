/* The INT 21h dispatcher: one switch on the function number, and one
   exit path that turns a routine's result into the carry flag and AX,
   raising critical errors through vector 24h on the way. */
#include "dos_impl.h"
#include "dos_files.h"

static void *vectors[256];

uint8_t dos_major = 5;
const DosControls *dos_controls;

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
    /* AH: bit 0 set for a write, bits 1-2 the disk area (1), bits 3 and
       4 fail and retry allowed; AL the drive (2, C:). */
    uint16_t ax = (uint16_t)((((e & 0x100) ? 0x01 : 0x00) | 0x1A) << 8) | 2;
    uint8_t answer = h(ax, (uint16_t)code);
    if (answer == DOS_INT24_IGNORE || dos_major < 3)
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
    r->ax = dos_major;      /* AL major, AH minor 0 */
    r->bx = 0;
    r->cx = 0;
    return 0;
}

/* The outcome an armed test control gives function ah in place of its
   work, or -1 when none is armed for it. */
static int controlled(uint8_t ah)
{
    return dos_controls ? dos_controls->outcome(ah) : -1;
}

/* Whether function ah tells the process nothing of the files. */
static int quiet(uint8_t ah)
{
    switch (ah) {
    case DOS_FN_CURDISK: case DOS_FN_SETDTA: case DOS_FN_SETVEC: case DOS_FN_GETDTA:
    case DOS_FN_VERSION: case DOS_FN_GETVEC: case DOS_FN_COUNTRY: case DOS_FN_GETPSP:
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

/* Whether function ah closes a handle whatever its outcome: after a
   failed write of buffered data it closes it and does nothing else (a
   replacement is not made). */
static int closesAnyway(uint8_t ah, const DOS_REGS *r)
{
    return ah == DOS_FN_CLOSE || (ah == DOS_FN_REPLACE && (r->ax & 0xFF) == DOS_REPLACE_DO);
}

/* Before any call but a read, a write, a quiet one and the exit (whose
   path does it), every handle's buffer is brought up to date (a handle
   that closes first, and with nothing read ahead given back): the first
   failure, raised as the call's own. */
static int buffersSettled(uint8_t ah, const DOS_REGS *r)
{
    int first = 0;
    if (closesAnyway(ah, r)) {
        DosHandle *h = dos_handle(r->bx);
        if (h != nullptr)
            first = dos_buf_settle(h, 1);
    }
    int e = dos_buf_settle_all();
    return settle(first ? first : e);
}

extern "C" int dos_rw(uint8_t ah, uint16_t handle, void *buf, uint16_t count, uint16_t *done)
{
    int e = controlled(ah);

    dos_call_begins(0);
    *done = 0;
    if (e < 0) {
        if (ah == DOS_FN_READ)
            e = dos_read(handle, buf, count, done);
        else if (ah == DOS_FN_WRITE)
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

    dos_call_begins(quiet(ah));
    if (e < 0 && !quiet(ah) && ah != DOS_FN_READ && ah != DOS_FN_WRITE && ah != DOS_FN_EXIT) {
        int failed = buffersSettled(ah, r);
        if (failed) {
            e = failed;
            if (closesAnyway(ah, r))
                dos_fn_close(r);
        }
    }
    if (e < 0) {
        switch (ah) {
        case DOS_FN_KEYIN:     e = dos_fn_keyin(r); break;
        case DOS_FN_PUTSTR:    e = dos_fn_putstr(r); break;
        case DOS_FN_RESET:     e = dos_fn_reset(r); break;
        case DOS_FN_SELDISK:   e = dos_fn_seldisk(r); break;
        case DOS_FN_CURDISK:   e = dos_fn_curdisk(r); break;
        case DOS_FN_SETDTA:    e = dos_fn_setdta(r); break;
        case DOS_FN_SETVEC:    e = setVector(r); break;
        case DOS_FN_GETDTA:    e = dos_fn_getdta(r); break;
        case DOS_FN_VERSION:   e = version(r); break;
        case DOS_FN_GETVEC:    e = getVector(r); break;
        case DOS_FN_DFREE:     e = dos_fn_dfree(r); break;
        case DOS_FN_COUNTRY:   e = dos_fn_country(r); break;
        case DOS_FN_MKDIR:     e = dos_fn_mkdir(r); break;
        case DOS_FN_RMDIR:     e = dos_fn_rmdir(r); break;
        case DOS_FN_CHDIR:     e = dos_fn_chdir(r); break;
        case DOS_FN_CREATE:    e = dos_fn_create(r); break;
        case DOS_FN_OPEN:      e = dos_fn_open(r); break;
        case DOS_FN_CLOSE:     e = dos_fn_close(r); break;
        case DOS_FN_READ:      e = dos_fn_read(r); break;
        case DOS_FN_WRITE:     e = dos_fn_write(r); break;
        case DOS_FN_UNLINK:    e = dos_fn_unlink(r); break;
        case DOS_FN_LSEEK:     e = dos_fn_lseek(r); break;
        case DOS_FN_ATTRIB:    e = dos_fn_attrib(r); break;
        case DOS_FN_IOCTL:     e = dos_fn_ioctl(r); break;
        case DOS_FN_GETCWD:    e = dos_fn_getcwd(r); break;
        case DOS_FN_EXIT:      e = dos_fn_exit(r); break;
        case DOS_FN_FINDFIRST: e = dos_fn_findfirst(r); break;
        case DOS_FN_FINDNEXT:  e = dos_fn_findnext(r); break;
        case DOS_FN_RENAME:    e = dos_fn_rename(r); break;
        case DOS_FN_FILETIME:  e = dos_fn_filetime(r); break;
        case DOS_FN_CREATENEW: e = dos_fn_createnew(r); break;
        case DOS_FN_GETPSP:    e = dos_fn_getpsp(r); break;
        case DOS_FN_SCRATCH:   e = dos_fn_scratch(r); break;
        case DOS_FN_REPLACE:   e = dos_fn_replace(r); break;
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
