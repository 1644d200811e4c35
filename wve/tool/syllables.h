/* The syllables of a prompt's words in its language, counted from the
   phonemes libespeak-ng makes of them: its dictionaries and rules speak
   digits, dates and abbreviations as the language does ("21" is three
   syllables in English, four in German), and each syllable has one vowel
   or syllabic consonant among the phonemes. The library keeps one state
   for the whole process: every call here takes one lock, so the batches'
   threads may call it. */
#ifndef WVE_SYLLABLES_H
#define WVE_SYLLABLES_H

#include <string>

namespace wvetool {

struct SyllableCount {
    bool counted = false;
    unsigned syllables = 0;
    std::string why;   /* not counted: why, in words a note can give after a colon */
};

/* The syllables of text (UTF-8) in the language lang, a code such as
   "en", "en-US" or "de" (ASCII case and '_' for '-' taken alike; a code
   the library lacks whole counts by its language, "de-AT" as "de"). Not
   counted when the library has no such language or cannot start. */
SyllableCount countSyllables(const std::string &text, const std::string &lang);

/* Starts the library now, as countSyllables does at its first call. Its
   start sets the process's character type locale, which this puts back;
   a command calls it before its threads start, so that no other thread
   runs meanwhile. */
void startSyllableCounter();

}  // namespace wvetool

#endif
