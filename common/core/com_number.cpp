// Numbers as the engine reads and writes them: always in the C locale, and
// float-to-integer conversions defined for every input (NaN gives 0, values
// out of range clamp).
#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/core/com.h"

static locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

float Com_ParseFloat(const char *text) {
  if (!text) return 0.0f;
  return strtof_l(text, nullptr, c_locale());
}

int32_t Com_FloatToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int Com_FormatC(char *buffer, size_t size, const char *format, ...) {
  locale_t previous = uselocale(c_locale());
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, size, format, args);
  va_end(args);
  uselocale(previous);
  return length;
}
