/* A page opened in headless chromium and acted on as a person would
   (page_probe.py, over the browser's DevTools protocol): the steps, and
   what the page gave back, wrote to its console and asked of the
   network. */
#ifndef PAGE_PROBE_H
#define PAGE_PROBE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "childrun.h"

namespace pageprobe {

/* s as a JSON string (the steps are JSON; s is ASCII or UTF-8). */
inline std::string quoted(const std::string &s)
{
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            o += '\\', o += (char)c;
        else if (c < 0x20) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            o += e;
        } else
            o += (char)c;
    }
    return o + "\"";
}

/* What to do with the page, in order; each eval gives one result. */
class Steps {
public:
    Steps &hook(const std::string &js) { return add("hook", js); }
    Steps &open() { return add("open", "1"); }
    Steps &wait(const std::string &js) { return add("wait", js); }
    Steps &eval(const std::string &js) { return add("eval", js); }
    Steps &click(const std::string &selector) { return add("click", selector); }
    Steps &screenshot(const std::string &path) { return add("screenshot", path); }
    /* The window's size from this step on. */
    Steps &size(int width, int height) { return add("size", std::to_string(width) + "x" + std::to_string(height)); }
    /* The browser started with scripts off: the page's own script never
       runs (evals still do). */
    Steps &noScript() { return add("noscript", "1"); }
    /* The CSS media type from this step on: "print", or "" for the screen. */
    Steps &media(const std::string &type) { return add("media", type); }
    /* The page opened and its script done. */
    Steps &ready() { return open().wait("document.body.dataset.ready === '1'"); }
    std::string json() const { return "[" + text + "]"; }

private:
    Steps &add(const char *what, const std::string &v)
    {
        text += (text.empty() ? "{" : ",{") + quoted(what) + ":" + quoted(v) + "}";
        return *this;
    }
    std::string text;
};

struct Probe {
    int code = -1;
    std::string error;                  /* the driver's reason when code is not 0 */
    std::vector<std::string> results;   /* one per eval */
    std::vector<std::string> console;   /* messages and exceptions */
    std::vector<std::string> requests;  /* URLs other than the page's */
};

inline Probe probe(const std::string &page, const Steps &steps)
{
    ChildRun r = runChild(
        [&] {
            execIn("", "/usr/bin/env",
                   {"python3", KELP_SOURCE_DIR "/tests/support/page_probe.py", "chromium", page});
        },
        steps.json());
    Probe p;
    p.code = r.code;
    p.error = r.err;
    for (size_t at = 0; at < r.out.size();) {
        size_t sp = r.out.find(' ', at), nl = r.out.find('\n', at);
        if (sp == std::string::npos || nl == std::string::npos || sp > nl)
            break;
        const char kind = r.out[at];
        size_t len = std::stoul(r.out.substr(sp + 1, nl - sp - 1));
        std::string text = r.out.substr(nl + 1, len);
        at = nl + 1 + len + 1;
        (kind == 'R' ? p.results : kind == 'C' ? p.console : p.requests).push_back(text);
    }
    return p;
}

inline bool haveBrowser()
{
    return system("command -v chromium >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
}

}  // namespace pageprobe

/* Skips the test, with the reason, without chromium and python3; fails it
   instead where SNDPACK_NEED_SOX asks for every tool test to run. */
#define NEED_BROWSER()                                                                              \
    do {                                                                                            \
        if (!pageprobe::haveBrowser() && getenv("SNDPACK_NEED_SOX"))                                \
            FAIL() << "chromium or python3 is missing, and SNDPACK_NEED_SOX asks for this test to run"; \
        if (!pageprobe::haveBrowser())                                                              \
            GTEST_SKIP() << "chromium or python3 is missing (.ci/setup installs them)";             \
    } while (0)

#endif
