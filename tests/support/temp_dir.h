/* A fresh directory of its own in the system's temporary directory for
   one test, removed with everything in it (read-only entries too) when
   the object goes. */
#ifndef TEMP_DIR_H
#define TEMP_DIR_H

#include <string>

class TempDir {
public:
    enum {
        kEnter = 1,      /* the working directory while it lasts */
        kLowerCase = 2,  /* the name's six characters in lower case and digits only */
    };

    /* Named prefix plus six characters; short prefixes keep the whole
       name a valid 8.3 name of the host. */
    explicit TempDir(const std::string &prefix = "sndpack", unsigned flags = 0);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string path;   /* its host path, links resolved; empty when it could not be made */

    std::string at(const std::string &name) const { return path + "/" + name; }
    /* The directory as the host shows it on C:: C:\TMP\SNDPACKAB12CD\ */
    std::string dos() const;

    /* Host-side access to its entries, by host names relative to it. */
    void put(const std::string &name, const std::string &content = "") const;
    std::string get(const std::string &name) const;   /* "<missing>" when there is none */
    bool exists(const std::string &name) const;       /* the entry itself, links not followed */
    void mkdir(const std::string &name) const;
    void readOnly(const std::string &name, bool on) const;

private:
    std::string back_;  /* the working directory to return to, with kEnter */
};

#endif
