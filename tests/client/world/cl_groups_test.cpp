// Control groups: the "group" command (assign, add, recall, the camera on a
// quick second recall) and the "CRG1" file beside a save, read back only
// when it is exactly right and replaced without losing the old one.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "common/core/cmd.h"
#include "support/test_support.h"
#include "client/input/keys.h"
#include "client/ui/scr_screen.h"
#include "tests/client/world/world_fixture.h"

namespace {

using gvn_test::WorldTest;

class Groups : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    CL_ControlGroupsReset();
  }
  static void Select(std::initializer_list<uint32_t> numbers) {
    cl.selection_count = 0;
    for (uint32_t n : numbers) cl.selection[cl.selection_count++] = n;
  }
  static std::string Run(const char *line) {
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(line);
    return testing::internal::GetCapturedStderr();
  }
  std::string GroupsPath(const char *save) {
    char path[512];
    FS_SavePath(save, path, sizeof(path));
    return std::string(path) + ".groups";
  }
};

TEST_F(Groups, AssignAddAndRecall) {
  Place(5, 100, 0);
  Place(6, 300, 0);
  Select({5, 6});
  Run("group assign 3");
  ASSERT_EQ(cl.group_counts[3], 2u);
  EXPECT_STREQ(SCR_LocalNotification(), "Control Group 3 Created");
  // What the group already holds is not added twice, and still notified.
  Select({6});
  SCR_ShowLocalNotification(nullptr);
  Run("group add 3");
  EXPECT_EQ(cl.group_counts[3], 2u);
  EXPECT_STREQ(SCR_LocalNotification(), "Control Group 3 Updated");
  Select({});
  Flush();
  Run("group 3");
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.commands, std::vector<std::string>{"select 5 6"});
  EXPECT_TRUE(sent.inputs.empty()) << "a single recall leaves the camera";
  EXPECT_EQ(cl.selection_count, 2u);
}

// The shipped bindings: Ctrl and a digit keep the selection as that group,
// the digit alone selects it again, the wheel zooms.
TEST_F(Groups, TheShippedKeysKeepAndRecallGroupsAndTheWheelZooms) {
  std::string shipped;
  ASSERT_TRUE(gvn_test::ReadFile(std::string(GVN_SOURCE_DIR) + "/share/vidavazo-3/config.cfg", &shipped));
  if (!Cmd_Exists("bind")) Key_Init();  // the program's start registers it
  Cbuf_AddText(shipped.c_str());
  Cbuf_Execute();
  auto press = [](int key, int mods) {
    Key_Event(key, mods, true, 1);
    Key_Event(key, mods, false, 2);
    Cbuf_Execute();
  };
  Place(5, 100, 0);
  Place(6, 300, 0);
  Select({5, 6});
  press('4', KEY_MOD_CTRL);
  ASSERT_EQ(cl.group_counts[4], 2u);
  EXPECT_STREQ(SCR_LocalNotification(), "Control Group 4 Created");
  Select({});
  Flush();
  press('4', 0);
  EXPECT_EQ(Flush().commands, std::vector<std::string>{"select 5 6"});
  float before = cl.playerstate.distance[0];
  press(MWHEELUP, 0);
  gvn_test::Sent zoomed = Flush();
  ASSERT_EQ(zoomed.inputs.size(), 1u);
  EXPECT_EQ(zoomed.inputs[0].kind, INPUT_VIEW);
  EXPECT_LT(zoomed.inputs[0].view.values[3], before > 0 ? before : 1e9f) << "closer";
  press(MWHEELDOWN, 0);
  zoomed = Flush();
  ASSERT_EQ(zoomed.inputs.size(), 1u);
  EXPECT_GT(zoomed.inputs[0].view.values[3], 0.0f);
  Cmd_ExecuteString("unbindall");
}

TEST_F(Groups, AQuickSecondRecallCentresTheCamera) {
  Place(5, 100, 0);
  Place(6, 300, 200);
  Select({5, 6});
  Run("group assign 1");
  cl.time = 1000;
  Run("group 1");
  Flush();
  cl.time = 1400;
  Run("group 1");
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.inputs.size(), 1u);
  EXPECT_EQ(sent.inputs[0].kind, INPUT_CAMERA_TARGET);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.x, 200);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.y, 100);
  // A third within 500 ms of the second centres it again; one later does
  // not.
  cl.time = 1800;
  Run("group 1");
  EXPECT_EQ(Flush().inputs.size(), 1u);
  cl.time = 2400;
  Run("group 1");
  EXPECT_TRUE(Flush().inputs.empty());
}

TEST_F(Groups, ARecallWithNoUnitOnTheMapSendsNoCamera) {
  // Neither has a unit's stats byte, one is hidden (flag 0x80): there is
  // no mean to move to.
  Place(5, 100, 0).stats = 0;
  Place(6, 300, 0).flags = 0x80;
  Select({5, 6});
  Run("group assign 2");
  Run("group 2");
  cl.time += 100;
  Run("group 2");
  gvn_test::Sent sent = Flush();
  EXPECT_TRUE(sent.inputs.empty());
  EXPECT_TRUE(std::isfinite(cl.current_view.origin[0]) && std::isfinite(cl.current_view.origin[1]));
}

TEST_F(Groups, BadGroupNumbersAreRefused) {
  for (const char *line : {"group 12", "group x", "group assign", "group add 10"}) {
    std::string log = Run(line);
    std::string argument = strcmp(line, "group assign") == 0 ? "" : strrchr(line, ' ') + 1;
    EXPECT_NE(log.find("group: " + argument + " is not a group number (0-9)\n"), std::string::npos) << line << log;
  }
  EXPECT_NE(Run("group").find("group [assign|add] <0-9>\n"), std::string::npos);
}

TEST_F(Groups, TheFileRoundTrips) {
  Select({7, 8, 9});
  Run("group assign 0");
  Select({32767});
  Run("group assign 9");
  ASSERT_TRUE(CL_ControlGroupsSave("match"));
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(GroupsPath("match"), &bytes));
  ASSERT_EQ(bytes.size(), GROUPS_FILE_SIZE);
  EXPECT_EQ(bytes.substr(0, 4), "CRG1");
  CL_ControlGroupsReset();
  ASSERT_TRUE(CL_ControlGroupsLoad("match"));
  EXPECT_EQ(cl.group_counts[0], 3u);
  EXPECT_EQ(cl.groups[0][2], 9u);
  EXPECT_EQ(cl.group_counts[9], 1u);
  EXPECT_EQ(cl.groups[9][0], 32767u);
}

TEST_F(Groups, DamagedFilesAreRefusedWhole) {
  Select({7, 8});
  Run("group assign 4");
  ASSERT_TRUE(CL_ControlGroupsSave("good"));
  std::string good;
  ASSERT_TRUE(gvn_test::ReadFile(GroupsPath("good"), &good));
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"2611 bytes", good.substr(0, 2611)},
      {"2613 bytes", good + std::string(1, '\0')},
      {"bad magic", "CRG2" + good.substr(4)},
      {"count 65", good.substr(0, 12 + 4 * 4) + u32(65) + good.substr(12 + 4 * 5)},
      {"number 0", good.substr(0, 52 + 4 * 64 * 4) + u32(0) + good.substr(52 + 4 * 64 * 4 + 4)},
      {"number 32768", good.substr(0, 52 + 4 * 64 * 4) + u32(32768) + good.substr(52 + 4 * 64 * 4 + 4)},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(gvn_test::WriteFile(GroupsPath("bad"), c.bytes));
    Select({1, 2, 3});
    Run("group assign 5");
    EXPECT_FALSE(CL_ControlGroupsLoad("bad")) << c.what;
    for (uint32_t count : cl.group_counts) EXPECT_EQ(count, 0u) << c.what << ": the groups stay empty";
  }
  // The good one still reads, so the cases above fail for what they change.
  EXPECT_TRUE(CL_ControlGroupsLoad("good"));
  EXPECT_EQ(cl.group_counts[4], 2u);
}

TEST_F(Groups, UnsafeSaveNamesAreRefused) {
  for (const char *name : {"", ".", "..", "a/b", "a\\b", "c:d", "x*", "q?", "\"", "<", ">", "|"})
    EXPECT_FALSE(CL_ControlGroupsSave(name)) << name;
  // Too long for the path and its temporary name.
  std::string path = home_.path();
  std::string longest(250 - path.size(), 'n');
  EXPECT_FALSE(CL_ControlGroupsSave(longest.c_str()));
}

TEST_F(Groups, AFailedWriteKeepsTheOldFile) {
  Select({7});
  Run("group assign 0");
  ASSERT_TRUE(CL_ControlGroupsSave("kept"));
  std::string before;
  ASSERT_TRUE(gvn_test::ReadFile(GroupsPath("kept"), &before));
  // A short write (the file-size limit cuts it) must fail, not leave half a
  // file in the old one's place.
  Select({8, 9});
  Run("group assign 0");
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = CL_ControlGroupsSave("kept");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  std::string after;
  ASSERT_TRUE(gvn_test::ReadFile(GroupsPath("kept"), &after));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(gvn_test::Exists(GroupsPath("kept") + ".tmp"));
  // A link planted at the temporary name is not written through.
  std::string target = home_ / "elsewhere";
  ASSERT_EQ(symlink(target.c_str(), (GroupsPath("kept") + ".tmp").c_str()), 0);
  EXPECT_TRUE(CL_ControlGroupsSave("kept"));
  EXPECT_FALSE(gvn_test::Exists(target));
}

}  // namespace
