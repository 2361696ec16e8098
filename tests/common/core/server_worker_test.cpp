// Which thread runs a server frame, and that console commands wait for a
// frame in flight. The loop reaches the server through com_server_ops, so a
// small server of the test's own stands in for the match server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "support/core_init.h"

namespace {

std::atomic<int> main_frames, worker_frames;
std::atomic<bool> frame_finished;
std::atomic<int> last_msec;
std::atomic<bool> worker_on_other_thread;
std::atomic<bool> worker_flag_seen;
std::thread::id main_thread;
bool probe_saw_finished;

bool yes() { return true; }
bool no() { return false; }
void nothing() {}

void main_frame(int msec) {
  last_msec = msec;
  main_frames++;
}

void worker_frame(int msec) {
  last_msec = msec;
  worker_on_other_thread = std::this_thread::get_id() != main_thread;
  worker_flag_seen = Com_InServerWorker() && !Com_ServerWorkerBusy();
  // Cvars are set from the worker too; the replaced strings wait for the
  // main thread.
  Cvar_Set("gvn_worker_value", worker_frames % 2 ? "odd" : "even");
  usleep(150 * 1000);
  worker_frames++;
  frame_finished = true;
}

void Probe_f() { probe_saw_finished = frame_finished.load(); }

class ServerWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    main_thread = std::this_thread::get_id();
    if (!Cmd_Exists("gvn_probe")) Cmd_AddCommand("gvn_probe", Probe_f);
    com_server_ops = {no, no, yes, yes, yes, main_frame, worker_frame, nothing, nullptr};
    main_frames = worker_frames = 0;
    frame_finished = false;
    Cvar_Set("com_server_worker", "1");
    Cvar_Set("com_fast_forward", "0");
    Cvar_Set("online_mode", "0");
  }
  void TearDown() override {
    Com_ServerWorkerShutdown();
    Com_ResetServerOps();
  }
};

TEST_F(ServerWorker, FrameRunsOnTheWorkerAndACommandWaitsForIt) {
  EXPECT_TRUE(Com_ServerStep(true));
  EXPECT_TRUE(Com_ServerWorkerBusy());
  probe_saw_finished = false;
  Cmd_ExecuteString("gvn_probe");
  EXPECT_TRUE(probe_saw_finished) << "the command ran while the frame was in flight";
  EXPECT_FALSE(Com_ServerWorkerBusy());
  EXPECT_EQ(worker_frames, 1);
  EXPECT_EQ(main_frames, 0);
  EXPECT_TRUE(worker_on_other_thread);
  EXPECT_TRUE(worker_flag_seen);
}

TEST_F(ServerWorker, ReplacedValuesWaitForTheMainThread) {
  Cvar_Set("gvn_worker_value", "start");
  ASSERT_TRUE(Com_ServerStep(true));
  Com_ServerWorkerCollect(true);
  EXPECT_GE(Cvar_RetiredCount(), 1u);
  Cvar_ReleaseRetired();
  EXPECT_EQ(Cvar_RetiredCount(), 0u);
}

TEST_F(ServerWorker, FramesStayOnTheMainThreadWhenTheWorkerIsNotWanted) {
  const char *settings[][2] = {{"com_server_worker", "0"}, {"com_fast_forward", "1"}, {"online_mode", "1"}};
  for (auto &setting : settings) {
    SCOPED_TRACE(setting[0]);
    Cvar_Set(setting[0], setting[1]);
    main_frames = 0;
    EXPECT_FALSE(Com_ServerStep(true));
    EXPECT_EQ(main_frames, 1);
    EXPECT_EQ(worker_frames, 0);
    Cvar_Set(setting[0], "0");
  }
}

TEST_F(ServerWorker, FastForwardStepsExactly100Milliseconds) {
  Cvar_Set("com_fast_forward", "1");
  Com_AddServerMilliseconds(7);
  Com_ServerStep(false);
  EXPECT_EQ(last_msec, 100);
  Cvar_Set("com_fast_forward", "0");
  Com_AddServerMilliseconds(37);
  Com_ServerStep(false);
  EXPECT_EQ(last_msec, 37);
  Com_ServerStep(false);
  EXPECT_EQ(last_msec, 0);
}

TEST_F(ServerWorker, JoinOnTheWorkerDoesNotWaitOnItself) {
  // A join from inside the worker frame would deadlock if it waited.
  com_server_ops.FrameWorker = [](int) {
    Com_ServerWorkerJoin();
    worker_frames++;
  };
  ASSERT_TRUE(Com_ServerStep(true));
  Com_ServerWorkerJoin();
  EXPECT_EQ(worker_frames, 1);
}

}  // namespace
