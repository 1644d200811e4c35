/* The drives, C: (the host's root) and D: where the working directory
   needs one (curdir.cpp): 0Dh disk reset, 0Eh select disk, 19h current
   disk, 36h free space, 44h the block-device IOCTLs. */
#include "dos_files.h"
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

/* Whether DL (or BL) names a drive, 0 being the current drive. */
static int known(unsigned code) { return dos_drive_code(code) >= 0; }

int dos_fn_reset(DOS_REGS *)
{
    for (unsigned h = DOS_STDHANDLES; h < DOS_HANDLES; h++) {
        DosHandle *e = dos_handle(h);
        if (e != nullptr && !e->device)
            fsync(e->fd);
    }
    return 0;
}

int dos_fn_seldisk(DOS_REGS *r)
{
    dos_drive_select(r->dx & 0xFF);
    r->ax = (uint16_t)((r->ax & 0xFF00) | dos_drive_last());
    return 0;
}

int dos_fn_curdisk(DOS_REGS *r)
{
    r->ax = (uint16_t)((r->ax & 0xFF00) | dos_drive_current());
    return 0;
}

void dos_disk_scale(unsigned long long total, unsigned long long avail, DOS_REGS *r)
{
    unsigned long long sectors = total / 512, free = avail / 512;
    unsigned spc = 1;
    if (free > sectors)
        free = sectors;
    while (spc < 64 && sectors / spc > 65535)
        spc *= 2;
    unsigned long long clusters = sectors / spc, freec = free / spc;
    r->ax = (uint16_t)spc;
    r->bx = (uint16_t)(freec > 65535 ? 65535 : freec);
    r->cx = 512;
    r->dx = (uint16_t)(clusters > 65535 ? 65535 : clusters);
}

int dos_fn_dfree(DOS_REGS *r)
{
    struct statvfs v;
    int d = dos_drive_code(r->dx & 0xFF);
    int e = d < 0 ? -1 : d == DOS_DRIVE_C ? statvfs("/", &v) : fstatvfs(dos_drive_root(), &v);
    if (e != 0) {
        r->ax = 0xFFFF;         /* invalid drive */
        return 0;
    }
    unsigned long long unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    dos_disk_scale((unsigned long long)v.f_blocks * unit,
                   (unsigned long long)v.f_bavail * unit, r);
    return 0;
}

/* 440Dh with CX 0860h, get device parameters: the head of the parameter
   block at DS:DX (special functions, device type, device attributes,
   cylinders, media type). */
static int deviceParams(DOS_REGS *r)
{
    if (r->cx != DOS_IOCTL_PARAMS)
        return DOS_E_FUNCTION;
    if (!known(r->bx & 0xFF))
        return DOS_E_DRIVE;
    uint8_t *p = (uint8_t *)r->ds;
    if (p == nullptr)
        return DOS_E_ACCESS;
    memset(p, 0, 7);
    p[1] = 5;                   /* fixed disk */
    p[2] = 1;                   /* non-removable medium */
    p[4] = 0xFF;                /* cylinders: 1023 */
    p[5] = 0x03;
    return 0;
}

int dos_fn_ioctl(DOS_REGS *r)
{
    switch (r->ax & 0xFF) {
    case DOS_IOCTL_BLOCK:
        return deviceParams(r);
    case DOS_IOCTL_GETMAP:
        if (!known(r->bx & 0xFF))
            return DOS_E_DRIVE;
        r->ax &= 0xFF00;        /* AL 0: the drive has no other letter */
        return 0;
    default:
        return DOS_E_FUNCTION;
    }
}
