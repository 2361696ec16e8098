// The program's built-in self-tests, run by the "test" command: quick checks
// that the core behaves on the machine it runs on.
#include <cmath>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/api/shared.h"

static int test_tokenizer() {
  Cmd_TokenizeString("set \"a \\\"b\\\\\" c // gone");
  if (Cmd_Argc() != 3) return 1;
  return strcmp(Cmd_Argv(1), "a \"b\\") != 0 || strcmp(Cmd_Argv(2), "c") != 0;
}

static int test_line_scanner() {
  const char text[] = "echo \"a;b\\\";c\";next";
  uint32_t separator = 0;
  uint32_t length = Cbuf_ScanLine(text, sizeof(text) - 1, &separator);
  return !(length == strlen("echo \"a;b\\\";c\"") && separator == 1);
}

static int test_numbers() {
  if (Com_FloatToInt(1e20) != INT32_MAX || Com_FloatToInt(-1e20) != INT32_MIN) return 1;
  if (Com_FloatToInt(NAN) != 0 || Com_FloatToInt(-2.9) != -2) return 1;
  return Com_ParseFloat("1.5") != 1.5f;
}

static int test_cvar_readings() {
  cvar_t *var = Cvar_Set("selftest_value", "1e20");
  if (!var || var->integer != INT32_MAX) return 1;
  var = Cvar_Set("selftest_value", "-3.75");
  return !(var && var->integer == -3 && var->value == -3.75f);
}

void Com_RegisterSelfTests() {
  Test_Register("cmd.tokenizer", test_tokenizer);
  Test_Register("cmd.line_scanner", test_line_scanner);
  Test_Register("com.numbers", test_numbers);
  Test_Register("cvar.readings", test_cvar_readings);
}
