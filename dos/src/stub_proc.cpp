/* Placeholders for console and process functions not yet provided:
   each reports "invalid function". Removed as the functions arrive. */
#include "dos_impl.h"
#include <stdlib.h>

int dos_fn_keyin(DOS_REGS *) { return 1; }
int dos_fn_putstr(DOS_REGS *) { return 1; }
int dos_fn_country(DOS_REGS *) { return 1; }
int dos_fn_exit(DOS_REGS *) { return 1; }
extern "C" int dos_start(int, char **, char **) { return 0; }
extern "C" const char *dos_envblock(void) { return "\0\0\1\0\0"; }
extern "C" const uint8_t *dos_cmdtail(void) { static const uint8_t t[2] = {0, 13}; return t; }
extern "C" int dos_atexit(void (*)(void)) { return -1; }
extern "C" void dos_exit(int code) { _Exit(code); }
