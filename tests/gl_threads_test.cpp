// The GL driver runs on the test's own thread: no thread of it may be alive when LeakSanitizer
// stops the world at exit (see gl_env.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx_harness.h"
#include "harness.h"

namespace tb {
namespace {

// The names of the threads of this process other than the calling one.
std::vector<std::string> OtherThreads() {
    std::vector<std::string> names;
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        names.push_back(test::ReadText(task.path() / "comm"));
    }
    return names;
}

struct GlThreads : test::GraphicsTest {};

TEST_F(GlThreads, NoDriverThreadWhileDrawingOrAfter) {
    const int32_t texture = SolidTexture(8, 8, 0xFF336699);
    ASSERT_GE(texture, 0);
    EXPECT_NE(Argb(1, 1), 0u);  // the frame is drawn and read back
    EXPECT_EQ(OtherThreads(), std::vector<std::string>{});
    g.device.Release();
    EXPECT_EQ(OtherThreads(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tb
