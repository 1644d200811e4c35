/* Two local accounts for the tests of what one user can do to another:
   the user whose files are at stake and another user on the same
   machine. They need no entry in the password file; a process becomes
   one of them only when the tests run as root, and a test that needs
   them is skipped with the reason elsewhere. */
#ifndef ACCOUNTS_H
#define ACCOUNTS_H

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace accounts {

struct Account {
    uid_t uid;
    gid_t gid;
};

/* Ids no installed service uses. */
constexpr Account kUser = {47011, 47011};
constexpr Account kOther = {47012, 47012};

/* Why the accounts cannot be used here; empty when they can. */
inline std::string unavailable()
{
    if (geteuid() != 0)
        return "the tests of two accounts need to run as root, to become each account";
    return "";
}

/* In a child process: becomes the account for good (no supplementary
   groups), or ends the child with code 126. */
inline void become(const Account &a)
{
    if (setgroups(0, nullptr) != 0 || setresgid(a.gid, a.gid, a.gid) != 0 ||
        setresuid(a.uid, a.uid, a.uid) != 0) {
        std::perror("become");
        std::_Exit(126);
    }
}

/* Gives path to the account with the given mode (a file or a directory
   made by the test as root). False when it cannot. */
inline bool give(const std::string &path, const Account &a, mode_t mode)
{
    return chown(path.c_str(), a.uid, a.gid) == 0 && chmod(path.c_str(), mode) == 0;
}

}  // namespace accounts

#endif
