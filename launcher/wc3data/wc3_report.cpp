// The start-up report of the game executable's version resource.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/wc3data/wc3data.h"

static uint16_t read_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
static uint32_t read_u32(const uint8_t *p) { return read_u16(p) | static_cast<uint32_t>(read_u16(p + 2)) << 16; }

static void split_version(const uint8_t *p, uint16_t out[4]) {
  uint32_t high = read_u32(p), low = read_u32(p + 4);
  out[0] = static_cast<uint16_t>(high >> 16);
  out[1] = static_cast<uint16_t>(high);
  out[2] = static_cast<uint16_t>(low >> 16);
  out[3] = static_cast<uint16_t>(low);
}

// The key "VS_VERSION_INFO" in UTF-16LE with its terminating zero.
static constexpr size_t KEY_BYTES = 32;
static void version_key(uint8_t key[KEY_BYTES]) {
  const char *text = "VS_VERSION_INFO";
  memset(key, 0, KEY_BYTES);
  for (size_t i = 0; text[i]; i++) key[i * 2] = static_cast<uint8_t>(text[i]);
}

bool WC3Data_VersionResource(const uint8_t *data, size_t size, uint16_t file_version[4],
                             uint16_t product_version[4]) {
  if (!data || size < 90) return false;
  uint8_t key[KEY_BYTES];
  version_key(key);
  for (size_t at = 6; at + KEY_BYTES <= size; at++) {
    if (memcmp(data + at, key, KEY_BYTES) != 0) continue;
    size_t record = at - 6;
    if (record % 4 != 0) continue;
    uint16_t length = read_u16(data + record), value_length = read_u16(data + record + 2);
    uint16_t type = read_u16(data + record + 4);
    if (type != 0 || value_length < 52 || record + length > size) continue;
    size_t value = (at + KEY_BYTES + 3) & ~static_cast<size_t>(3);
    if (value + value_length > record + length) continue;
    if (read_u32(data + value) != 0xfeef04bdu || read_u32(data + value + 4) != 0x00010000u) continue;
    split_version(data + value + 8, file_version);
    split_version(data + value + 16, product_version);
    return true;
  }
  return false;
}

void Game_StartupDiagnostics() {
  Cvar_GetD("wc3_report_data_version", "0", 0, "report the Warcraft III executable version resource at startup");
  if (Cvar_Integer("wc3_report_data_version", 0) == 0) return;
  bool any_read = false;
  for (const char *name : {"Warcraft III.exe", "war3.exe"}) {
    uint32_t length = 0;
    auto *data = static_cast<uint8_t *>(FS_ReadLooseFile(name, &length, 1));
    if (!data) continue;
    any_read = true;
    uint16_t file[4], product[4];
    bool found = WC3Data_VersionResource(data, length, file, product);
    FS_FreeFile(data);
    if (!found) continue;
    fprintf(stderr, "WC3 data executable: %s\n", name);
    fprintf(stderr, "WC3 executable version: %u.%u.%u.%u\n", file[0], file[1], file[2], file[3]);
    if (memcmp(file, product, sizeof(file)) != 0)
      fprintf(stderr, "WC3 product version: %u.%u.%u.%u\n", product[0], product[1], product[2], product[3]);
    return;
  }
  if (!any_read)
    fprintf(stderr, "WC3 executable version: unavailable (Warcraft III.exe/war3.exe not found)\n");
  else
    fprintf(stderr, "WC3 executable version: unavailable (version resource not found)\n");
}
