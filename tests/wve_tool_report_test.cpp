// wve report: the page opened in headless chromium.
#include "page_probe.h"
#include "wve_tool_run.h"

#ifdef WVE_PAGE
#include "alaw.h"
#include "report_page.h"
#endif

using namespace wvetest;
using pageprobe::Steps;

namespace {

#ifdef WVE_PAGE
// Builds a report page from two hand-made rows sharing one 8000-sample sine, writes it to a
// temporary directory and drives it in a browser: it reads the table's text, clicks the first
// row's play button and asks for the decoded length. The one expectation is that the probe ends
// with code 0; results, console lines and requests are just printed.
TEST(PageDebug, Opens)
{
    NEED_BROWSER();
    TempDir dir;
    std::vector<wvetool::PageRow> rows(2);
    std::vector<int16_t> s;
    for (int i = 0; i < 8000; i++) s.push_back((int16_t)(20000 * sin(i * 0.1)));
    for (int k = 0; k < 2; k++) {
        auto &r = rows[k];
        r.file = k ? "b</script>&.WVE" : "a.WVE";
        r.check = "{\"file\":\"x\",\"seconds\":1.0,\"peak_db\":-4.3,\"pass\":true,\"problems\":[]}";
        r.pass = k == 0;
        r.samples = s.size();
        r.envelope = wvetool::envelopeOf(s.data(), s.size());
        r.lead = 0.1; r.trail = 0.2; r.hasLevel = true; r.level = -6;
        // With v within -20000..20000, v / 16 stays within -1250..1250, so the index runs from 798
        // to 3298, inside the table's 4097 entries.
        for (auto v : s) r.alaw += (char)wvecore::alawTable[(uint32_t)(2048 + v / 16)];
    }
    std::string page = wvetool::reportPage(rows);
    {
        // The block closes the stream, so the whole page is on disk before the browser opens it.
        std::ofstream f(dir.at("p.html"), std::ios::binary);
        f << page;
    }
    auto p = pageprobe::probe(dir.at("p.html"), Steps().ready().eval("document.querySelector('tbody').innerText")
        .click("tr[data-row='0'] button.play").eval("String(window.wveDecoded[0].length)")
        .screenshot(std::string(KELP_BUILD_DIR) + "/debug.png"));
    EXPECT_EQ(p.code, 0) << p.error;
    for (auto &r : p.results) std::cout << "R: " << r << "\n";
    for (auto &r : p.console) std::cout << "C: " << r << "\n";
    for (auto &r : p.requests) std::cout << "N: " << r << "\n";
}
#endif

}  // namespace
