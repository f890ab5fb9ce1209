// The live page made of the replay page: its socket named where the recording would go, and
// connections allowed to its own server only; any other template is refused.
#include "sim/live/live_page.h"

#include <gtest/gtest.h>

namespace live {
namespace {

TEST(LivePage, NamesTheSocketAndAllowsOnlyItsOwnServer) {
    const std::string viewer =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "connect-src 'none'\"><!--KESTREX-RECORDING--><script>/*bundle*/</script>";
    std::string page, error;
    ASSERT_TRUE(MakeLivePage(viewer, &page, &error)) << error;
    EXPECT_EQ(page,
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
              "connect-src 'self'\"><script id=\"kestrex-live\" type=\"application/json\">"
              "{\"socket\":\"/live\"}</script><script>/*bundle*/</script>");

    for (const std::string& other :
         {std::string("<!--KESTREX-RECORDING-->"), std::string("connect-src 'none'"),
          viewer + "<!--KESTREX-RECORDING-->"}) {
        EXPECT_FALSE(MakeLivePage(other, &page, &error)) << other;
        EXPECT_NE(error.find("not the replay page"), std::string::npos);
    }
}

}  // namespace
}  // namespace live
