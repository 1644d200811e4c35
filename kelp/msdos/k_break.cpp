/* Interruptions: the host notes them once asked to. */
#include "k_break.h"
#include "dos_sig.h"

void k_catch(void)
{
    dos_sig_catch();
}

SINT k_break(void)
{
    return dos_sig_noted() != 0;
}
