// The evaluator a host's environment names is the one the runtime runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern int jass_eval_mode;             // the runtime's own switch (jdo_prep.h)
extern void jass_choose_evaluator();  // what jass_sethost reads it with

namespace {

TEST(JassEvaluatorChoice, TheEnvironmentNamesTheEvaluatorThatRuns) {
  struct Case {
    const char *value;  // nullptr: unset
    int before, mode;
  } cases[] = {
      {"tree", 0, 2}, {"prepared", 0, 1}, {"flat", 2, 0},
      {"fast", 2, 0},   // none of them: the default, said once
      {nullptr, 1, 1},  // unset: as it was
      {"", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("GVN_JASS_EVALUATOR", c.value, 1);
    else
      unsetenv("GVN_JASS_EVALUATOR");
    jass_eval_mode = c.before;
    testing::internal::CaptureStderr();
    jass_choose_evaluator();
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(jass_eval_mode, c.mode);
    EXPECT_EQ(told.empty(), !c.value || strcmp(c.value, "fast") != 0) << told;
  }
  unsetenv("GVN_JASS_EVALUATOR");
  jass_eval_mode = 0;
}

}  // namespace
