// Sound kits: the named rows of UI\SoundInfo\UISounds.slk, each a handful
// of files of which one is picked at random whenever the kit plays.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"

static const sheet_column_t s_slk_sound_schema[] = {
    {"", offsetof(kit_row_t, key), SHEET_STRING},
    {"FileNames", offsetof(kit_row_t, file_names), SHEET_STRING},
    {"DirectoryBase", offsetof(kit_row_t, directory_base), SHEET_STRING},
    {"Volume", offsetof(kit_row_t, volume), SHEET_FLOAT},
    {nullptr, 0, 0},
};
constexpr uint32_t KIT_COLUMNS = 4;

uint32_t S_KitHash(const char *name) {
  uint32_t h = 5;
  for (const char *p = name; *p; p++)
    h = (h * 33 + static_cast<uint32_t>(tolower(static_cast<unsigned char>(*p)))) & 0xff;
  return h;
}

void S_LoadSoundEntries() {
  for (auto &bucket : s.kit_buckets) bucket = -1;
  void *rows = nullptr;
  int count = Stb_SlkLoad("UI\\SoundInfo\\UISounds.slk", s_slk_sound_schema, KIT_COLUMNS, sizeof(kit_row_t), &rows);
  if (count <= 0 || !rows) return;
  s.kit_rows = static_cast<kit_row_t *>(rows);
  s.kit_row_count = count;
  for (int r = 0; r < count && s.kit_count + 1 < static_cast<uint32_t>(MAX_KITS); r++) {
    kit_row_t &row = s.kit_rows[r];
    if (!row.key || !row.key[0] || !row.file_names || !row.file_names[0]) continue;
    uint32_t number = ++s.kit_count;
    sound_kit_t &kit = s.kits[number];
    kit.number = number;
    kit.name = row.key;
    // The sheet's own cells are cut in place: the kit points into them.
    if (row.directory_base) {
      size_t n = strlen(row.directory_base);
      while (n > 0 && (row.directory_base[n - 1] == '\\' || row.directory_base[n - 1] == '/'))
        row.directory_base[--n] = 0;
    }
    kit.directory = row.directory_base;
    int files = 0;
    for (char *p = row.file_names; *p && files < KIT_FILES;) {
      char *end = strchr(p, ',');
      if (end) *end = 0;
      if (*p) kit.files[files++] = p;
      if (!end) break;
      p = end + 1;
    }
    float volume = row.volume / 127.0f;
    kit.volume = volume > 1 ? 1 : (volume >= 0 ? volume : 0);
    kit.touched = s.pass;
    uint32_t h = S_KitHash(kit.name);
    s.kit_nodes[s.kit_node_count] = {number, s.kit_buckets[h]};
    s.kit_buckets[h] = static_cast<int32_t>(s.kit_node_count++);
  }
}

void S_FreeKits() {
  if (s.kit_rows) Stb_SlkFree(s.kit_rows, s.kit_row_count, s_slk_sound_schema, KIT_COLUMNS, sizeof(kit_row_t));
  s.kit_rows = nullptr;
  s.kit_row_count = 0;
  memset(s.kits, 0, sizeof(s.kits));
  s.kit_count = s.kit_node_count = 0;
}

const sound_data_t *S_LoadKit(const sound_kit_t *kit) {
  int count = 0;
  while (count < KIT_FILES && kit->files[count] && kit->files[count][0]) count++;
  if (count == 0) return nullptr;
  const char *file = kit->files[rand() % count];
  char path[SFX_PATH];
  if (kit->directory && kit->directory[0] && kit->directory[0] != '(')
    snprintf(path, sizeof(path), "%s\\%s", kit->directory, file);
  else
    snprintf(path, sizeof(path), "%s", file);
  sfx_t *sfx = S_FindSfx(path);
  if (!sfx) return nullptr;
  sfx->touched = s.pass;
  return S_LoadSfx(sfx);
}

void S_PlaySound(int number) {
  if (!s.ready || number < 1 || number >= MAX_KITS) return;
  const sound_kit_t &kit = s.kits[number];
  if (kit.number != static_cast<uint32_t>(number)) return;
  const sound_data_t *data = S_LoadKit(&kit);
  S_StartSound(data, nullptr, false, 0, nullptr, kit.volume > 0 ? kit.volume : 1.0f, 1, 0);
}

void S_PlaySoundByName(const char *name) {
  if (!s.ready || !name || !name[0]) return;
  for (int32_t n = s.kit_buckets[S_KitHash(name)]; n >= 0; n = s.kit_nodes[n].next) {
    const sound_kit_t &kit = s.kits[s.kit_nodes[n].kit];
    if (strcasecmp(kit.name, name) == 0) {
      s.last_missing_kit[0] = 0;
      S_PlaySound(static_cast<int>(kit.number));
      return;
    }
  }
  if (strncmp(s.last_missing_kit, name, sizeof(s.last_missing_kit) - 1) != 0) {
    snprintf(s.last_missing_kit, sizeof(s.last_missing_kit), "%s", name);
    fprintf(stderr, "[sound] warning: no sound kit named '%s'\n", name);
  }
}
