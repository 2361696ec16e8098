// Music: playlists and the modes that svc_music drives, what plays when,
// the exact notification texts the game gets, fades, holds, volumes,
// seeking, and names and files that must never reach outside the game data.
#include <unistd.h>

#include "client/client.h"
#include "client/sound/cl_music_local.h"
#include "common/core/cvar.h"
#include "tests/client/cl_test_client.h"
#include "tests/client/sound/snd_fixture.h"
#include "tests/common/net/net_test_socket.h"
#include "support/test_support.h"

using gvn_test::Message;
using snd_test::SoundTest;

namespace {

constexpr int kTrackFrames = 4410;  // a tenth of a second

class Music : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    gvn_test::StartClient();
    SDL_PauseAudioDevice(s.device, 1);
    CL_MusicReset();
    CL_MusicSetVolume(127);
    CL_MusicSetThematicVolume(127);
    Cvar_Set("s_music", "1");
    Cvar_Set("s_musicvolume", "1");
    // Tracks whose left channel holds 1000 x their number throughout.
    for (int k = 1; k <= 4; k++) PutTrack("Music\\t" + std::to_string(k) + ".wav", k);
    cls.state = CLS_ACTIVE;
    SZ_Clear(CL_Message());
  }
  void TearDown() override {
    CL_MusicReset();
    cls.state = CLS_DISCONNECTED;
    SZ_Clear(CL_Message());
    SoundTest::TearDown();
  }

  void PutTrack(const std::string &name, int k, int frames = kTrackFrames) {
    std::vector<int16_t> samples(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++) samples[2 * i] = static_cast<int16_t>(1000 * k), samples[2 * i + 1] = -7;
    Put(name, gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(samples)));
  }

  // The music notifications sent since the last call.
  std::vector<std::string> Notices() {
    sizebuf_t *out = CL_Message();
    std::vector<std::string> found;
    for (const std::string &c : gvn_test::UserCommands(out->data, out->cursize))
      if (c.rfind("music_", 0) == 0) found.push_back(c);
    SZ_Clear(out);
    return found;
  }

  // One client frame: the music player, then one mixer buffer; what the
  // left channel held at its start (0 when silent).
  int16_t Frame(uint32_t ms = 23) {
    Advance(ms);
    CL_MusicUpdate();
    return Mix()[0];
  }
  // Frames until the track number heard changes; the number heard then.
  int PlayOut(int limit = 40) {
    int first = Frame() / 1000;
    for (int i = 0; i < limit; i++) {
      int now = Frame() / 1000;
      if (now != first) return now;
    }
    return first;
  }

  void Parse(Message &m) {
    sizebuf_t *b = m.buf();
    b->readcount = 0;
    while (b->readcount < b->cursize) {
      ASSERT_EQ(MSG_ReadByte(b), svc_music);
      CL_ParseMusic(b);
    }
  }
  void SetMap(const char *list, uint32_t request, int index = 0, bool random = false) {
    Message m;
    m.Byte(svc_music).Byte(MUSIC_PLAYLIST).Byte(random).Long(index).Long(static_cast<int32_t>(request)).String(list);
    Parse(m);
  }
  void Play(const char *list, uint32_t request, uint32_t played = 0, int index = 0, int position = 0, int fade = 0) {
    Message m;
    m.Byte(svc_music).Byte(MUSIC_PLAY).Byte(0).Long(index).Long(position).Long(fade);
    m.Long(static_cast<int32_t>(played)).Long(static_cast<int32_t>(request)).String(list);
    Parse(m);
  }
  void Thematic(const char *list, uint32_t request, int index = 0, int position = 0) {
    Message m;
    m.Byte(svc_music).Byte(MUSIC_THEMATIC).Long(index).Long(position).Long(static_cast<int32_t>(request)).String(list);
    Parse(m);
  }
  void Command(int sub, int value = -1) {
    Message m;
    m.Byte(svc_music).Byte(sub);
    if (sub == MUSIC_STOP)
      m.Byte(value);
    else if (value >= 0)
      m.Long(value);
    Parse(m);
  }
  float StreamVolume() const { return s.streams[STREAM_MUSIC].volume; }
  bool StreamPaused() const { return s.streams[STREAM_MUSIC].paused; }
};

TEST(MusicPlaylist, NamesAreTrimmedSplitAndCounted) {
  music_playlist_t p;
  EXPECT_EQ(CL_MusicParsePlaylist(" a.mp3 ;; ,\tb.mp3,\r\n c d.mp3 ;", &p), 3u);
  EXPECT_STREQ(p.names[0], "a.mp3");
  EXPECT_STREQ(p.names[1], "b.mp3");
  EXPECT_STREQ(p.names[2], "c d.mp3");
  std::string many;
  for (int i = 0; i < 40; i++) many += "n" + std::to_string(i) + ";";
  EXPECT_EQ(CL_MusicParsePlaylist(many.c_str(), &p), 32u);
  EXPECT_STREQ(p.names[31], "n31");
  EXPECT_EQ(CL_MusicParsePlaylist((std::string(300, 'x') + ";y").c_str(), &p), 2u);
  EXPECT_EQ(strlen(p.names[0]), 255u);
  EXPECT_EQ(CL_MusicParsePlaylist(" ; , ", &p), 0u);
}

TEST_F(Music, AMapPlaylistPlaysInOrderAndAgainFromTheFirst) {
  SetMap("Music\\t1.wav; ,Music\\t2.wav", 7);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MAP);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 7 0 0 1"});
  EXPECT_EQ(Frame(), 1000);
  EXPECT_EQ(PlayOut(), 2);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 7 1 0 3"});
  EXPECT_EQ(PlayOut(), 1);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 7 0 0 3"});
}

// A track that cannot play (a file no decoder reads, a WAV of no samples)
// is tried once and then passed over until the playlist changes; when none
// of a list can play, the music stops with one message, and the same list
// sent again changes nothing.
TEST_F(Music, TracksThatCannotPlayAreTriedOnceAndADeadListStopsWithOneMessage) {
  Put("Music\\bad.mp3", "no music in here at all");
  PutTrack("Music\\empty.wav", 1, 0);
  testing::internal::CaptureStderr();
  SetMap("Music\\bad.mp3;Music\\t1.wav;Music\\empty.wav", 7);
  for (int i = 0; i < 60; i++) Frame();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gvn_test::CountOf(err, "Music\\bad.mp3: not a music file"), 1u) << err;
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MAP);
  EXPECT_STREQ(CL_MusicCurrentName(), "Music\\t1.wav") << "the one track that plays goes on alone";

  testing::internal::CaptureStderr();
  SetMap("Music\\bad.mp3;Music\\empty.wav", 8);
  for (int i = 0; i < 60; i++) Frame();
  for (int again = 0; again < 5; again++) {
    SetMap("Music\\bad.mp3;Music\\empty.wav", 8);
    for (int i = 0; i < 10; i++) Frame();
  }
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gvn_test::CountOf(err, "Music\\bad.mp3: not a music file"), 1u) << err;
  EXPECT_EQ(gvn_test::CountOf(err, "[sound] no track of the playlist can play: the music stops"), 1u) << err;
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_NONE);
  EXPECT_EQ(Frame(), 0);

  // Another list plays again.
  SetMap("Music\\t2.wav", 9);
  EXPECT_EQ(Frame(), 2000);
}

TEST_F(Music, TrackSamplesReachTheMixerUnchanged) {
  std::vector<int16_t> ramp(2 * 2048);
  for (int i = 0; i < 2048; i++) ramp[2 * i] = static_cast<int16_t>(i * 13), ramp[2 * i + 1] = static_cast<int16_t>(-i);
  Put("Music\\ramp.wav", gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(ramp)));
  SetMap("Music\\ramp.wav", 1);
  std::vector<int16_t> out = Mix();
  std::vector<int16_t> expected(ramp.begin(), ramp.begin() + 2048);
  EXPECT_EQ(out, expected);
}

TEST_F(Music, ExplicitMusicWithEveryTrackPlayedFallsBackToTheMap) {
  SetMap("Music\\t1.wav", 5);
  Notices();
  Play("Music\\t3.wav,Music\\t4.wav", 9, 3);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_EXPLICIT);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 9 0 0 3"});
  EXPECT_EQ(Frame(), 3000);
  // Both tracks count as played: the next is passed over, the music ends.
  EXPECT_EQ(PlayOut(), 1);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MAP);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"music_finished 9", "music_selected 5 0 0 1"}));
}

TEST_F(Music, ExplicitMusicSkipsPlayedTracksThenEndsInSilence) {
  Play("Music\\t1.wav,Music\\t2.wav,Music\\t3.wav", 4, 2);  // the second counts as played
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 4 0 0 3"});
  EXPECT_EQ(PlayOut(), 3);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_selected 4 2 0 7"});
  EXPECT_EQ(PlayOut(), 0);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_NONE);
  EXPECT_EQ(Notices(), std::vector<std::string>{"music_finished 4"});
}

TEST_F(Music, AMapPlaylistSetDuringExplicitMusicWaitsForIt) {
  Play("Music\\t2.wav", 3);
  Notices();
  SetMap("Music\\t1.wav", 8);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Frame(), 2000);
  EXPECT_EQ(PlayOut(), 1);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"music_finished 3", "music_selected 8 0 0 1"}));
}

TEST_F(Music, AThematicTrackInterruptsAndGivesBackTheMapTrack) {
  PutTrack("Music\\long.wav", 1, 44100);  // a second
  SetMap("Music\\long.wav;Music\\t2.wav", 6);
  Notices();
  for (int i = 0; i < 10; i++) Frame();  // 10240 frames played: 232 ms
  Thematic("Music\\t3.wav", 11);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_THEMATIC);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"music_selected 11 0 0 1", "music_snapshot 11 6 0 232 1"}));
  EXPECT_EQ(Frame(), 3000);
  EXPECT_EQ(PlayOut(), 1);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MAP);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"music_finished 11", "music_selected 6 0 232 1"}));
  // Resumed where it was: the rest of the second plays before the next.
  int frames = 0;
  while (Frame() == 1000 && frames < 100) frames++;
  EXPECT_NEAR(frames, (44100 - 10240) / 1024, 2);
}

TEST_F(Music, EndingAThematicTrackEarlyTellsNobody) {
  SetMap("Music\\t1.wav", 2);
  Thematic("Music\\t3.wav", 12);
  Notices();
  Command(MUSIC_END_THEMATIC);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MAP);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Frame(), 1000);
}

TEST_F(Music, AFadingStopFallsToSilenceOverTwoSeconds) {
  PutTrack("Music\\long.wav", 1, 44100 * 3);
  SetMap("Music\\long.wav", 1);
  Frame();
  Command(MUSIC_STOP, 1);
  Frame(0);
  EXPECT_FLOAT_EQ(StreamVolume(), 1.0f);
  Frame(1000);
  EXPECT_NEAR(StreamVolume(), 0.5f, 0.02f);
  Command(MUSIC_STOP, 1);  // a second fading stop meanwhile changes nothing
  Frame(500);
  EXPECT_NEAR(StreamVolume(), 0.25f, 0.02f);
  Frame(500);
  EXPECT_EQ(StreamVolume(), 0.0f);
  EXPECT_TRUE(StreamPaused());
  EXPECT_EQ(Frame(), 0);
  // Resume plays on at full volume where it stopped.
  Command(MUSIC_RESUME);
  EXPECT_EQ(Frame(), 1000);
  EXPECT_FLOAT_EQ(StreamVolume(), 1.0f);
  // A stop without a fade pauses at once.
  Command(MUSIC_STOP, 0);
  EXPECT_TRUE(StreamPaused());
  EXPECT_EQ(Frame(), 0);
}

TEST_F(Music, SwitchingMusicOffHoldsAFadeIn) {
  PutTrack("Music\\long.wav", 1, 44100 * 3);
  Play("Music\\long.wav", 1, 0, 0, 0, 1000);
  Frame(500);
  EXPECT_NEAR(StreamVolume(), 0.5f, 0.03f);
  Cvar_Set("s_music", "0");
  EXPECT_EQ(Frame(5000), 0);
  EXPECT_TRUE(StreamPaused());
  Cvar_Set("s_music", "1");
  Frame(0);
  EXPECT_FALSE(StreamPaused());
  EXPECT_NEAR(StreamVolume(), 0.5f, 0.03f);
  Frame(500);
  EXPECT_FLOAT_EQ(StreamVolume(), 1.0f);
}

TEST_F(Music, VolumesFollowTheModeAndTheUsersSetting) {
  SetMap("Music\\t1.wav", 1);
  Command(MUSIC_VOLUME, 64);
  EXPECT_FLOAT_EQ(StreamVolume(), 64 / 127.0f);
  Command(MUSIC_THEMATIC_VOLUME, 10);  // not the current mode's
  EXPECT_FLOAT_EQ(StreamVolume(), 64 / 127.0f);
  Cvar_Set("s_musicvolume", "0.5");
  Frame();
  EXPECT_FLOAT_EQ(StreamVolume(), 32 / 127.0f);
  Thematic("Music\\t2.wav", 3);
  EXPECT_FLOAT_EQ(StreamVolume(), 5 / 127.0f);
  Command(MUSIC_VOLUME, 1000);  // clamped
  EXPECT_EQ(cl_music.music_volume, 127u);
}

TEST_F(Music, SeekingMovesThePositionTheGameIsTold) {
  PutTrack("Music\\long.wav", 1, 44100 * 2);
  SetMap("Music\\long.wav;Music\\t2.wav", 4);
  Notices();
  Command(MUSIC_POSITION, 1500);
  EXPECT_EQ(CL_MusicPosition(), 1500);
  Frame();
  EXPECT_EQ(CL_MusicPosition(), 1500 + 1024 * 1000 / 44100);
  // The thematic position only acts on thematic music.
  Command(MUSIC_THEMATIC_POSITION, 100);
  EXPECT_GE(CL_MusicPosition(), 1500);
  // About half a second is left.
  int frames = 0;
  while (Frame() == 1000 && frames < 100) frames++;
  EXPECT_NEAR(frames, (44100 / 2 - 1024) / 1024, 2);
  // A start position for explicit music.
  Play("Music\\long.wav", 5, 0, 0, 1000);
  EXPECT_EQ(Notices().back(), "music_selected 5 0 1000 1");
}

TEST_F(Music, MoviesHoldTheMusic) {
  PutTrack("Music\\long.wav", 1, 44100);
  SetMap("Music\\long.wav", 1);
  EXPECT_EQ(Frame(), 1000);
  CL_MusicSuspend();
  EXPECT_TRUE(CL_MusicIsSuspended());
  EXPECT_EQ(Frame(), 0);
  CL_MusicResumeFromSuspend();
  EXPECT_EQ(Frame(), 1000);
}

TEST_F(Music, MenuMusicRestartsOnlyForOtherNames) {
  CL_MusicPlayMenu("Music\\t1.wav;Music\\t2.wav");
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_MENU);
  Frame();
  int32_t position = CL_MusicPosition();
  CL_MusicPlayMenu(" Music\\t1.wav , Music\\t2.wav ");  // the very same names
  EXPECT_EQ(CL_MusicPosition(), position);
  CL_MusicPlayMenu("Music\\t3.wav");
  EXPECT_EQ(Frame(), 3000);
  EXPECT_TRUE(Notices().empty());  // the menus' music tells no game
  Play("Music\\t1.wav", 2);
  CL_MusicStopMenu();  // not menu music any more: nothing
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_EXPLICIT);
  CL_MusicPlayMenu("Music\\t1.wav");
  CL_MusicPlayMenu("");
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_NONE);
}

TEST_F(Music, TracksInArchivesPlayWithoutTemporaryFiles) {
  std::vector<int16_t> samples(2 * kTrackFrames, 4321);
  std::string track = gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(samples));
  MountArchive("Music.mpq", "Sound\\Music\\Packed.wav", track);
  std::vector<std::string> before = Listing();
  SetMap("Sound\\Music\\Packed.wav", 1);
  EXPECT_EQ(Frame(), 4321);
  EXPECT_EQ(Listing(), before);
}

TEST_F(Music, NotificationsGoOnlyToAGameInProgress) {
  cls.state = CLS_CONNECTED;
  SetMap("Music\\t1.wav", 3);
  EXPECT_TRUE(Notices().empty());
  cls.state = CLS_ACTIVE;
  Play("Music\\t2.wav", 0);  // request 0: no reports
  EXPECT_TRUE(Notices().empty());
}

TEST_F(Music, DamagedAndUnknownSubCommandsDropTheRestOfTheMessage) {
  Message m;
  m.Byte(MUSIC_PLAY).Byte(0).Long(1);  // cut short
  sizebuf_t *b = m.buf();
  testing::internal::CaptureStderr();
  CL_ParseMusic(b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CL_ParseMusic: truncated sub-command 3\n");
  EXPECT_EQ(b->readcount, b->cursize);
  EXPECT_EQ(CL_MusicMode(), MUSIC_MODE_NONE);
  Message unknown;
  unknown.Byte(42).Long(1).Long(2);
  CL_ParseMusic(unknown.buf());
  EXPECT_EQ(unknown.buf()->readcount, unknown.buf()->cursize);
}

TEST_F(Music, PlaylistsThatPointOutsideTheGameDataPlayNothingAndFetchNothing) {
  gvn_test::TestListener listener;
  std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/a.mp3";
  gvn_test::WriteFile(tmp_ / "outside.wav", gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16({5, 5})));
  // Playlists, concat lists and references inside files that name a URL
  // or another file, under names the player would otherwise open.
  Put("Music\\list.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + url + "\n#EXT-X-ENDLIST\n");
  Put("Music\\concat.wav", "ffconcat version 1.0\nfile '" + url + "'\nfile '" + (tmp_ / "outside.wav") + "'\n");
  Put("Music\\relative.wav", "ffconcat version 1.0\nfile 'outside.wav'\n");
  Put("Music\\refs.mp3", "[playlist]\nFile1=" + url + "\nNumberOfEntries=1\n");
  std::string names =
      url + ";../outside.wav;" + (tmp_ / "outside.wav") +
      ";Music\\..\\..\\outside.wav;Music\\list.mp3;Music\\concat.wav;Music\\relative.wav;Music\\refs.mp3";
  // A list naming a file by a relative name would find it here.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  testing::internal::CaptureStderr();
  SetMap(names.c_str(), 1);
  Play(names.c_str(), 2);
  Thematic(names.c_str(), 3);
  for (int i = 0; i < 5; i++) EXPECT_EQ(Frame(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_NE(err.find("refused: not a game path"), std::string::npos) << err;
  EXPECT_EQ(s.streams[STREAM_MUSIC].played, 0u);
  EXPECT_FALSE(CL_MusicCurrentName()[0]) << CL_MusicCurrentName();
  EXPECT_FALSE(listener.Contacted());
  // What the game hears: nothing played.
  for (const std::string &n : Notices()) EXPECT_EQ(n.rfind("music_selected", 0), std::string::npos) << n;
}

}  // namespace
