/* The disk transfer area of the searches: 1Ah sets it to DS:DX, 2Fh
   returns it in ES:BX. Until a program sets one it is the default area
   of 128 bytes. */
#include "dos_files.h"

static uint8_t defaultArea[128];
static void *dta = defaultArea;

void *dos_dta(void) { return dta; }

int dos_fn_setdta(DOS_REGS *r)
{
    dta = r->ds;
    return 0;
}

int dos_fn_getdta(DOS_REGS *r)
{
    r->es = dta;
    r->bx = 0;
    return 0;
}
