#include "common/core/recursive_lock.h"

#include <atomic>

// The owner and the depth are read outside the mutex by other threads, so
// they are kept with atomic accesses; only the holder ever writes them.
static pthread_t load_owner(recursive_lock_t *lock) {
  return __atomic_load_n(&lock->owner, __ATOMIC_ACQUIRE);
}

void RecursiveLock_Lock(recursive_lock_t *lock) {
  pthread_t self = pthread_self();
  if (__atomic_load_n(&lock->depth, __ATOMIC_ACQUIRE) > 0 && pthread_equal(load_owner(lock), self)) {
    __atomic_store_n(&lock->depth, lock->depth + 1, __ATOMIC_RELAXED);
    return;
  }
  pthread_mutex_lock(&lock->mutex);
  __atomic_store_n(&lock->owner, self, __ATOMIC_RELEASE);
  __atomic_store_n(&lock->depth, 1u, __ATOMIC_RELEASE);
}

void RecursiveLock_Unlock(recursive_lock_t *lock) {
  if (lock->depth > 1) {
    __atomic_store_n(&lock->depth, lock->depth - 1, __ATOMIC_RELAXED);
    return;
  }
  __atomic_store_n(&lock->depth, 0u, __ATOMIC_RELEASE);
  __atomic_store_n(&lock->owner, pthread_t{}, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&lock->mutex);
}
