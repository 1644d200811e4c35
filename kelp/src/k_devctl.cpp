/* The device table. The list head is laid out as an entry whose next is
   the head pointer, so it can stand in for the predecessor of the first
   entry. */
#include "k_dev.h"
#include "k_err.h"
#include "k_buf.h"

static k_dent filDevice = { nullptr, "FIL", nullptr, nullptr, dispatchOpen };
static k_dent listHead = { &filDevice, "", nullptr, nullptr, nullptr };
#define deviceList (listHead.next)

static K_EXIT deviceShutdown;
static int shutdownLinked;

k_dent *k_devfnd(const TEXT *name, k_dent **prev)
{
    k_dent *p = &listHead, *d;

    for (d = deviceList; d; p = d, d = d->next)
        if (k_scmpi(d->name, name) == 0) {
            if (prev)
                *prev = p;
            return d;
        }
    return nullptr;
}

void k_devadd(k_dent *dent)
{
    k_dent *next;

    for (; dent; dent = next) {
        next = dent->next;
        if (k_devfnd(dent->name, nullptr))
            continue;
        dent->next = deviceList;
        deviceList = dent;
        if (dent->install)
            dent->install();
    }
}

SWORD k_devrem(const TEXT *name)
{
    k_dent *prev, *d = k_devfnd(name, &prev);

    if (!d)
        return 0;
    prev->next = d->next;
    return d->remove ? d->remove() : 0;
}

void shutdownDevices(void)
{
    k_dent *d;

    for (d = deviceList; d; d = d->next)
        if (d->remove)
            d->remove();
}

/* The shutdown goes through one static exit record: it is linked once
   however often the I/O system is installed. */
void k_ioinst(k_dent **list)
{
    for (; *list; list++)
        k_devadd(*list);
    if (!shutdownLinked) {
        shutdownLinked = 1;
        k_onexit(&deviceShutdown, shutdownDevices);
    }
}
