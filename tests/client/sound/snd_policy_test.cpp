// Admission: a table of starts with their policies, which are taken and
// which refused, and which playing sounds end; cooldowns on the clock;
// refused limits and names; the notification queue's limits; the mixer's
// life across a second start and a registration pass.
#include <cstring>

#include "tests/client/sound/snd_fixture.h"

using snd_test::Policy;
using snd_test::SoundTest;

namespace {

struct Start {
  const char *file;  // "a" or "b": two different sounds
  sound_policy_t policy;
  bool admitted;
};

struct AdmissionCase {
  const char *name;
  std::vector<Start> starts;
  std::vector<uint32_t> ended;  // ids of the sounds that end, in order
};

constexpr uint16_t UNIQUE = SPF_UNIQUE_ID, RESTART = SPF_RESTART_ID, EXEMPT = SPF_ID_EXEMPT;

// Policy(id, request, priority, flags, voice limit, group, group limit, instance limit)
const AdmissionCase kCases[] = {
    {"voice limit 4 refuses a fifth",
     {{"a", Policy(1, 1, 10, 0, 4), true},
      {"a", Policy(2, 1, 10, 0, 4), true},
      {"a", Policy(3, 1, 10, 0, 4), true},
      {"a", Policy(4, 1, 10, 0, 4), true},
      {"a", Policy(5, 1, 99, 0, 4), false}},
     {}},
    {"voice steal oldest takes the first started",
     {{"a", Policy(1, 1, 10, 0, 2), true},
      {"a", Policy(2, 1, 10, 0, 2), true},
      {"a", Policy(3, 1, 1, SPF_VOICE_STEAL_OLDEST, 2), true}},
     {1}},
    {"voice steal weaker takes the weakest, the later one on a tie",
     {{"a", Policy(1, 1, 5, 0, 3), true},
      {"a", Policy(2, 1, 3, 0, 3), true},
      {"a", Policy(3, 1, 3, 0, 3), true},
      {"a", Policy(4, 1, 2, SPF_VOICE_STEAL_WEAKER, 3), false},
      {"a", Policy(5, 1, 3, SPF_VOICE_STEAL_WEAKER, 3), true}},
     {3}},
    {"voice steal weaker: a lower group byte is weaker on equal priority",
     {{"a", Policy(1, 1, 3, 0, 2, 4), true},
      {"a", Policy(2, 1, 3, 0, 2, 2), true},
      {"a", Policy(3, 1, 3, SPF_VOICE_STEAL_WEAKER, 2, 9), true}},
     {2}},
    {"a full group refuses without a steal flag",
     {{"a", Policy(1, 1, 10, 0, 24, 1, 2), true},
      {"a", Policy(2, 1, 10, 0, 24, 1, 2), true},
      {"a", Policy(3, 1, 10, 0, 24, 2, 2), true},
      {"a", Policy(4, 1, 99, 0, 24, 1, 2), false}},
     {}},
    {"a full group with steal oldest takes the earliest not above the new priority",
     {{"a", Policy(1, 1, 50, 0, 24, 1, 3), true},
      {"a", Policy(2, 1, 10, 0, 24, 1, 3), true},
      {"a", Policy(3, 1, 10, 0, 24, 1, 3), true},
      {"a", Policy(4, 1, 20, SPF_STEAL_OLDEST, 24, 1, 3), true}},
     {2}},
    {"a full group with steal weaker takes the weakest below the new priority",
     {{"a", Policy(1, 1, 5, 0, 24, 1, 2), true},
      {"a", Policy(2, 1, 8, 0, 24, 1, 2), true},
      {"a", Policy(3, 1, 5, SPF_GROUP_STEAL_WEAKER, 24, 1, 2), false},
      {"a", Policy(4, 1, 6, SPF_GROUP_STEAL_WEAKER, 24, 1, 2), true}},
     {1}},
    {"an instance limit counts one sound's copies",
     {{"a", Policy(1, 1, 10, 0, 24, 0, 24, 2), true},
      {"a", Policy(2, 1, 10, 0, 24, 0, 24, 2), true},
      {"b", Policy(3, 1, 10, 0, 24, 0, 24, 2), true},
      {"a", Policy(4, 1, 10, 0, 24, 0, 24, 2), false},
      {"a", Policy(5, 1, 10, SPF_STEAL_OLDEST, 24, 0, 24, 2), true}},
     {1}},
    {"single instance refuses a second copy; replace needs a higher priority",
     {{"a", Policy(1, 1, 10, SPF_SINGLE_INSTANCE), true},
      {"a", Policy(2, 1, 99, SPF_SINGLE_INSTANCE), false},
      {"a", Policy(3, 1, 10, SPF_SINGLE_INSTANCE | SPF_REPLACE_INSTANCE), false},
      {"a", Policy(4, 1, 11, SPF_SINGLE_INSTANCE | SPF_REPLACE_INSTANCE), true},
      {"b", Policy(5, 1, 10, SPF_SINGLE_INSTANCE), true}},
     {1}},
    {"a unique id refuses a second request of a playing id",
     {{"a", Policy(7, 1, 10, UNIQUE), true}, {"b", Policy(7, 2, 99, UNIQUE), false}},
     {}},
    {"restart ends every playing copy of the id and takes the first's channel",
     {{"a", Policy(7, 1, 10, 0), true},
      {"a", Policy(7, 1, 10, 0), true},
      {"b", Policy(8, 1, 10, 0), true},
      {"b", Policy(7, 2, 1, UNIQUE | RESTART), true}},
     {7, 7}},
    {"an exempt channel neither blocks nor is restarted",
     {{"a", Policy(7, 1, 10, EXEMPT), true},
      {"b", Policy(7, 2, 10, UNIQUE), true},
      {"b", Policy(7, 3, 10, UNIQUE | RESTART), true}},
     {7}},
};

class Admission : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    PutConstant("a.wav", 44100);
    PutConstant("b.wav", 44100);
  }
};

TEST_F(Admission, TableOfCases) {
  for (const AdmissionCase &c : kCases) {
    SCOPED_TRACE(c.name);
    S_StopAllSounds();
    Events();
    std::vector<uint32_t> ended;
    for (size_t i = 0; i < c.starts.size(); i++) {
      const Start &start = c.starts[i];
      Advance(10);  // distinct start times
      std::string file = std::string(start.file) + ".wav";
      EXPECT_EQ(S_PlaySoundPolicy(file.c_str(), nullptr, false, 0, &start.policy, 1, 1, 0), start.admitted)
          << "start " << i;
      bool saw_outcome = false;
      for (const sound_event_t &e : Events()) {
        if (e.kind == SOUND_EVENT_ENDED) ended.push_back(e.sound_id);
        if (e.kind == SOUND_EVENT_ADMITTED || e.kind == SOUND_EVENT_REJECTED) {
          EXPECT_FALSE(saw_outcome);
          saw_outcome = true;
          EXPECT_EQ(e.kind, start.admitted ? SOUND_EVENT_ADMITTED : SOUND_EVENT_REJECTED) << "start " << i;
          EXPECT_EQ(e.sound_id, start.policy.id);
          EXPECT_EQ(e.request, start.policy.request);
        }
      }
      EXPECT_TRUE(saw_outcome) << "start " << i;
    }
    EXPECT_EQ(ended, c.ended);
  }
}

TEST_F(Admission, TheRestartedSoundTakesTheFirstEndedChannel) {
  sound_policy_t old = Policy(7, 1, 10, 0), other = Policy(8, 1), restart = Policy(7, 2, 1, UNIQUE | RESTART);
  ASSERT_TRUE(S_PlaySoundPolicy("b.wav", nullptr, false, 0, &other, 1, 1, 0));
  ASSERT_TRUE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &old, 1, 1, 0));
  ASSERT_TRUE(S_PlaySoundPolicy("b.wav", nullptr, false, 0, &restart, 1, 1, 0));
  EXPECT_EQ(s.channels[1].policy.request, 2u);
  EXPECT_EQ(ActiveChannels(), 2);
}

TEST_F(Admission, WithoutAPolicyPriorityInTheFlagsDecides) {
  for (int i = 0; i < MAX_CHANNELS; i++)
    ASSERT_TRUE(S_PlaySoundPacket("a.wav", nullptr, false, (5 + (i == 3 || i == 9)) << 8, 1, 1, 0));
  EXPECT_FALSE(S_PlaySoundPacket("b.wav", nullptr, false, 5 << 8, 1, 1, 0));  // not above anyone
  ASSERT_TRUE(S_PlaySoundPacket("b.wav", nullptr, false, 6 << 8, 1, 1, 0));
  EXPECT_EQ(s.channels[0].priority, 6u);  // the first of the weakest
  EXPECT_EQ(s.channels[0].data, S_LoadSfx(S_FindSfx("b.wav")));
  EXPECT_TRUE(Events().empty());  // no policy, no reports
}

TEST_F(Admission, RequestZeroReportsNothing) {
  sound_policy_t p = Policy(4, 0, 10, 0, 1);
  ASSERT_TRUE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &p, 1, 1, 0));
  EXPECT_FALSE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &p, 1, 1, 0));
  Mix();
  S_StopAllSounds();
  EXPECT_TRUE(Events().empty());
}

TEST_F(Admission, ACooldownRunsFromTheEndOfTheSound) {
  PutConstant("short.wav", 100);
  sound_policy_t p = Policy(12, 1, 10, 0, 24, 0, 24, 0, 500);
  ASSERT_TRUE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
  Advance(1000);  // playing does not cool down
  Mix();          // ends here
  Advance(200);
  EXPECT_FALSE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
  Advance(299);
  EXPECT_FALSE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
  Advance(1);
  EXPECT_TRUE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
  // A stolen sound cools down too; stopping everything clears the table.
  sound_policy_t thief = Policy(13, 1, 10, SPF_VOICE_STEAL_OLDEST, 1);
  ASSERT_TRUE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &thief, 1, 1, 0));
  EXPECT_FALSE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
  S_StopAllSounds();
  EXPECT_TRUE(S_PlaySoundPolicy("short.wav", nullptr, false, 0, &p, 1, 1, 0));
}

TEST_F(Admission, InvalidLimitsAndMissingPathsAreRefusedWithReports) {
  struct Bad {
    sound_policy_t policy;
    const char *path;
    const char *message;
  } bad[] = {
      {Policy(1, 5, 10, 0, 0), "a.wav", "S_PlaySoundPolicy: invalid admission limits for a.wav\n"},
      {Policy(1, 5, 10, 0, 25), "a.wav", "S_PlaySoundPolicy: invalid admission limits for a.wav\n"},
      {Policy(1, 5, 10, 0, 4, 0, 0), "a.wav", "S_PlaySoundPolicy: invalid admission limits for a.wav\n"},
      {Policy(0x8000, 5, 10, 0, 4, 0, 4, 0, 100), "a.wav", "S_PlaySoundPolicy: invalid admission limits for a.wav\n"},
      {Policy(1, 5), "", "S_PlaySoundPolicy: unresolved sound path (request 5)\n"},
  };
  for (const Bad &b : bad) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(S_PlaySoundPolicy(b.path, nullptr, false, 0, &b.policy, 1, 1, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), b.message);
    std::vector<sound_event_t> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SOUND_EVENT_REJECTED);
    EXPECT_EQ(events[0].request, 5u);
  }
  // Without a policy.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, nullptr, 1, 1, 0));
  EXPECT_FALSE(S_PlaySoundPolicy("", nullptr, false, 0, nullptr, 1, 1, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "S_PlaySoundPolicy: invalid admission limits for a.wav\n"
            "S_PlaySoundPolicy: unresolved sound path (request 0)\n");
  // The id limit only binds with a cooldown.
  sound_policy_t high = Policy(0x8000, 5, 10, 0, 4);
  EXPECT_TRUE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &high, 1, 1, 0));
}

TEST_F(Admission, NamesOutsideTheGameFoldersAreNeverLookedUp) {
  gvn_test::WriteFile(tmp_ / "secret.wav", gvn_media::WriteWav({}, gvn_media::Pcm16(std::vector<int16_t>(100, 1))));
  const char *names[] = {"../secret.wav", "Sound\\..\\..\\secret.wav", "/etc/passwd", "\\\\server\\share.wav",
                         "http://127.0.0.1:9/x.wav"};
  for (const char *name : names) {
    sound_policy_t p = Policy(1, 3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(S_PlaySoundPolicy(name, nullptr, false, 0, &p, 1, 1, 0)) << name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused: not a game path"), std::string::npos) << err;
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_FALSE(S_PlaySoundPacket(name, nullptr, false, 0, 1, 1, 0));
  }
  EXPECT_EQ(s.sound_count, 0u);
}

TEST_F(Admission, AFullQueueDropsAndCountsReports) {
  // Reports beyond what was reserved (none were, here) are dropped, never
  // fatal, and the loss is told once.
  sound_policy_t p = Policy(1, 2);
  S_FreeSoundEvents();
  for (int i = 0; i < 10; i++) S_SoundEvent(&p, SOUND_EVENT_ENDED);
  EXPECT_EQ(S_DroppedSoundEvents(), 10u);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[sound] notification queue full: 10 reports dropped\n");
  // A reservation makes room again and keeps unread reports in order.
  S_ReserveSoundEvents();
  for (uint32_t i = 0; i < SOUND_EVENT_RESERVE; i++) S_SoundEvent(&p, SOUND_EVENT_AUDIBLE);
  EXPECT_EQ(S_DroppedSoundEvents(), 10u);
  sound_event_t e;
  ASSERT_TRUE(S_PollSoundEvent(&e));
  S_ReserveSoundEvents();
  EXPECT_GE(s.event_capacity - s.event_count, SOUND_EVENT_RESERVE);
  EXPECT_EQ(Events().size(), SOUND_EVENT_RESERVE - 1);
}

TEST_F(Admission, ManyStartsBetweenDrainsLoseNothing) {
  for (int i = 0; i < 500; i++) {
    sound_policy_t p = Policy(static_cast<uint32_t>(i), 1, 10, SPF_VOICE_STEAL_OLDEST, 24);
    S_PlaySoundPolicy("a.wav", nullptr, false, 0, &p, 1, 1, 0);
    if (i % 50 == 0) Mix();
  }
  EXPECT_EQ(S_DroppedSoundEvents(), 0u);
  int kinds[5] = {};
  for (const sound_event_t &e : Events()) kinds[e.kind]++;
  EXPECT_EQ(kinds[SOUND_EVENT_ADMITTED], 500);
  EXPECT_EQ(kinds[SOUND_EVENT_ENDED], 500 - 24);
  EXPECT_GT(kinds[SOUND_EVENT_AUDIBLE], 24);
}

TEST_F(Admission, ASecondStartKeepsTheRunningMixer) {
  ASSERT_TRUE(S_PlaySoundPacket("a.wav", nullptr, false, 0, 1, 1, 0));
  SDL_AudioDeviceID device = s.device;
  EXPECT_TRUE(S_Init());
  EXPECT_EQ(s.device, device);
  EXPECT_EQ(ActiveChannels(), 1);
}

TEST_F(Admission, EndingARegistrationPassStopsWhatItFrees) {
  sound_policy_t p = Policy(6, 4);
  S_BeginRegistration();
  S_RegisterSound("a.wav");
  S_RegisterSound("b.wav");
  ASSERT_TRUE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &p, 1, 1, 0));
  ASSERT_TRUE(S_PlaySoundPacket("b.wav", nullptr, false, 0, 1, 1, 0));
  Events();
  S_BeginRegistration();
  S_RegisterSound("b.wav");
  S_EndRegistration();
  ASSERT_EQ(s.sound_count, 1u);
  EXPECT_STREQ(s.sounds[0].path, "b.wav");
  EXPECT_EQ(ActiveChannels(), 1);
  std::vector<sound_event_t> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SOUND_EVENT_ENDED);
  // The freed samples are never read again (the sanitizers would say so).
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[0], 10000);
}

TEST_F(Admission, ShutDownTheMixerRefusesQuietlyButStillReportsRejections) {
  S_Shutdown();
  sound_policy_t p = Policy(2, 9);
  EXPECT_FALSE(S_PlaySoundPolicy("a.wav", nullptr, false, 0, &p, 1, 1, 0));
  EXPECT_FALSE(S_PlaySoundPacket("a.wav", nullptr, false, 0, 1, 1, 0));
  sound_event_t e;
  ASSERT_TRUE(S_PollSoundEvent(&e));
  EXPECT_EQ(e.kind, SOUND_EVENT_REJECTED);
  S_FreeSoundEvents();
  ASSERT_TRUE(S_Init());
  SDL_PauseAudioDevice(s.device, 1);
}

}  // namespace
