/* A program whose main routine registers two exit handlers and returns:
   the handlers must run, in order, on the way out through the normal
   exit path. */
#include "kelp.h"

static K_EXIT first, second;
static void sayFirst(void) { k_print("first;"); }
static void saySecond(void) { k_print("second;"); }

int kmain(void)
{
    k_onexit(&first, sayFirst);
    k_onexit(&second, saySecond);
    k_print("main;");
    return 4;
}
