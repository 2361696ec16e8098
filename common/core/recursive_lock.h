// A mutex that its holder may take again; guards the cvar store, the file
// system tables, each open archive and the MPQ crypt table.
#pragma once

#include <pthread.h>
#include <cstdint>

struct recursive_lock_t {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_t owner{};      // valid while depth > 0
  uint32_t depth = 0;
};

void RecursiveLock_Lock(recursive_lock_t *lock);
void RecursiveLock_Unlock(recursive_lock_t *lock);

class RecursiveLockGuard {
 public:
  explicit RecursiveLockGuard(recursive_lock_t &lock) : lock_(lock) { RecursiveLock_Lock(&lock_); }
  ~RecursiveLockGuard() { RecursiveLock_Unlock(&lock_); }
  RecursiveLockGuard(const RecursiveLockGuard &) = delete;
  RecursiveLockGuard &operator=(const RecursiveLockGuard &) = delete;

 private:
  recursive_lock_t &lock_;
};
