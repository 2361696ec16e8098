// Brings up the command buffer and the console variables once per test
// program, as Com_Init does, for tests that run engine code in process.
#pragma once

namespace gvn_test {
void InitCore();
}
