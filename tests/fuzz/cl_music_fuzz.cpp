// svc_music payloads from a server: runs of sub-commands parsed one after
// another, with music frames and mixer buffers between them, over a game
// folder that holds a few real tracks.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/sound/cl_music_local.h"
#include "client/sound/snd_local.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "tools/mediafiles/media_files.h"

static void WriteFile(const std::string &path, const std::string &bytes) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

static std::string folder_made;

static bool SetUp() {
  char program[] = "veldmark";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cvar_Init();
  char folder[] = "/tmp/gvn-music-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return false;
  std::string data = folder;
  folder_made = data;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder_made, ignored);
  });
  FS_SetHomeDirectory((data + "/home").c_str());
  // Tracks of a tenth of a second, so runs reach their ends.
  std::vector<int16_t> tone = gvn_media::Tone(440, 44100, 4410, 2);
  WriteFile(data + "/a.wav", gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(tone)));
  WriteFile(data + "/b.wav", gvn_media::WriteWav({1, 1, 22050, 8}, std::string(2205, '\x90')));
  gvn_media::EncodeAudioFile(data + "/c.mp3", "mp3", "libmp3lame", tone, 2, 44100, 64000);
  FS_AddGameDirectory(data.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  if (!S_Init()) return false;
  SDL_PauseAudioDevice(s.device, 1);
  CL_MusicInit();
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = SetUp();
  if (!ready) return 0;
  static uint32_t now = 1000;
  S_SetTestClock(now, true);
  std::vector<uint8_t> bytes(data, data + size);
  sizebuf_t message{};
  message.data = bytes.data();
  message.maxsize = message.cursize = static_cast<uint32_t>(bytes.size());
  std::vector<int16_t> out(2 * 1024);
  while (message.readcount < message.cursize) {
    uint32_t before = message.readcount;
    CL_ParseMusic(&message);
    if (message.readcount <= before || message.readcount > message.cursize) __builtin_trap();
    for (int i = 0; i < 3; i++) {
      now += 40;
      S_SetTestClock(now, true);
      CL_MusicUpdate();
      S_MixAudio(nullptr, reinterpret_cast<uint8_t *>(out.data()), static_cast<int>(out.size() * 2));
    }
    if (cl_music.playlist.count > MUSIC_PLAYLIST_NAMES || cl_music.music_volume > 127 ||
        cl_music.thematic_volume > 127 || cl_music.mode > MUSIC_MODE_MENU)
      __builtin_trap();
  }
  CL_MusicReset();
  return 0;
}
