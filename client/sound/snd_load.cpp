// Registered sounds: a path in the game's file system, decoded once on first
// use and kept until a registration pass ends without it.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

// The decoded samples of every sound held stay within s_max_decoded_mb
// together: a map may name many small files that each decode to a long
// sound, and a host that signs on again naming other ones must not add
// them to the old. While a sound loads, its decoder may take only what the
// bound leaves; when that is not enough, the sounds the current
// registration pass has not named (which its end drops anyway) go first.
static uint64_t decode_room = UINT64_MAX, decode_limit = UINT64_MAX;
static bool decode_refused;
static const sfx_t *decoding;

static uint64_t sound_bytes(uint64_t frames) { return sizeof(sound_data_t) + frames * sizeof(int16_t); }

static uint64_t decoded_held() {
  uint64_t total = 0;
  for (uint32_t i = 0; i < s.sound_count; i++)
    if (s.sounds[i].data) total += sound_bytes(static_cast<uint64_t>(s.sounds[i].data->frame_count));
  return total;
}

static bool stale(const sfx_t &sfx) { return sfx.touched != s.pass && &sfx != decoding; }

// A channel may still play a sound that goes: it ends, under the lock,
// before the samples are freed.
static void end_stale_channels() {
  S_ReserveSoundEvents();
  S_Lock();
  for (auto &c : s.channels) {
    if (!c.active) continue;
    for (uint32_t i = 0; i < s.sound_count; i++)
      if (stale(s.sounds[i]) && s.sounds[i].data == c.data) {
        S_EndChannel(&c);
        memset(&c, 0, sizeof(c));
        break;
      }
  }
  S_Unlock();
}

// Frees the decoded samples of the sounds the pass has not named; false
// when there were none.
static bool release_stale() {
  bool any = false;
  for (uint32_t i = 0; i < s.sound_count && !any; i++) any = stale(s.sounds[i]) && s.sounds[i].data;
  if (!any) return false;
  end_stale_channels();
  for (uint32_t i = 0; i < s.sound_count; i++) {
    if (!stale(s.sounds[i]) || !s.sounds[i].data) continue;
    free(s.sounds[i].data);
    s.sounds[i].data = nullptr;
  }
  return true;
}

bool S_DecodeFits(uint64_t frames) {
  if (sound_bytes(frames) <= decode_room) return true;
  if (decode_limit != UINT64_MAX && release_stale()) {
    uint64_t used = decoded_held();
    decode_room = decode_limit > used ? decode_limit - used : 0;
    if (sound_bytes(frames) <= decode_room) return true;
  }
  decode_refused = true;
  return false;
}

bool S_DecodeRefused() { return decode_refused; }

sound_data_t *S_AllocSound(uint64_t frames) {
  if (frames == 0 || frames > SFX_MAX_FRAMES || !S_DecodeFits(frames)) return nullptr;
  auto *data = static_cast<sound_data_t *>(calloc(1, sizeof(sound_data_t) + frames * sizeof(int16_t)));
  if (!data) return nullptr;
  data->frame_count = static_cast<int32_t>(frames);
  data->loop_start = -1;
  return data;
}

void S_PrintableName(const char *name, char *out, size_t size) {
  snprintf(out, size, "%s", name);
  for (char *p = out; *p; p++)
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = ' ';
}

bool S_GamePathAllowed(const char *name) {
  if (!name || !name[0]) return false;
  if (FS_GamePathSafe(name)) return true;
  char shown[128];
  S_PrintableName(name, shown, sizeof(shown));
  fprintf(stderr, "[sound] %s: refused: not a game path\n", shown);
  return false;
}

sfx_t *S_FindSfx(const char *path) {
  // Names come from servers and maps: only paths inside the game folders
  // are looked up at all.
  if (!S_GamePathAllowed(path)) return nullptr;
  for (uint32_t i = 0; i < s.sound_count; i++)
    if (strncasecmp(s.sounds[i].path, path, SFX_PATH - 1) == 0) return &s.sounds[i];
  if (s.sound_count == s.sound_capacity) {
    uint32_t capacity = s.sound_count * 2 > 64 ? s.sound_count * 2 : 64;
    auto *grown = static_cast<sfx_t *>(realloc(s.sounds, static_cast<size_t>(capacity) * sizeof(sfx_t)));
    if (!grown) {
      fprintf(stderr, "[sound] %s: out of memory for %u sound handles\n", path, capacity);
      return nullptr;
    }
    s.sounds = grown;
    s.sound_capacity = capacity;
  }
  sfx_t *sfx = &s.sounds[s.sound_count++];
  memset(sfx, 0, sizeof(*sfx));
  snprintf(sfx->path, sizeof(sfx->path), "%s", path);
  sfx->touched = s.pass;
  return sfx;
}

sound_data_t *S_DecodeSound(const char *name, const uint8_t *bytes, size_t length) {
  if (length > 11 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0)
    return S_DecodeWav(name, bytes, length);
  sound_data_t *data = S_DecodeMp3(name, bytes, length);
  if (!data && !S_DecodeRefused()) fprintf(stderr, "[sound] %s: neither a RIFF/WAVE file nor MPEG audio frames\n", name);
  return data;
}

const sound_data_t *S_LoadSfx(sfx_t *sfx) {
  if (!sfx || !sfx->path[0]) return nullptr;
  if (sfx->data) return sfx->data;
  if (sfx->tried && sfx->tried_pass == s.pass) return nullptr;
  sfx->tried = 1;
  sfx->tried_pass = s.pass;
  uint32_t length = 0;
  void *file = FS_ReadFile(sfx->path, &length);
  if (!file || length == 0) {
    fprintf(stderr, "[sound] %s: failed to read audio file\n", sfx->path);
    if (file) FS_FreeFile(file);
    return nullptr;
  }
  float megabytes = Cvar_Value("s_max_decoded_mb", 256.0f);
  if (!(megabytes >= 1.0f)) megabytes = 1.0f;
  if (megabytes > 1048576.0f) megabytes = 1048576.0f;
  uint64_t limit = static_cast<uint64_t>(megabytes) << 20;
  uint64_t used = decoded_held();
  decode_room = limit > used ? limit - used : 0;
  decode_limit = limit;
  decode_refused = false;
  decoding = sfx;
  sfx->data = S_DecodeSound(sfx->path, static_cast<const uint8_t *>(file), length);
  decoding = nullptr;
  decode_room = decode_limit = UINT64_MAX;
  FS_FreeFile(file);
  if (!sfx->data && decode_refused)
    fprintf(stderr, "[sound] %s: refused: the decoded sounds would take more than s_max_decoded_mb (%.0f MB)\n",
            sfx->path, megabytes);
  decode_refused = false;
  return sfx->data;
}

void S_BeginRegistration() { s.pass++; }

void S_RegisterSound(const char *path) {
  if (!s.ready || !path || !path[0]) return;
  sfx_t *sfx = S_FindSfx(path);
  if (!sfx) return;
  sfx->touched = s.pass;
  S_LoadSfx(sfx);
}

void S_EndRegistration() {
  if (!s.sounds) return;
  end_stale_channels();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < s.sound_count; i++) {
    if (s.sounds[i].touched != s.pass) {
      free(s.sounds[i].data);
      continue;
    }
    if (kept != i) s.sounds[kept] = s.sounds[i];
    kept++;
  }
  s.sound_count = kept;
}

void S_FreeSounds() {
  for (uint32_t i = 0; i < s.sound_count; i++) free(s.sounds[i].data);
  free(s.sounds);
  s.sounds = nullptr;
  s.sound_count = s.sound_capacity = 0;
}
