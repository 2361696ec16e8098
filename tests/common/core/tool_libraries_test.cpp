// The tools that read archives and maps link the engine's lower layer only:
// no media library, no outside module, so they start in milliseconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(ToolLibraries, ArchiveAndMapToolsNeedNoMediaAndNoModule) {
  const char *forbidden[] = {"SDL", "libav", "libsw", "libsodium", "libgame", "librenderer", "libmenu", "libjass"};
  for (const char *tool : {"mpqtool", "mapdump", "mapbench", "netpeer"}) {
    std::string path = gvn_test::BuildPath(tool);
    if (!gvn_test::Exists(path)) GTEST_SKIP() << tool << " is built with the tools";
    std::vector<std::string> libraries = gvn_test::NeededLibraries(path);
    ASSERT_FALSE(libraries.empty()) << tool;
    for (const std::string &library : libraries)
      for (const char *name : forbidden)
        EXPECT_EQ(library.find(name), std::string::npos) << tool << " needs " << library;
  }
}

}  // namespace
