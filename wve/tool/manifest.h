/* A prompt set's script: the manifest that names each prompt's file and
   its words, read from a TSV or CSV file, and the files of a folder
   matched to its rows. */
#ifndef WVE_MANIFEST_H
#define WVE_MANIFEST_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "prompt_limits.h"

namespace wvetool {

/* One row of a manifest. */
struct ManifestRow {
    size_t line = 0;           /* the line it starts on */
    std::string file;          /* the prompt's name as the row gives it */
    std::string text;          /* its words */
    std::string lang;          /* a language code: the row's, else --lang's, else "en" */
    std::string kind;          /* "speech", "music" or "tone" */
    PromptKind kindId = kSpeech;
    std::optional<unsigned> syllables;
    Limits limits;             /* the limits its own columns give (set: those given) */

    /* The name files are matched by: the file column without the
       extension of a sound file, in ASCII lower case. */
    std::string key() const;
    /* The name of the .WVE file convert makes of it. */
    std::string wveName() const;
};

struct Manifest {
    std::string path;
    std::vector<std::shared_ptr<const ManifestRow>> rows;   /* in the file's order */
};

/* Reads the manifest at path, rows without a lang taking lang. False
   with err ("PATH: line N: why", or "PATH: why") when it cannot be read
   or a line of it is wrong. */
bool readManifest(const std::string &path, const std::string &lang, Manifest &m, std::string &err);

/* A language code as a row or --lang gives it: letters, digits, '-' and
   '_', at most 35 characters, beginning with a letter. */
bool languageCode(const std::string &s);

/* What a command does with one file or row of a run under a manifest. */
struct PlannedFile {
    std::string path;        /* the file to measure; a missing row: the row's file column */
    std::shared_ptr<const ManifestRow> row;   /* null for an extra file */
    bool measure = true;     /* false: a row of its own, not measured (missing, extra, a duplicate row) */
    bool missing = false;    /* a row no file answers to */
    bool extra = false;      /* a file no row names */
    std::vector<std::string> problems;   /* the run's own (duplicate) */
    Limits limits;           /* the file's: its kind's, its row's over them */
};

/* The files a run under m looks among: the sound files of each directory
   of names (beneath it too with recurse), each other name itself; with
   no names, the sound files of the manifest's folder. */
std::vector<std::string> manifestCandidates(const Manifest &m, const std::vector<std::string> &names,
                                            bool recurse);

/* The files among candidates that answer to each row of m (by its key,
   a file's name without a sound file's extension in ASCII lower case),
   in the candidates' order. */
std::vector<std::vector<std::string>> rowFiles(const Manifest &m, const std::vector<std::string> &candidates);

/* The run: for each row in order the files that answer to it (its key,
   ASCII case ignored), each with the row's limits over its kind's, or
   the row itself when none does (missing); two rows of one key, or two
   files of one row, are each a problem (duplicate) of the later rows and
   of every such file; then the candidates no row names (extra). */
std::vector<PlannedFile> planManifest(const Manifest &m, const std::vector<std::string> &candidates,
                                      const KindLimits &kinds);

/* The run of files without a manifest: each measured with lim. */
std::vector<PlannedFile> plainPlan(const std::vector<std::string> &files, const Limits &lim);

/* The row's part of a file's JSON object: ,"text":...,"kind":...,"lang":... */
std::string rowJson(const ManifestRow &r);

/* The options a command adds for a manifest: --manifest FILE, (judged: for check and report) --lang CODE and --strict. */
void addManifestOptions(std::vector<OptSpec> &specs, bool judged);

/* The manifest of a command line's --manifest, read; kGoOn with m filled
   (m.path empty: none given), or the exit code, the error printed (a
   --lang or --strict without a manifest is a usage error; a manifest
   that cannot be read or is wrong, too). */
int manifestFromArgs(const char *cmd, const Args &a, Manifest &m);

}  // namespace wvetool

#endif
