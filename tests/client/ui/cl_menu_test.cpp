// The services the menu module gets: files written whole or not at all,
// its commands kept once by name, server commands it may not send.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/core/cmd.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"

namespace {

class MenuServices : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    imports_ = CL_MenuImports();
    SZ_Clear(CL_Message());
  }
  const menu_import_t *imports_ = nullptr;
  gvn_test::TempDir dir_;
};

TEST_F(MenuServices, WriteFileReplacesTheFileWhole) {
  std::string path = dir_ / "options.txt";
  gvn_test::WriteFile(path, "old contents that are longer");
  EXPECT_EQ(imports_->WriteFile(path.c_str(), "new", 3), 0);
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(path, &bytes));
  EXPECT_EQ(bytes, "new");
  struct stat st;
  EXPECT_NE(stat((path + ".gvn-tmp").c_str(), &st), 0) << "no temporary file is left";
}

TEST_F(MenuServices, WriteFileReportsAFailureAsOne) {
  EXPECT_EQ(imports_->WriteFile((dir_ / "x").c_str(), nullptr, 4), 1) << "nothing to write";
  EXPECT_EQ(imports_->WriteFile((dir_ / "x").c_str(), "abc", 0), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(imports_->WriteFile(nullptr, "abc", 3), -1);
  std::string missing = dir_ / "no-such-folder/options.txt";
  EXPECT_EQ(imports_->WriteFile(missing.c_str(), "abc", 3), -1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_UI_WriteFile: cannot write " + missing + "\n"), std::string::npos) << log;
}

int first_calls, second_calls;
void first() { first_calls++; }
void second() { second_calls++; }

TEST_F(MenuServices, AMenuCommandRegisteredTwiceKeepsTheLaterFunction) {
  imports_->AddMenuCommand("menu_test_twice", first);
  testing::internal::CaptureStderr();
  imports_->AddMenuCommand("menu_test_twice", second);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "one console command";
  EXPECT_TRUE(Cmd_Exists("menu_test_twice"));
  cls.state = CLS_DISCONNECTED;
  Cmd_ExecuteString("menu_test_twice");
  EXPECT_EQ(first_calls, 0);
  EXPECT_EQ(second_calls, 1);
}

TEST_F(MenuServices, ServerCommandsMayNotBeButtonCommands) {
  for (const char *text : {"+attack", "-attack", ""}) imports_->ServerCommand(text);
  imports_->ServerCommand(nullptr);
  EXPECT_TRUE(gvn_test::UserCommands(CL_Message()->data, CL_Message()->cursize).empty());
  imports_->ServerCommand("lobby_ready");
  EXPECT_EQ(gvn_test::UserCommands(CL_Message()->data, CL_Message()->cursize),
            std::vector<std::string>{"lobby_ready"});
  SZ_Clear(CL_Message());
}

}  // namespace
