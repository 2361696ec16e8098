// A running mixer for tests: SDL's disk audio driver writing to /dev/null,
// the device paused so the tests call the mixer callback themselves, a
// settable clock, and a game folder in a temporary directory for sounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/sound/snd_local.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"
#include "support/core_init.h"
#include "support/test_support.h"
#include "tools/mediafiles/media_files.h"

namespace snd_test {

inline void UseDiskAudio(const char *file = "/dev/null") {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file, 1);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    UseDiskAudio();
    ASSERT_TRUE(FS_SetHomeDirectory((tmp_ / "home").c_str()));
    data_ = tmp_ / "data";
    gvn_test::MakeDirs(data_);
    FS_AddGameDirectory(data_.c_str());
    S_SetTestClock(now_, true);
    ASSERT_TRUE(S_Init());
    // The tests are the audio thread: SDL's own calls nothing while paused.
    SDL_PauseAudioDevice(s.device, 1);
  }
  void TearDown() override {
    S_Shutdown();
    FS_Shutdown();
    S_SetTestClock(0, false);
  }

  void Advance(uint32_t ms) {
    now_ += ms;
    S_SetTestClock(now_, true);
  }

  // Writes a game file under the data folder.
  void Put(const std::string &name, const std::string &bytes) {
    std::string path = data_ + "/" + name;
    for (char &c : path)
      if (c == '\\') c = '/';
    gvn_test::MakeDirs(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(gvn_test::WriteFile(path, bytes)) << path;
  }

  // An archive in the data folder holding one member, mounted.
  void MountArchive(const std::string &file, const char *member, const std::string &bytes) {
    mpq_archive_t *writer = nullptr;
    std::string archive = data_ + "/" + file;
    ASSERT_TRUE(SFileCreateArchive(archive.c_str(), 0, 8, &writer));
    ASSERT_TRUE(SFileAddFileFromBuffer(writer, member, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(SFileCloseArchive(writer));
    ASSERT_TRUE(FS_AddArchive(archive.c_str()));
  }
  // Every file and folder under the test's temporary folder.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tmp_.path())) names.push_back(entry.path());
    return names;
  }

  // A mono 16-bit sound at the mixing rate holding these samples.
  void PutSound(const std::string &name, const std::vector<int16_t> &samples, int64_t cue = -1) {
    gvn_media::WavSpec spec;
    spec.cue = cue;
    Put(name, gvn_media::WriteWav(spec, gvn_media::Pcm16(samples)));
  }
  // A constant sound of `frames` samples of `value`.
  void PutConstant(const std::string &name, int frames, int16_t value = 10000) {
    PutSound(name, std::vector<int16_t>(static_cast<size_t>(frames), value));
  }

  // One call of the mixer callback for `frames` output frames.
  std::vector<int16_t> Mix(uint32_t frames = MIX_BUFFER_FRAMES) {
    std::vector<int16_t> out(2 * frames, 0x5555);
    S_MixAudio(nullptr, reinterpret_cast<uint8_t *>(out.data()), static_cast<int>(frames * 4));
    return out;
  }

  std::vector<sound_event_t> Events() {
    std::vector<sound_event_t> events;
    sound_event_t e;
    while (S_PollSoundEvent(&e)) events.push_back(e);
    return events;
  }

  int ActiveChannels() const {
    int n = 0;
    for (const auto &c : s.channels) n += c.active;
    return n;
  }

  gvn_test::TempDir tmp_;
  std::string data_;
  uint32_t now_ = 100000;
};

inline sound_policy_t Policy(uint32_t id, uint32_t request, int32_t priority = 10, uint16_t flags = 0,
                             uint8_t voice_limit = 24, uint8_t group = 0, uint8_t group_limit = 24,
                             uint8_t instance_limit = 0, uint16_t cooldown = 0) {
  sound_policy_t p{};
  p.priority = priority;
  p.id = id;
  p.request = request;
  p.flags = flags;
  p.cooldown = cooldown;
  p.group = group;
  p.group_limit = group_limit;
  p.voice_limit = voice_limit;
  p.instance_limit = instance_limit;
  return p;
}

}  // namespace snd_test
