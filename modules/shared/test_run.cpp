#include <fnmatch.h>

#include <cstdio>

#include "common/api/shared.h"

namespace {
struct registered_test {
  const char *name;
  test_function_t function;
};
registered_test tests[256];
int test_count;
}  // namespace

extern "C" void Test_Register(const char *name, test_function_t function) {
  if (!name || !function || test_count == 256) return;
  tests[test_count++] = {name, function};
}

extern "C" int Test_Run(const char *pattern) {
  if (!pattern || !*pattern) pattern = "*";
  int ran = 0, failed = 0;
  for (int i = 0; i < test_count; i++) {
    if (fnmatch(pattern, tests[i].name, 0) != 0) continue;
    ran++;
    int result = tests[i].function();
    printf("test %s: %s\n", tests[i].name, result == 0 ? "ok" : "FAILED");
    if (result != 0) failed++;
  }
  printf("%d tests, %d failed\n", ran, failed);
  if (ran == 0) fprintf(stderr, "Test_Run: no test matches %s\n", pattern);
  return (ran == 0 || failed) ? 1 : 0;
}
