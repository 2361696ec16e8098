// The recursive lock: its holder takes it again while other threads wait for
// it, and only one thread is ever inside. Run under ThreadSanitizer too, which
// also sees the holder's depth change while others read it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/core/recursive_lock.h"

namespace {

TEST(RecursiveLock, ReentryWhileOtherThreadsWait) {
  recursive_lock_t lock;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int counter = 0;  // guarded by the lock alone
  auto body = [&](int depth) {
    for (int i = 0; i < 5000; i++) {
      for (int d = 0; d < depth; d++) RecursiveLock_Lock(&lock);
      if (inside.fetch_add(1) != 0) overlaps++;
      counter++;
      inside.fetch_sub(1);
      for (int d = 0; d < depth; d++) RecursiveLock_Unlock(&lock);
    }
  };
  std::thread deep(body, 3), shallow(body, 1), middle(body, 2);
  deep.join();
  shallow.join();
  middle.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, 15000);
  EXPECT_EQ(lock.depth, 0u);
}

}  // namespace
