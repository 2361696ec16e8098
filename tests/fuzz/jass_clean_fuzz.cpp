// Script text from map archives: comment and byte-order-mark removal in
// place, which must never read or write past the text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  size_t before = strlen(text.data());
  jass_cleansource(text.data());
  if (strlen(text.data()) > before) __builtin_trap();
  std::vector<char> again(text.begin(), text.end());
  removeDoubleBackslashes(again.data());
  return 0;
}
