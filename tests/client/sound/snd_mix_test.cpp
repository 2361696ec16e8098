// The mixer callback called directly: distance and exponent curves, pan,
// master volume and saturation, start delays, ends and loops, looping
// sounds of the view, and the two stream slots.
#include "tests/client/sound/snd_fixture.h"

using snd_test::Policy;
using snd_test::SoundTest;

namespace {

class Mixer : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    float origin[2] = {0, 0}, right[2] = {1, 0};
    S_SetListener(origin, right);
  }
};

struct GainCase {
  float distance;
  float exponent;
  int16_t each;  // expected value in both ears for a constant 10000
};

TEST_F(Mixer, DistanceAndExponentShapeTheGain) {
  // Straight ahead of the listener (along y), so both ears get half.
  const GainCase cases[] = {
      {400, 0, 5000},  {400, 1, 5000},  {400, 2, 5000},   // full volume up to 400 units
      {1700, 0, 5000}, {1700, 1, 2500}, {1700, 2, 1250},  // halfway: exponent 1 half, 2 a quarter
      {3000, 0, 0},    {3000, 1, 0},    {3000, 2, 0},     // silent at 3000, whatever the exponent
      {1, 1, 5000},                                       // on the listener: half in each ear
  };
  PutConstant("Sound\\tone.wav", 44100);
  for (const GainCase &c : cases) {
    S_StopAllSounds();
    float origin[2] = {0, c.distance};
    ASSERT_TRUE(S_PlaySoundPacket("Sound\\tone.wav", origin, true, 0, 1, c.exponent, 0));
    std::vector<int16_t> out = Mix();
    EXPECT_EQ(out[100], c.each) << c.distance << " units, exponent " << c.exponent;
    EXPECT_EQ(out[101], c.each) << c.distance << " units, exponent " << c.exponent;
    // Silent or not, the sound consumes its samples.
    EXPECT_EQ(s.channels[0].position, MIX_BUFFER_FRAMES);
  }
}

TEST_F(Mixer, PanFollowsTheListenersRightVector) {
  PutConstant("Sound\\tone.wav", 44100);
  float east[2] = {500, 0}, west[2] = {-500, 0};
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\tone.wav", east, true, 0, 1, 1, 0));
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 9615);  // (3000 - 500) / 2600 of 10000, all on the right
  S_StopAllSounds();
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\tone.wav", west, true, 0, 1, 1, 0));
  out = Mix();
  EXPECT_EQ(out[0], 9615);
  EXPECT_EQ(out[1], 0);
  // Turning the listener around swaps the ears.
  float origin[2] = {0, 0}, left[2] = {-1, 0};
  S_SetListener(origin, left);
  out = Mix();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 9615);
}

TEST_F(Mixer, FlatSoundsIgnoreTheListenerAndMasterVolumeScales) {
  PutConstant("Sound\\tone.wav", 44100);
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\tone.wav", nullptr, false, 0, 0.5f, 1, 0));
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[0], 5000);
  EXPECT_EQ(out[1], 5000);
  S_SetUserVolume(0.5f);
  out = Mix();
  EXPECT_EQ(out[0], 2500);
  S_SetUserVolume(7);  // clamped to 1
  EXPECT_EQ(s.master_volume, 1.0f);
}

TEST_F(Mixer, LoudSoundsSaturate) {
  PutConstant("Sound\\loud.wav", 44100, 30000);
  PutConstant("Sound\\low.wav", 44100, -30000);
  S_PlaySoundFile("Sound\\loud.wav");
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\loud.wav", nullptr, false, 0, 1, 1, 0));
  EXPECT_EQ(Mix()[0], 32767);
  S_StopAllSounds();
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\low.wav", nullptr, false, 0, 1, 1, 0));
  ASSERT_TRUE(S_PlaySoundPacket("Sound\\low.wav", nullptr, false, 0, 1, 1, 0));
  EXPECT_EQ(Mix()[0], -32768);
}

TEST_F(Mixer, DelayedSoundsStartLateAndReportWhenHeard) {
  PutConstant("Sound\\tone.wav", 44100);
  sound_policy_t p = Policy(3, 77);
  // 1/64 s is 689 frames: heard inside the first buffer.
  ASSERT_TRUE(S_PlaySoundPolicy("Sound\\tone.wav", nullptr, false, 0, &p, 1, 1, 0.015625f));
  ASSERT_EQ(Events().size(), 1u);  // admitted
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[2 * 688], 0);
  EXPECT_EQ(out[2 * 689], 10000);
  std::vector<sound_event_t> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SOUND_EVENT_AUDIBLE);
  EXPECT_EQ(events[0].sound_id, 3u);
  EXPECT_EQ(events[0].request, 77u);

  // 1/32 s is 1378 frames: a whole silent buffer, then 354 more.
  S_StopAllSounds();
  Events();
  ASSERT_TRUE(S_PlaySoundPolicy("Sound\\tone.wav", nullptr, false, 0, &p, 1, 1, 0.03125f));
  Events();
  out = Mix();
  EXPECT_EQ(out[2 * 1023], 0);
  EXPECT_TRUE(Events().empty());
  out = Mix();
  EXPECT_EQ(out[2 * 353], 0);
  EXPECT_EQ(out[2 * 354], 10000);
  ASSERT_EQ(Events().size(), 1u);
  // Reported once.
  Mix();
  EXPECT_TRUE(Events().empty());
}

TEST_F(Mixer, ASoundEndsAfterItsLastSampleWithItsReport) {
  PutConstant("Sound\\short.wav", 100);
  sound_policy_t p = Policy(9, 5);
  ASSERT_TRUE(S_PlaySoundPolicy("Sound\\short.wav", nullptr, false, 0, &p, 1, 1, 0));
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[2 * 99], 10000);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(ActiveChannels(), 0);
  std::vector<sound_event_t> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, SOUND_EVENT_ADMITTED);
  EXPECT_EQ(events[1].kind, SOUND_EVENT_AUDIBLE);
  EXPECT_EQ(events[2].kind, SOUND_EVENT_ENDED);
}

TEST_F(Mixer, LoopsRestartAtTheCuePoint) {
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; i++) ramp[i] = static_cast<int16_t>(i * 10);
  PutSound("Sound\\loop.wav", ramp, 40);
  float origin[2] = {0, 0};
  S_BeginLoopingSounds();
  S_UpdateLoopingSound(7, "Sound\\loop.wav", nullptr, 1, 1);
  S_EndLoopingSounds();
  std::vector<int16_t> out = Mix(200);
  EXPECT_EQ(out[2 * 99], 990);
  EXPECT_EQ(out[2 * 100], 400);  // back at frame 40
  EXPECT_EQ(out[2 * 159], 990);
  EXPECT_EQ(out[2 * 160], 400);
  // Updated again with an origin it becomes spatial; a frame that does not
  // name it cuts it, without a report.
  S_BeginLoopingSounds();
  S_UpdateLoopingSound(7, "Sound\\loop.wav", origin, 1, 1);
  S_EndLoopingSounds();
  EXPECT_EQ(s.channels[0].spatial, 1);
  EXPECT_EQ(ActiveChannels(), 1);
  S_BeginLoopingSounds();
  S_EndLoopingSounds();
  EXPECT_EQ(ActiveChannels(), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(Mixer, StreamsPlayOnTopAtTheirOwnVolume) {
  S_StreamStart(STREAM_MUSIC);
  std::vector<int16_t> frames(2 * 100);
  for (int i = 0; i < 100; i++) frames[2 * i] = 1000, frames[2 * i + 1] = -2000;
  EXPECT_EQ(S_StreamSamples(STREAM_MUSIC, frames.data(), 100), 100u);
  S_StreamSetVolume(STREAM_MUSIC, 0.5f);
  S_SetUserVolume(0.1f);  // the master volume is the sounds' alone
  S_StreamSetPaused(STREAM_MUSIC, true);
  EXPECT_EQ(Mix()[0], 0);
  S_StreamSetPaused(STREAM_MUSIC, false);
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[0], 500);
  EXPECT_EQ(out[1], -1000);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(S_StreamPlayedFrames(STREAM_MUSIC), 100u);
  EXPECT_EQ(S_StreamBufferedFrames(STREAM_MUSIC), 0u);
  S_StreamStop(STREAM_MUSIC);
  EXPECT_EQ(S_StreamPlayedFrames(STREAM_MUSIC), 0u);
  EXPECT_EQ(S_StreamSamples(STREAM_MUSIC, frames.data(), 100), 0u);  // stopped takes nothing
  EXPECT_EQ(S_StreamSamples(5, frames.data(), 100), 0u);
}

TEST_F(Mixer, AStreamRingHoldsTwoSeconds) {
  S_StreamStart(STREAM_MOVIE);
  std::vector<int16_t> many(2 * 100000, 7);
  EXPECT_EQ(S_StreamSamples(STREAM_MOVIE, many.data(), 100000), 88200u);
  EXPECT_EQ(S_StreamSamples(STREAM_MOVIE, many.data(), 10), 0u);
  Mix();
  // Room again, and the write wraps around the ring's end.
  EXPECT_EQ(S_StreamSamples(STREAM_MOVIE, many.data(), 5000), 1024u);
  EXPECT_EQ(S_StreamBufferedFrames(STREAM_MOVIE), 88200u);
}

}  // namespace
