/* The syllable count over libespeak-ng's text-to-phonemes call. */
#include "syllables.h"

#include <clocale>
#include <cstring>
#include <mutex>
#include <vector>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace wvetool {

namespace {

/* The phonemes come as IPA, one separator between two phonemes of a word
   and a blank between words, so a diphthong or a long vowel is one
   phoneme. A phoneme is syllabic when it holds a vowel letter or the
   mark of a syllabic consonant (U+0329 below, U+030D above). */
constexpr char kSeparator = '_';
const char32_t kSyllabic[] = U"aeiouy\u00e6\u00f8\u0153\u0276\u0250\u0251\u0252\u0254\u0259\u0258\u025a\u025b"
                             U"\u025c\u025d\u025e\u0264\u0268\u026a\u026f\u0275\u0289\u028a\u028c\u028f\u1d7b"
                             U"\u027f\u0285\u02ae\u02af\u0329\u030d";

bool syllabic(char32_t c)
{
    for (const char32_t *v = kSyllabic; *v; v++)
        if (*v == c)
            return true;
    return false;
}

/* The syllabic phonemes of the library's answer. A switch to another
   language for a word shows as its code in parentheses, "(en)", which
   is no phoneme. */
unsigned syllabicPhonemes(const std::string &s)
{
    unsigned n = 0;
    bool counted = false, tag = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = (unsigned char)s[i];
        const size_t len = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 1;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len && i + k < s.size(); k++)
            c = c << 6 | ((unsigned char)s[i + k] & 0x3F);
        i += len;
        if (c == (char32_t)kSeparator || c == ' ' || c == '\n') {
            counted = false;
            continue;
        }
        if (c == '(' || c == ')') {
            tag = c == '(';
            continue;
        }
        if (!tag && !counted && syllabic(c)) {
            n++;
            counted = true;
        }
    }
    return n;
}

struct Voice {
    std::string language;   /* a code the voice speaks, in lower case */
    int priority;           /* the library's: the lower, the better it speaks it */
    std::string identifier;
};

std::mutex lock;
bool started = false;
std::string failure;        /* why the library did not start */
std::vector<Voice> voices;
std::string current;        /* the identifier of the voice set last */

/* With the lock held. The library sets LC_CTYPE as it starts (it needs
   nothing of it after: its own tables classify characters); the tool's
   is put back. Its errors come back as codes, not printed, and nothing
   here lets it end the process. */
void start()
{
    if (started)
        return;
    started = true;
    const char *was = setlocale(LC_CTYPE, nullptr);
    const std::string locale = was ? was : "C";
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS st = espeak_ng_Initialize(&context);
    if (context)
        espeak_ng_ClearErrorContext(&context);
    setlocale(LC_CTYPE, locale.c_str());
    if (st != ENS_OK) {
        char text[256] = "";
        espeak_ng_GetStatusCodeMessage(st, text, sizeof text);
        failure = std::string("the speech library could not start: ") + text;
        return;
    }
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (size_t i = 0; list && list[i]; i++) {
        const espeak_VOICE *v = list[i];
        /* A voice of another synthesiser's (its own directory mb/)
           would make the library run that program. */
        if (!v->identifier || !v->languages || std::strncmp(v->identifier, "mb/", 3) == 0)
            continue;
        /* languages: a priority byte and a code, again and again, then 0. */
        for (const char *l = v->languages; *l; l += std::strlen(l + 1) + 2)
            voices.push_back({std::string(l + 1), (unsigned char)l[0], v->identifier});
    }
}

/* The voice that speaks code best, or null. */
const Voice *voiceFor(const std::string &code)
{
    const Voice *best = nullptr;
    for (const Voice &v : voices)
        if (v.language == code && (!best || v.priority < best->priority))
            best = &v;
    return best;
}

/* A code as the library writes them: lower case, '-' between its parts;
   empty when it holds anything else than letters, digits, '-' and '_'. */
std::string normalCode(const std::string &lang)
{
    std::string s;
    for (char c : lang) {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return "";
        s += c;
    }
    return s;
}

}  // namespace

void startSyllableCounter()
{
    std::lock_guard<std::mutex> hold(lock);
    start();
}

SyllableCount countSyllables(const std::string &text, const std::string &lang)
{
    std::lock_guard<std::mutex> hold(lock);
    start();
    SyllableCount c;
    if (!failure.empty()) {
        c.why = failure;
        return c;
    }
    std::string code = normalCode(lang);
    const Voice *v = nullptr;
    while (!code.empty() && !(v = voiceFor(code))) {
        const size_t dash = code.rfind('-');
        code.erase(dash == std::string::npos ? 0 : dash);
    }
    if (!v) {
        c.why = "the speech library has no language \"" + lang + "\"";
        return c;
    }
    if (current != v->identifier) {
        current.clear();
        if (espeak_SetVoiceByName(v->identifier.c_str()) != EE_OK) {
            c.why = "the speech library could not load its language \"" + v->language + "\"";
            return c;
        }
        current = v->identifier;
    }
    const void *at = text.c_str();
    std::string phonemes;
    while (at) {
        const char *p = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, espeakPHONEMES_IPA | kSeparator << 8);
        if (!p)
            break;
        phonemes += p;
        phonemes += ' ';
    }
    c.counted = true;
    c.syllables = syllabicPhonemes(phonemes);
    return c;
}

}  // namespace wvetool
