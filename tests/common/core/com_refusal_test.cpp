// Lines a peer's packets cause: each kind at most once a second, with the
// count of those held back said once the second is over.
#include <gtest/gtest.h>

#include <string>

#include "common/core/com.h"
#include "support/test_support.h"

namespace {

double fake_now = 0;
double fake_clock() { return fake_now; }

class Refusals : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now = 5000;
    Com_SetRefusalClock(fake_clock);
  }
  void TearDown() override { Com_SetRefusalClock(nullptr); }
};

TEST_F(Refusals, EachKindPrintsOnceASecondAndCountsTheRest) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; i++) {
    Com_PrintRefusal("Unknown message %d\n", i);
    Com_PrintRefusal("Peer: bad packet %d\n", i);
    fake_now += 0.5;  // 1000 of each within half a second
  }
  Com_FlushRefusals();  // the second is not over: nothing yet
  std::string burst = testing::internal::GetCapturedStderr();
  EXPECT_EQ(burst, "Unknown message 0\nPeer: bad packet 0\n");

  fake_now += 600;
  testing::internal::CaptureStderr();
  Com_FlushRefusals();
  Com_FlushRefusals();  // said once
  std::string counts = testing::internal::GetCapturedStderr();
  EXPECT_EQ(counts,
            "(999 more \"Unknown message \" lines in the last second not shown)\n"
            "(999 more \"Peer\" lines in the last second not shown)\n");

  // A quiet second later the next line prints at once.
  fake_now += 1000;
  testing::internal::CaptureStderr();
  Com_PrintRefusal("Unknown message %d\n", 7);
  Com_FlushRefusals();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown message 7\n");
}

TEST_F(Refusals, AKindStillFloodingCountsBeforeItsNextLine) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3000; i++) {
    Com_PrintRefusal("Flood: %d\n", i);
    fake_now += 1;  // three seconds of one a millisecond
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gvn_test::CountOf(log, "Flood: "), 3u) << log;
  EXPECT_EQ(gvn_test::CountOf(log, "(999 more \"Flood\" lines in the last second not shown)"), 2u) << log;
}

}  // namespace
