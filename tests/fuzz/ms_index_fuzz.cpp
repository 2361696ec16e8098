// The map index as found on disk (any program may have written it): every
// line the reader takes is one the writer would write the same way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/mapsite/mapsite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= MS_INDEX_MAX) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  for (const char *line = text.c_str(); *line;) {
    mapsite_index_t record;
    if (MS_IndexParseLine(line, &record)) {
      char again[400];
      mapsite_index_t back;
      if (!MS_IndexFormatLine(&record, again, sizeof(again)) || !MS_IndexParseLine(again, &back) ||
          back.id != record.id || back.bytes != record.bytes || memcmp(back.sha256, record.sha256, 32) != 0 ||
          strcmp(back.path, record.path) != 0 || strchr(record.path, '\t'))
        __builtin_trap();
    }
    const char *next = strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  mapsite_index_t found, query{};
  if (size >= 32) memcpy(query.sha256, data, 32);
  MS_IndexLookup(text.c_str(), 0, &query, &found);
  MS_IndexLookup(text.c_str(), size ? data[0] : 1, nullptr, &found);
  return 0;
}
