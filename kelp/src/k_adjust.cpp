/* Growing or shrinking a cell by opening or closing a gap inside it. */
#include "k_alloc.h"
#include "k_buf.h"
#include "k_err.h"

void *k_adjust(void *cell, UINT offset, SINT change)
{
    TEXT *c = (TEXT *)cell;
    UINT len = k_alen(cell);
    long grown = (long)len + change;
    UINT newLen = (UINT)grown;

    if (offset > len)
        offset = len;
    if (change <= 0) {
        if (-change > (long)len)
            k_panic(K_PANIC_SHRINK);
        if (offset < newLen)
            k_bcpy(c + offset, c + offset - change, (UINT)(newLen - offset));
    } else if (grown > 0xFFFF) {
        /* Not a 16-bit length: no room, and the cell stays as it is. */
        return nullptr;
    }
    c = (TEXT *)k_realloc(cell, newLen);
    if (c != nullptr && change > 0)
        k_bcpy(c + offset + change, c + offset, (UINT)(len - offset));
    return c;
}
