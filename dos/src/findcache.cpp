/* The listings of the directories searched, one slot each, kept while
   the directory's modification and change times stay those it was read
   with. A slot given to another directory gets a new stamp, so that a
   search still naming it ends; a listing read again gets a new
   generation, so that a search goes on behind the entry it last
   showed. Why these are kept on other terms than the name lookup's
   listings: match.cpp. */
#include "dos_find.h"
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unordered_map>

static DosSlot slots[DOS_SLOTS];
static uint16_t stamps;
static unsigned long ticks;

/* Read the directory into the slot's listing: 0, or the host error when
   it cannot be read. */
static int list(DosSlot &s, int root)
{
    std::vector<std::string> all;
    std::unordered_map<std::string, size_t> winner;  /* folded name -> index */
    DIR *d = opendir(s.path.empty() ? "." : s.path.c_str());
    struct dirent *e;
    if (d == nullptr)
        return dos_direrrno(errno);
    while ((e = readdir(d)) != nullptr) {
        char f[DOS_FIELDS];
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 ||
            !dos_fields(e->d_name, f))
            continue;
        std::string key(f, DOS_FIELDS), name(e->d_name);
        auto w = winner.find(key);
        if (w == winner.end()) {
            winner.emplace(key, all.size());
        } else {
            const std::string &old = all[w->second];
            char shown[DOS_SHOWN];
            dos_fields_shown(f, shown);
            if (old != shown && (name == shown || name < old))
                w->second = all.size();
        }
        all.push_back(name);
    }
    closedir(d);
    s.names.clear();
    if (!root) {
        s.names.push_back(".");
        s.names.push_back("..");
    }
    for (size_t i = 0; i < all.size(); i++) {
        char f[DOS_FIELDS];
        dos_fields(all[i].c_str(), f);
        if (winner[std::string(f, DOS_FIELDS)] == i)
            s.names.push_back(all[i]);
    }
    s.gen++;
    return 0;
}

int dos_slot_for(const char *dir, DosSlot **out)
{
    struct stat st;
    const char *where = dir[0] ? dir : ".";
    if (stat(where, &st) != 0 || !S_ISDIR(st.st_mode))
        return -DOS_E_NOPATH;
    int pick = -1;
    for (int i = 0; i < DOS_SLOTS && pick < 0; i++)
        if (slots[i].used && slots[i].dev == st.st_dev && slots[i].ino == st.st_ino)
            pick = i;
    int fresh = pick < 0;
    if (fresh) {
        pick = 0;
        for (int i = 1; i < DOS_SLOTS; i++)
            if (slots[i].used < slots[pick].used)
                pick = i;
    }
    std::string path;
    /* while D: exists the working directory stays where it is */
    if (dir[0] != '/' && !dos_drive_d()) {
        const char *cwd = dos_workdir();
        if (cwd == nullptr)
            return -DOS_E_NOPATH;
        path = cwd;
        path += '/';
    }
    path += dir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    DosSlot &s = slots[pick];
    s.path = path;              /* the way there may have changed */
    if (fresh) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.stamp = ++stamps;
    }
    if (fresh || !dos_sametime(s.mtime, st.st_mtim) || !dos_sametime(s.ctime, st.st_ctim)) {
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        int e = list(s, dos_drive_isroot(&st));
        if (e) {
            s.used = 0;
            return -e;
        }
    }
    s.used = ++ticks;
    *out = &s;
    return pick;
}

DosSlot *dos_slot(unsigned idx, unsigned stamp)
{
    if (idx >= DOS_SLOTS || !slots[idx].used || slots[idx].stamp != stamp)
        return nullptr;
    slots[idx].used = ++ticks;
    return &slots[idx];
}
