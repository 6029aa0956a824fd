// The page in a real browser against the desktop runner: each example game plays a number of
// steps in headless chromium (tests/web/page_run.js) and headless on the desktop, with the same
// seed; every frame the page's WebGL device drew is the desktop's frame, pixel for pixel, and
// the game prints the same. The page is built by hand (scripts/web.sh); without it or without
// chromium these tests skip and say how to get them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "image/pictures.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

fs::path PageDir() {
    const char* dir = std::getenv("TAMBERLO_WEB_BUILD");
    const fs::path build =
        dir && *dir ? fs::path(dir) : fs::path(TAMBERLO_SOURCE_DIR) / "build-web";
    return build / "page";
}

std::string Chromium() {
    const char* c = std::getenv("CHROMIUM");
    if (c && *c) return c;
    return fs::exists("/usr/bin/chromium") ? "/usr/bin/chromium" : "";
}

#define SKIP_WITHOUT_PAGE()                                                                    \
    do {                                                                                       \
        if (!fs::exists("/usr/bin/node")) GTEST_SKIP() << "no node to drive the browser";      \
        if (!fs::exists(PageDir() / "tamberlo_page.js"))                                       \
            GTEST_SKIP() << "no page in " << PageDir() << ": bash scripts/web_setup.sh, then " \
                         << "bash scripts/web.sh";                                             \
        if (Chromium().empty())                                                                \
            GTEST_SKIP() << "no chromium (apt-get install chromium, or set CHROMIUM)";         \
    } while (0)

std::vector<std::string> PngsIn(const fs::path& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png" && e.path().filename().string().rfind("frame_", 0) == 0)
            files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

Picture Load(const fs::path& file) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadPictureFile(file.string(), bytes)) << file;
    return DecodePicture(bytes.data(), bytes.size());
}

TEST(WebPage, ExampleGamesDrawTheDesktopsFrames) {
    SKIP_WITHOUT_PAGE();
    // 2D drawing is exact. In 3D the two software rasterisers (llvmpipe on the desktop,
    // chromium's SwiftShader) round texture filtering by one or two levels, and pick other
    // texels where a texture is minified far away and other pixels along a few triangle edges:
    // measured on room3d, up to 0.6% of the pixels differ by more than two levels.
    struct Case {
        const char* name;
        int channel_tolerance;
        double beyond_fraction;  // of the pixels, that may differ by more
    };
    for (const Case& c : {Case{"hello", 0, 0.0}, Case{"room3d", 2, 0.01}}) {
        const std::string name = c.name;
        const fs::path game = PageDir() / "games" / (name + ".game");
        ASSERT_TRUE(fs::exists(game)) << "scripts/web.sh puts the example games in the page";
        test::ScratchDir dir;
        const std::vector<std::string> run = {"--seed", "11", "--steps", "20"};

        std::vector<std::string> native_args = {"--headless"};
        native_args.insert(native_args.end(), run.begin(), run.end());
        for (std::string a :
             std::vector<std::string>{"--frames", (dir.path / "native").string(), game.string()})
            native_args.push_back(a);
        const test::ProcessResult native = test::RunTamberlo(native_args);
        ASSERT_EQ(native.exit_code, 0) << native.err;

        std::vector<std::string> page_args = {
            "--experimental-websocket",
            (fs::path(TAMBERLO_SOURCE_DIR) / "tests/web/page_run.js").string(), PageDir().string(),
            "games/" + name + ".game", (dir.path / "page").string()};
        page_args.insert(page_args.end(), run.begin(), run.end());
        page_args.push_back("--frames");
        page_args.push_back("/frames");
        setenv("CHROMIUM", Chromium().c_str(), 1);
        const test::ProcessResult page = test::RunProgram("/usr/bin/node", page_args);
        ASSERT_EQ(page.exit_code, 0) << page.err;

        const std::vector<std::string> frames = PngsIn(dir.path / "native");
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(PngsIn(dir.path / "page"), frames);
        for (const std::string& f : frames) {
            if (!fs::exists(dir.path / "page" / f)) continue;
            const Picture want = Load(dir.path / "native" / f), got = Load(dir.path / "page" / f);
            ASSERT_EQ(got.image.width, want.image.width) << f;
            ASSERT_EQ(got.image.height, want.image.height) << f;
            size_t beyond = 0;
            for (size_t i = 0; i < want.image.pixels.size(); ++i) {
                const uint32_t p = got.image.pixels[i], q = want.image.pixels[i];
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most,
                                    std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
                beyond += most > c.channel_tolerance;
            }
            EXPECT_LE(double(beyond), c.beyond_fraction * double(want.image.pixels.size()))
                << f << ": " << beyond << " pixels differ by more than " << c.channel_tolerance;
        }
        // What the game printed.
        std::vector<uint8_t> out;
        ASSERT_TRUE(ReadPictureFile((dir.path / "page" / "stdout.txt").string(), out));
        EXPECT_EQ(std::string(out.begin(), out.end()), native.out);
    }
}

}  // namespace
}  // namespace tb
