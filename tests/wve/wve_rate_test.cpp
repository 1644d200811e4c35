// The speaking rate's parts in the tool's own process: the syllables the
// speech library counts in words of known counts (English and German,
// digits and abbreviations spoken as each language speaks them), the
// language codes it takes and refuses, its use from many threads; the
// active speech time the rate divides by; the verdict on a set's rates.
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "wve_tool_run.h"

#ifdef WVE_RATE
#include "speech_rate.h"
#include "syllables.h"
#endif

namespace {

#ifdef WVE_RATE
using namespace wvetool;

unsigned counted(const std::string &text, const std::string &lang)
{
    const SyllableCount c = countSyllables(text, lang);
    EXPECT_TRUE(c.counted) << lang << ": " << text << ": " << c.why;
    return c.syllables;
}

TEST(Syllables, KnownCountsInEnglishAndGerman)
{
    struct Case {
        const char *lang, *text;
        unsigned syllables;
    };
    for (const Case &c : {Case{"en", "cat", 1}, Case{"en", "water", 2}, Case{"en", "banana", 3},
                          Case{"en", "elephant", 3}, Case{"en", "university", 5}, Case{"en", "bottle", 2},
                          Case{"en", "rhythm", 2}, Case{"en", "The quick brown fox jumps over the lazy dog.", 11},
                          Case{"en", "Press 21.", 4}, Case{"en", "Dr. Smith", 3},
                          Case{"de", "Hund", 1}, Case{"de", "Wasser", 2}, Case{"de", "Banane", 3},
                          Case{"de", "Eichhörnchen", 3}, Case{"de", "Universität", 5}, Case{"de", "Straße", 2},
                          Case{"de", "21", 4}, Case{"de", "Bitte warten Sie, ich verbinde.", 9},
                          Case{"en", "", 0}, Case{"en", "...", 0}})
        EXPECT_EQ(counted(c.text, c.lang), c.syllables) << c.lang << ": " << c.text;
    // Switching back and forth between languages keeps each its own.
    EXPECT_EQ(counted("21", "en"), 3u);
    EXPECT_EQ(counted("21", "de"), 4u);
    EXPECT_EQ(counted("21", "en"), 3u);
}

TEST(Syllables, LanguageCodes)
{
    // Codes in any case, '_' for '-', a region the library lacks by its language.
    for (const char *lang : {"EN", "en-US", "en_us", "en-GB", "De", "de-AT", "de_CH"})
        EXPECT_EQ(counted("banana", lang), 3u) << lang;
    // No such language, and names that are no language code: a voice of
    // another synthesiser (which the library would run as a program), a
    // variant, a path, the empty code; the library prints nothing.
    fflush(stderr);
    const int saved = dup(2);
    FILE *err = tmpfile();
    ASSERT_TRUE(saved >= 0 && err);
    dup2(fileno(err), 2);
    for (const char *lang : {"xx", "tlh", "mb-en1", "en+f3", "gmw/en", "", "English"}) {
        const SyllableCount c = countSyllables("banana", lang);
        EXPECT_FALSE(c.counted) << lang;
        EXPECT_EQ(c.why, std::string("the speech library has no language \"") + lang + "\"");
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    struct stat st;
    ASSERT_EQ(fstat(fileno(err), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    fclose(err);
    // A refused code leaves the language set before in place for the next.
    EXPECT_EQ(counted("21", "de"), 4u);
}

TEST(Syllables, ManyThreadsAndTheLocaleKept)
{
    const std::string locale = setlocale(LC_CTYPE, nullptr);
    startSyllableCounter();
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), locale);
    std::vector<unsigned> got(16);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&got, t] {
            unsigned sum = 0;
            for (int k = 0; k < 20; k++)
                sum += countSyllables(t % 2 ? "Universität 21" : "university 21", t % 2 ? "de" : "en").syllables;
            got[t] = sum;
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t t = 0; t < got.size(); t++)
        EXPECT_EQ(got[t], t % 2 ? 20u * 9 : 20u * 8) << t;
}

// Active speech: the meter's active share of the time, less the hang-over
// after the last sound as far as the stream holds silence after it.
TEST(SpeechRate, ActiveSpeechSeconds)
{
    struct Case {
        bool active;
        uint64_t samples, trail;
        double activity;
        std::optional<double> seconds;
    };
    for (const Case &c : {Case{true, 24000, 4000, 0.8, 2.4 - 0.2}, Case{true, 24000, 800, 0.8, 2.4 - 0.1},
                          Case{true, 24000, 0, 1.0, 3.0}, Case{true, 8000, 1600, 0.2, std::nullopt},
                          Case{false, 24000, 4000, 0, std::nullopt}, Case{true, 0, 0, 0, std::nullopt}}) {
        wvecore::Levels l;
        l.active = c.active;
        l.samples = c.samples;
        l.trail = c.trail;
        l.activity = c.activity;
        const std::optional<double> s = activeSpeechSeconds(l);
        ASSERT_EQ(s.has_value(), c.seconds.has_value()) << c.samples << " " << c.trail;
        if (s) {
            EXPECT_NEAR(*s, *c.seconds, 1e-12);
        }
    }
}

// The verdict on a set's rates: against the median from five rates of
// prompts of two syllables or more, else against the plausible range.
TEST(SpeechRate, VerdictOnASet)
{
    const std::optional<double> none;
    struct Case {
        const char *what;
        std::vector<RateEntry> set;
        double median;                   // 0: none
        std::vector<size_t> failing;
    };
    const std::vector<Case> cases = {
        {"clean", {{9, 5.0}, {12, 5.5}, {7, 4.5}, {10, 5.2}, {14, 4.8}, {8, 5.1}}, 5.05, {}},
        {"half and double rate",
         {{9, 5.0}, {12, 2.5}, {7, 4.5}, {10, 10.4}, {14, 4.8}, {8, 5.1}}, 4.9, {1, 3}},
        {"just inside and just beyond 40%",
         {{9, 5.0}, {9, 5.0}, {9, 5.0}, {9, 5.0}, {9, 6.99}, {9, 3.01}, {9, 7.01}, {9, 2.99}},
         5.0, {6, 7}},
        {"rates left out make no median", {{9, 5.0}, {9, 5.0}, {9, 5.0}, {9, none}, {9, 1.2}}, 0, {4}},
        {"one syllable: the range, beside a median",
         {{9, 5.0}, {9, 5.0}, {9, 5.0}, {9, 5.0}, {9, 5.0}, {1, 2.0}, {1, 1.4}, {0, none}}, 5.0, {6}},
        {"too few for a median: the range", {{9, 1.4}, {9, 1.6}, {9, 9.9}, {9, 10.1}}, 0, {0, 3}},
    };
    for (const Case &c : cases) {
        const RateVerdict v = judgeRates(c.set);
        EXPECT_EQ(v.median, c.median > 0) << c.what;
        if (c.median > 0) {
            EXPECT_NEAR(v.medianRate, c.median, 1e-12) << c.what;
        }
        ASSERT_EQ(v.problems.size(), c.set.size()) << c.what;
        std::vector<size_t> failing;
        for (size_t i = 0; i < v.problems.size(); i++)
            if (!v.problems[i].empty())
                failing.push_back(i);
        EXPECT_EQ(failing, c.failing) << c.what;
    }
    EXPECT_EQ(judgeRates(cases[1].set).problems[1],
              "2.50 syllables per second, 49.0% below the set's median 4.90, more than 40%");
    EXPECT_EQ(judgeRates(cases[1].set).problems[3],
              "10.40 syllables per second, 112.2% above the set's median 4.90, more than 40%");
    EXPECT_EQ(judgeRates(cases[4].set).problems[6],
              "1.40 syllables per second, outside the plausible 1.5 .. 10.0 (too few syllables for the set's median)");
    EXPECT_EQ(judgeRates(cases[5].set).problems[0],
              "1.40 syllables per second, outside the plausible 1.5 .. 10.0 (fewer than 5 prompts for a median)");
}
#endif

}  // namespace
