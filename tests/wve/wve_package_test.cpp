// The install, the package and the uninstall of the build: what the
// install puts under a prefix the uninstall removes, also after the
// package was made, and the package passes lintian.
#include <algorithm>

#include "wve_tool_run.h"

using namespace wvetest;

namespace {

std::vector<std::string> tree(const std::string &dir)
{
    std::vector<std::string> v;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir))
        v.push_back(e.path().lexically_relative(dir).string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string q(const std::string &s) { return "'" + s + "'"; }

TEST(Package, InstallPackageUninstall)
{
    const bool tools = haveTool("lintian") && haveTool("dpkg-deb");
    if (!tools && toolsRequired())
        FAIL() << "lintian or dpkg-deb is missing, and SNDPACK_NEED_SOX asks for this test to run";
    if (!tools)
        GTEST_SKIP() << "lintian or dpkg-deb is not installed (.ci/setup installs them)";
    TempDir dir;
    const std::string prefix = dir.at("prefix"), build = KELP_BUILD_DIR;
    mkdir(prefix.c_str(), 0755);
    setenv("SNDPACK_INSTALL_RECORD", dir.path.c_str(), 1);   // the build's own record stays as it is
    sndpack::writeBytes(prefix + "/mine", Bytes{'x'});   // a file of the prefix's own stays
    ASSERT_EQ(shell(q(WVE_CMAKE) + " --install " + q(build) + " --prefix " + q(prefix), dir.path), 0);
    const auto installed = tree(prefix);
    for (const char *f : {"bin/wve", "bin/sndpack", "share/man/man1/wve.1.gz", "share/doc/sndpack/copyright"})
        EXPECT_NE(std::find(installed.begin(), installed.end(), f), installed.end()) << f;
    ASSERT_EQ(shell("cd " + q(build) + " && " + q(WVE_CPACK) + " -G DEB -B " + q(dir.at("pkg")), dir.path), 0);
    ASSERT_EQ(shell(q(WVE_CMAKE) + " --build " + q(build) + " --target uninstall", dir.path), 0);
    EXPECT_EQ(tree(prefix), std::vector<std::string>{"mine"});

    std::string deb;
    for (auto &e : std::filesystem::directory_iterator(dir.at("pkg")))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    ASSERT_FALSE(deb.empty());
    Result r = runIo("/bin/sh", {"-c", "lintian --fail-on error " + q(deb) + " 2>&1"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
    r = runIo("/bin/sh", {"-c", "dpkg-deb -c " + q(deb)}, dir.path);
    for (const char *f : {"./usr/share/man/man1/wve.1.gz", "./usr/share/doc/sndpack/copyright",
                          "./usr/share/doc/sndpack/changelog.gz"})
        EXPECT_NE(r.out.find(f), std::string::npos) << f << r.out;
    r = runIo("/bin/sh", {"-c", "dpkg-deb -f " + q(deb) + " Maintainer"}, dir.path);
    EXPECT_NE(r.out.find('@'), std::string::npos) << r.out;
}

// An install to the real prefix and a staged one (DESTDIR) of the same
// prefix keep records of their own: each uninstall removes what its own
// install wrote, where it wrote it, and only the folders that install
// made; folders that were there before stay, empty or not.
TEST(Package, UninstallRemovesWhatItsOwnInstallMade)
{
    TempDir dir;
    const std::string prefix = dir.at("prefix"), stage = dir.at("stage"), build = KELP_BUILD_DIR;
    mkdir(prefix.c_str(), 0755);
    mkdir((prefix + "/bin").c_str(), 0755);     // there before, empty after
    mkdir((prefix + "/share").c_str(), 0755);
    setenv("SNDPACK_INSTALL_RECORD", dir.path.c_str(), 1);
    const std::string install = q(WVE_CMAKE) + " --install " + q(build) + " --prefix " + q(prefix);
    const std::string uninstall = q(WVE_CMAKE) + " --build " + q(build) + " --target uninstall";
    const std::string staged = "DESTDIR=" + q(stage) + " ";
    ASSERT_EQ(shell(install + " >/dev/null", dir.path), 0);
    const auto real = tree(prefix);
    ASSERT_EQ(shell(staged + install + " >/dev/null", dir.path), 0);
    const std::string stagedPrefix = stage + prefix;
    const auto inStage = tree(stagedPrefix);
    EXPECT_EQ(inStage, real);

    struct Step {
        const char *what;
        std::string command;
        std::vector<std::string> prefixLeft;   // what is left under the real prefix
        bool stageLeft;                        // the staging folder is still there
    };
    const Step steps[] = {
        {"the real install's uninstall", uninstall, {"bin", "share"}, true},
        {"the staged install's uninstall", staged + uninstall, {"bin", "share"}, false},
    };
    for (const Step &s : steps) {
        ASSERT_EQ(shell(s.command + " >/dev/null", dir.path), 0) << s.what;
        EXPECT_EQ(tree(prefix), s.prefixLeft) << s.what;
        EXPECT_EQ(std::filesystem::exists(stage), s.stageLeft) << s.what;
        if (s.stageLeft) {
            EXPECT_EQ(tree(stagedPrefix), inStage) << s.what;
        }
    }
}

}  // namespace
