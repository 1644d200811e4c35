/* The handle table: 20 entries, 0 to 4 the standard devices (input,
   output, error, auxiliary, printer). */
#include "dos_files.h"
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// DOS handle numbers index this table directly. Entries past the five listed start zeroed, so
// their used is 0 and dos_handle_take may fill them; an fd of -1 marks a standard device with no
// host descriptor.
static DosHandle table[DOS_HANDLES] = {
    {1, 0, DOS_ACCESS_READ, 1, 0, 0, 0},  {1, 1, DOS_ACCESS_WRITE, 1, 0, 0, 0},
    {1, 2, DOS_ACCESS_WRITE, 1, 0, 0, 0}, {1, -1, DOS_ACCESS_BOTH, 1, 0, 0, 0},
    {1, -1, DOS_ACCESS_BOTH, 1, 0, 0, 0},
};

DosHandle *dos_handle(unsigned h)
{
    if (h >= DOS_HANDLES || !table[h].used)
        return nullptr;
    return &table[h];
}

// Fills the lowest free entry and returns its number. On -1 nothing is stored, and fd and dirfd
// are still open for the caller to deal with.
int dos_handle_take(int fd, int access, int dirfd, const char *leaf, const struct stat *known)
{
    struct stat st;
    size_t len = strlen(leaf);
    if (known)
        st = *known;
    else if (fstat(fd, &st) != 0)
        return -1;
    if (len >= DOS_NAMEMAX)
        return -1;
    for (int h = 0; h < DOS_HANDLES; h++) {
        if (table[h].used)
            continue;
        table[h] = DosHandle{1, fd, access, 0, 0, st.st_dev, st.st_ino};
        table[h].dirfd = dirfd;
        memcpy(table[h].leaf, leaf, len + 1);
        table[h].regular = S_ISREG(st.st_mode);
        table[h].size = st.st_size;
        dos_buf_taken(&table[h]);
        return h;
    }
    return -1;
}

// Frees the entry for reuse but does not close h->fd; the buffer goes first, while the entry is
// still filled in.
void dos_handle_release(DosHandle *h)
{
    dos_buf_gone(h);
    if (h->dirfd >= 0 && !dos_scratch_adopt(h->dirfd))
        close(h->dirfd);
    *h = DosHandle{};
}

int dos_dir_open(const DosName *n)
{
    char dir[DOS_HOSTMAX];
    // leaf is the offset of the last component: for "sub/A.TXT" it is 4, so "sub/" is opened.
    size_t l = n->leaf;
    if (l == 0)
        return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    memcpy(dir, n->host, l);
    dir[l] = '\0';
    return open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int dos_handle_busy(dev_t dev, ino_t ino)
{
    struct stat st;
    for (const DosHandle &e : table) {
        if (!e.used)
            continue;
        // Device and inode identify the file, so another hard link to it also counts as busy.
        if (!e.device && e.dev == dev && e.ino == ino)
            return 1;
        /* a standard handle the host pointed at a file */
        if (e.device && e.fd >= 0 && fstat(e.fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == dev && st.st_ino == ino)
            return 1;
    }
    return 0;
}

int dos_handle_free(void)
{
    for (const DosHandle &e : table)
        if (!e.used)
            return 1;
    return 0;
}
