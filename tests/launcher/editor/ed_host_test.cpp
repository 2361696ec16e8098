// The editor host in process: "-editor" and its map, and modules that are
// missing, damaged, without entry, of another version, refusing to start,
// or registering commands by names they overwrite (the probe modules in
// editorprobe/ of the build folder).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "launcher/editor/editor.h"
#include "launcher/launcher.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace {

struct ArgsCase {
  std::vector<const char *> argv;
  bool editor;
  const char *map;
};

TEST(EditorArgs, TheArgumentAfterEditorIsTheMapUnlessItIsASwitch) {
  const ArgsCase cases[] = {
      {{"veldmark", "-editor"}, true, ""},
      {{"veldmark", "-editor", "Maps\\Demo.w3x"}, true, "Maps\\Demo.w3x"},
      {{"veldmark", "-data", "/d", "-editor", "+set", "x", "1"}, true, ""},
      {{"veldmark", "-editor", "-data", "/d"}, true, ""},
      {{"veldmark", "-play", "Maps\\Demo.w3x"}, false, ""},
      {{"-editor", "-play"}, false, ""},  // the program's own name is no switch
  };
  for (const ArgsCase &c : cases) {
    std::vector<char *> argv;
    for (const char *arg : c.argv) argv.push_back(const_cast<char *>(arg));
    char map[256] = "unchanged";
    EXPECT_EQ(CL_EditorArgs(static_cast<int>(argv.size()), argv.data(), map, sizeof(map)), c.editor);
    EXPECT_STREQ(map, c.map);
  }
}

class EditorHost : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    // The host opens the renderer's window; here on SDL's dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Cvar_Set("com_frame_limit", "50");
  }
  void TearDown() override { Cvar_Set("com_frame_limit", "0"); }
  static std::string Probe(const std::string &kind) { return gvn_test::BuildPath("editorprobe/" + kind + "/"); }
  int Host(const std::string &base, const char *map = nullptr) {
    testing::internal::CaptureStderr();
    int status = CL_EditorFrom(base.c_str(), map);
    err_ = testing::internal::GetCapturedStderr();
    return status;
  }
  std::string err_;
};

TEST_F(EditorHost, AMissingModuleIsNotPartOfThisCopy) {
  gvn_test::TempDir empty;
  EXPECT_EQ(Host(empty.path() + "/"), 1);
  EXPECT_EQ(err_, "editor: libeditor.so is not part of this copy (docs/editor.md)\n");
}

TEST_F(EditorHost, AModuleThatDoesNotLoadSaysWhy) {
  gvn_test::TempDir dir;
  ASSERT_TRUE(gvn_test::WriteFile(dir / "libeditor.so", "not a library"));
  EXPECT_EQ(Host(dir.path() + "/"), 1);
  EXPECT_EQ(err_.rfind("editor: " + dir.path() + "/libeditor.so does not load: ", 0), 0u) << err_;
  EXPECT_EQ(err_.find("not part of this copy"), std::string::npos) << err_;
}

TEST_F(EditorHost, AModuleWithoutTheEntryIsRefused) {
  void *handle = reinterpret_cast<void *>(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CL_EditorLoadFrom(Probe("noentry").c_str(), &handle), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "editor: libeditor.so has no GetEditorAPI\n");
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(Host(Probe("noentry")), 1);
  EXPECT_EQ(err_, "editor: libeditor.so has no GetEditorAPI\n");
}

TEST_F(EditorHost, AModuleOfAnotherVersionIsRefusedBeforeItsEntriesAreCalled) {
  EXPECT_EQ(Host(Probe("v4"), "Maps\\Demo.w3x"), 1);
  EXPECT_EQ(err_.rfind("editor: Maps\\Demo.w3x\n", 0), 0u) << err_;
  EXPECT_NE(err_.find("editor: the module speaks version 4, this program 5\n"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("probe: init"), std::string::npos) << err_;
  EXPECT_FALSE(Cmd_Exists("probe_ran")) << "what it registered goes with it";
}

TEST_F(EditorHost, ATableWithoutAnEntryIsRefused) {
  EXPECT_EQ(Host(Probe("noframe")), 1);
  EXPECT_NE(err_.find("editor: the module's table has no Frame\n"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("probe: init"), std::string::npos) << err_;
}

TEST_F(EditorHost, AModuleThatDoesNotStartEndsTheRunWithStatus1) {
  EXPECT_EQ(Host(Probe("initfails")), 1);
  EXPECT_NE(err_.find("probe: init no map\neditor: the module did not start\n"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("probe: shutdown"), std::string::npos) << err_;
}

// The probe registers "probe_ran" from a buffer it then overwrites with
// "probe_gone", and asks for "screenshot", which the host owns already.
TEST_F(EditorHost, CommandNamesAreCopiedAndGoWithTheModule) {
  EXPECT_EQ(Host(Probe("names")), 0);
  EXPECT_NE(err_.find("Cmd_AddCommand: screenshot already defined\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("probe: ran with 2 arguments\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("probe: shutdown\n"), std::string::npos) << err_;
  EXPECT_FALSE(Cmd_Exists("probe_ran"));
  EXPECT_FALSE(Cmd_Exists("probe_gone"));
  EXPECT_TRUE(Cmd_Exists("screenshot")) << "the host's command stays when the module is unloaded";
  // Looking a name up walks every command's name: none points into the
  // unloaded library.
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("probe_ran");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("probe:"), std::string::npos);
}

TEST_F(EditorHost, TheStandInIsPresentBesideTheProgram) {
  EXPECT_TRUE(CL_EditorPresent());  // this test program is in the build folder too
  void *handle = nullptr;
  GetEditorAPI_t entry = CL_EditorLoadFrom(gvn_test::BuildPath("").c_str(), &handle);
  ASSERT_NE(entry, nullptr);
  editor_api_t api{};
  entry(&api, CL_EditorImports());
  EXPECT_EQ(api.Version, EDITOR_API_VERSION);
  SDL_UnloadObject(handle);
  EXPECT_FALSE(CL_EditorLoadFrom(nullptr, &handle)) << "without a base path nothing is tried";
}

}  // namespace
