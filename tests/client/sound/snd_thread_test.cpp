// The mixer on SDL's own audio thread (the disk driver, without its delay,
// calling back as fast as it can) while the main thread starts, stops and
// replaces sounds, moves the listener, feeds a stream and ends registration
// passes. Run under ThreadSanitizer too.
#include <thread>

#include "tests/client/sound/snd_fixture.h"

using snd_test::Policy;

namespace {

class SoundThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    snd_test::UseDiskAudio();
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    ASSERT_TRUE(FS_SetHomeDirectory((tmp_ / "home").c_str()));
    std::string data = tmp_ / "data";
    gvn_test::MakeDirs(data);
    for (int i = 0; i < 4; i++)
      gvn_test::WriteFile(
          data + "/s" + std::to_string(i) + ".wav",
          gvn_media::WriteWav({}, gvn_media::Pcm16(gvn_media::Tone(200 + 100 * i, 44100, 300 * (i + 1)))));
    FS_AddGameDirectory(data.c_str());
    ASSERT_TRUE(S_Init());
  }
  void TearDown() override {
    S_Shutdown();
    FS_Shutdown();
    unsetenv("SDL_DISKAUDIODELAY");
  }
  gvn_test::TempDir tmp_;
};

TEST_F(SoundThreads, TheMainThreadChangesEverythingWhileTheCallbackMixes) {
  S_StreamStart(STREAM_MUSIC);
  std::vector<int16_t> chunk(2 * 512, 100);
  uint64_t events = 0;
  for (int round = 0; round < 3000; round++) {
    std::string name = "s" + std::to_string(round % 4) + ".wav";
    sound_policy_t p =
        Policy(static_cast<uint32_t>(round % 40), 1 + round % 3, round % 7,
               static_cast<uint16_t>((round % 5 == 0 ? SPF_UNIQUE_ID | SPF_RESTART_ID : 0) | SPF_VOICE_STEAL_OLDEST),
               12, static_cast<uint8_t>(round % 3), 6, 0, static_cast<uint16_t>(round % 2 ? 5 : 0));
    float origin[2] = {static_cast<float>(round % 3100), 50};
    S_PlaySoundPolicy(name.c_str(), origin, round % 2, 0, &p, 1, 1, (round % 4) * 0.001f);
    S_PlaySoundPacket(name.c_str(), nullptr, false, (round % 9) << 8, 0.5f, 1, 0);
    S_BeginLoopingSounds();
    if (round % 10 < 7) S_UpdateLoopingSound(1 + round % 2, name.c_str(), origin, 0.3f, 2);
    S_EndLoopingSounds();
    float right[2] = {round % 2 ? 1.0f : 0.0f, round % 2 ? 0.0f : 1.0f};
    S_SetListener(origin, right);
    S_SetUserVolume((round % 10) / 10.0f);
    S_StreamSamples(STREAM_MUSIC, chunk.data(), 512);
    S_StreamSetVolume(STREAM_MUSIC, 0.5f);
    if (round % 97 == 0) S_StreamStart(STREAM_MUSIC);
    if (round % 53 == 0) S_StopAllSounds();
    if (round % 71 == 0) {
      // A pass that drops sounds still being played.
      S_BeginRegistration();
      S_RegisterSound("s0.wav");
      S_EndRegistration();
    }
    sound_event_t e;
    while (S_PollSoundEvent(&e)) {
      EXPECT_GE(e.kind, SOUND_EVENT_ADMITTED);
      EXPECT_LE(e.kind, SOUND_EVENT_REJECTED);
      events++;
    }
    if (round % 500 == 0) std::this_thread::yield();
  }
  EXPECT_GT(events, 3000u);
  EXPECT_EQ(S_DroppedSoundEvents(), 0u);
  // The callback runs on: the stream is played from. SDL's thread is a real
  // one, so on a loaded machine this may take a while (ten seconds at most).
  uint64_t played = 0;
  for (int i = 0; i < 10000 && (played = S_StreamPlayedFrames(STREAM_MUSIC)) == 0; i++) {
    S_StreamSamples(STREAM_MUSIC, chunk.data(), 512);
    SDL_Delay(1);
  }
  EXPECT_GT(played, 0u);
}

}  // namespace
