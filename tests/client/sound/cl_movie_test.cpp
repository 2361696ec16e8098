// Movies made with libavformat in the test (known colours at known times,
// with and without sound), how they are shown and fitted to the window,
// their sound in the movie stream, the refusals; model cinematics over a
// renderer of the test's own; the cinematic queue and "playmovie".
#include <cstring>
#include <filesystem>
#include <functional>

#include "client/client.h"
#include "client/sound/cl_movie_local.h"
#include "client/sound/cl_music_local.h"
#include "common/core/cmd.h"
#include "common/mpq/mpq.h"
#include "tests/client/cl_test_client.h"
#include "tests/client/sound/snd_fixture.h"

using snd_test::SoundTest;

namespace {

// What the movie player asked of the renderer.
struct Drawn {
  std::vector<ui_rect_t> fills;
  std::vector<ui_rect_t> pictures;  // an empty rectangle: the picture freed
  std::vector<uint32_t> first_pixels;
  std::vector<std::string> animations;
  std::vector<refdef_t> scenes;
  std::vector<render_entity_t> entities;
  std::vector<r_handle_t> released;
  std::vector<uint64_t> camera_events;
  r_cinematic_info_t info{2, 1};
  bool info_ok = true;
  uint64_t drawable = 1280 | (720ull << 32);
} drawn;

ui_rect_t ScreenRect() { return {0, 0, 0.8f, 0.6f}; }
uint64_t DrawableSize() { return drawn.drawable; }
void FillRect(ui_rect_t rect, uint32_t) { drawn.fills.push_back(rect); }
void DrawRawFrame(const uint8_t *rgba, uint32_t, uint32_t, ui_rect_t rect) {
  drawn.pictures.push_back(rgba ? rect : ui_rect_t{});
  if (rgba) drawn.first_pixels.push_back(rgba[0] | rgba[1] << 8 | rgba[2] << 16 | static_cast<uint32_t>(rgba[3]) << 24);
}
r_handle_t RegisterModel(const char *name) { return strstr(name, "missing") ? 0 : 77; }
bool ModelCinematicInfo(r_handle_t, r_cinematic_info_t *info) {
  *info = drawn.info;
  return drawn.info_ok;
}
uint32_t ModelSequenceDuration(r_handle_t, const char *animation) {
  return strcmp(animation, "#0") == 0 ? 300 : (strcmp(animation, "#1") == 0 ? 100 : 0);
}
bool SetupModelEntity(render_entity_t *entity, r_handle_t model, const char *animation) {
  drawn.animations.push_back(animation);
  entity->model = model;
  return true;
}
void RenderFrame(const refdef_t *refdef) {
  drawn.scenes.push_back(*refdef);
  if (refdef->num_entities) drawn.entities.push_back(refdef->entities[0]);
}
void ReleaseModel(r_handle_t model) { drawn.released.push_back(model); }
void ReleaseCameraEvents(uint64_t id) { drawn.camera_events.push_back(id); }

class Movies : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    gvn_test::StartClient();
    SDL_PauseAudioDevice(s.device, 1);
    saved_ = re;
    re.ScreenRect = ScreenRect;
    re.DrawableSize = DrawableSize;
    re.FillRect = FillRect;
    re.DrawRawFrame = DrawRawFrame;
    re.RegisterModel = RegisterModel;
    re.ModelCinematicInfo = ModelCinematicInfo;
    re.ModelSequenceDuration = ModelSequenceDuration;
    re.SetupModelEntity = SetupModelEntity;
    re.RenderFrame = RenderFrame;
    re.ReleaseModel = ReleaseModel;
    re.ReleaseCameraEvents = ReleaseCameraEvents;
    drawn = Drawn{};
    CL_MusicReset();
  }
  void TearDown() override {
    CL_MovieCancel();
    CL_ClearCinematicQueue();
    CL_MusicReset();
    re = saved_;
    SoundTest::TearDown();
  }

  // A movie file in the game folder.
  void PutMovie(const std::string &name, gvn_media::MovieSpec spec) {
    std::string path = tmp_ / "movie.tmp.avi";
    ASSERT_TRUE(gvn_media::EncodeMovieFile(path, spec));
    std::string bytes;
    ASSERT_TRUE(gvn_test::ReadFile(path, &bytes));
    remove(path.c_str());
    Put(name, bytes);
  }
  static gvn_media::MovieSpec Colours(int width = 64, int height = 48, bool sound = true) {
    gvn_media::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colours = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    if (sound) spec.sound.assign(2 * 44100 * 4 / 10, 1234);  // as long as the pictures
    return spec;
  }

  // A second of menu music.
  void PutTrack() {
    Put("Music\\menu.wav",
        gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(std::vector<int16_t>(2 * 44100, 500))));
  }
  uint32_t Pixel() const { return cl_movie.picture[0] | cl_movie.picture[1] << 8 | cl_movie.picture[2] << 16; }
  void Update(uint32_t ms) {
    Advance(ms);
    CL_MovieUpdate();
  }
  std::string Console(const std::function<void()> &body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
  }

  renderer_api_t saved_;
};

TEST_F(Movies, PicturesComeAtTheirTimesInTheirColours) {
  PutMovie("Movies\\colours.avi", Colours());
  ASSERT_TRUE(CL_PlayMovie("Movies\\colours.avi"));
  EXPECT_TRUE(CL_MovieActive());
  EXPECT_EQ(cl_movie.width, 64u);
  EXPECT_EQ(cl_movie.height, 48u);
  EXPECT_EQ(cl_movie.frame_ms, 100);
  EXPECT_EQ(Pixel(), 0x0000ffu);  // red, as RGBA bytes
  EXPECT_EQ(cl_movie.picture[3], 255);
  // The queue holds the next pictures with their presentation times.
  ASSERT_GE(cl_movie.count, 1);
  EXPECT_EQ(cl_movie.queue[cl_movie.head].time, 100);
  Update(99);
  EXPECT_EQ(Pixel(), 0x0000ffu);
  Update(1);
  EXPECT_EQ(Pixel(), 0x00ff00u);
  Update(100);
  EXPECT_EQ(Pixel(), 0xff0000u);
  Update(100);
  EXPECT_EQ(Pixel(), 0xffffffu);
}

TEST_F(Movies, ThePictureKeepsItsShapeInTheWindow) {
  PutMovie("Movies\\narrow.avi", Colours(64, 48));
  ASSERT_TRUE(CL_PlayMovie("Movies\\narrow.avi"));
  CL_MovieDraw();
  ASSERT_EQ(drawn.fills.size(), 1u);
  EXPECT_EQ(drawn.fills[0].w, 0.8f);
  ASSERT_EQ(drawn.pictures.size(), 1u);
  // 4:3 in a 16:9 window: full height, pillarboxed.
  ui_rect_t r = drawn.pictures[0];
  EXPECT_NEAR(r.w, 0.6f, 1e-5);
  EXPECT_NEAR(r.x, 0.1f, 1e-5);
  EXPECT_NEAR(r.h, 0.6f, 1e-5);
  EXPECT_NEAR(r.y, 0.0f, 1e-5);
  EXPECT_EQ(drawn.first_pixels[0], 0xff0000ffu);
  // Wider than the window: full width, letterboxed.
  ui_rect_t wide = CL_MovieFit({0, 0, 0.8f, 0.6f}, 200, 100, 1280, 720);
  EXPECT_NEAR(wide.w, 0.8f, 1e-5);
  EXPECT_NEAR(wide.h, 0.6f * (16.0f / 9) / 2, 1e-5);
  EXPECT_NEAR(wide.y, (0.6f - wide.h) / 2, 1e-5);
  // The same shape fills it all.
  ui_rect_t same = CL_MovieFit({0, 0, 0.8f, 0.6f}, 1280, 720, 1280, 720);
  EXPECT_NEAR(same.w, 0.8f, 1e-5);
  EXPECT_NEAR(same.h, 0.6f, 1e-5);
}

TEST_F(Movies, SoundGoesToTheMovieStreamAndMusicWaits) {
  PutTrack();
  CL_MusicPlayMenu("Music\\menu.wav");
  ASSERT_EQ(CL_MusicMode(), MUSIC_MODE_MENU);
  PutMovie("Movies\\colours.avi", Colours());
  ASSERT_TRUE(CL_PlayMovie("Movies\\colours.avi"));
  EXPECT_TRUE(CL_MusicIsSuspended());
  EXPECT_GT(S_StreamBufferedFrames(STREAM_MOVIE), 0u);
  std::vector<int16_t> out = Mix();
  EXPECT_EQ(out[0], 1234);  // the movie alone: the music is held
  EXPECT_EQ(out[1], 1234);
  // Played out: pictures and sound, then the movie closes and music returns.
  for (int i = 0; i < 40 && CL_MovieActive(); i++) {
    Update(23);
    Mix();
  }
  EXPECT_FALSE(CL_MovieActive());
  EXPECT_FALSE(CL_MusicIsSuspended());
  ASSERT_FALSE(drawn.pictures.empty());
  EXPECT_EQ(drawn.pictures.back().w, 0.0f);             // the renderer's picture freed
  EXPECT_EQ(S_StreamBufferedFrames(STREAM_MOVIE), 0u);  // the movie stream stopped
}

TEST_F(Movies, AMovieWithoutSoundEndsWithItsPictures) {
  PutMovie("Movies\\silent.avi", Colours(32, 32, false));
  ASSERT_TRUE(CL_PlayMovie("Movies\\silent.avi"));
  EXPECT_FALSE(cl_movie.audio);
  int updates = 0;
  while (CL_MovieActive() && updates < 20) {
    Update(100);
    updates++;
  }
  EXPECT_FALSE(CL_MovieActive());
  EXPECT_EQ(updates, 4);  // the last picture at 300 ms is shown, then it ends
}

TEST_F(Movies, EscapeEndsAMovieAndOtherKeysAreTaken) {
  PutMovie("Movies\\colours.avi", Colours());
  EXPECT_FALSE(CL_MovieKeyEvent('a', true));
  ASSERT_TRUE(CL_PlayMovie("Movies\\colours.avi"));
  EXPECT_TRUE(CL_MovieKeyEvent('a', true));
  EXPECT_TRUE(CL_MovieActive());
  EXPECT_TRUE(CL_MovieKeyEvent(27, false));  // a release does not end it
  EXPECT_TRUE(CL_MovieActive());
  EXPECT_TRUE(CL_MovieKeyEvent(27, true));
  EXPECT_FALSE(CL_MovieActive());
}

TEST_F(Movies, RefusalsSayWhy) {
  Put("Movies\\text.avi", "not a movie at all");
  std::string wav = gvn_media::WriteWav({}, gvn_media::Pcm16(std::vector<int16_t>(1000, 3)));
  Put("Movies\\sound.wav", wav);
  gvn_media::MovieSpec huge = Colours(4100, 8, false);
  huge.colours.resize(1);
  PutMovie("Movies\\huge.avi", huge);
  struct Case {
    const char *name;
    const char *said;
  } cases[] = {
      {"Movies\\none.avi", "Movie not found: Movies\\none.avi\n"},
      {"Movies\\text.avi", "Unable to open movie: Movies\\text.avi\n"},
      {"Movies\\sound.wav", "Unable to open movie: Movies\\sound.wav\n"},  // not a movie container
      {"Movies\\huge.avi", "Movie has no supported video stream: Movies\\huge.avi\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Console([&] { EXPECT_FALSE(CL_PlayMovie(c.name)); }), c.said);
    EXPECT_FALSE(CL_MovieActive());
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(Console([&] { EXPECT_FALSE(CL_PlayMovie("../outside.avi")); }), "Movie not found: ../outside.avi\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused: not a game path"), std::string::npos);
  EXPECT_FALSE(CL_PlayMovie(""));
}

TEST_F(Movies, MoviesInArchivesPlayWithoutTemporaryFiles) {
  std::string path = tmp_ / "movie.avi";
  ASSERT_TRUE(gvn_media::EncodeMovieFile(path, Colours()));
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(path, &bytes));
  MountArchive("Movies.mpq", "Movies\\Intro.mpq", bytes);
  std::vector<std::string> before = Listing();
  // "playmovie Intro" finds Movies\Intro.mpq.
  Cmd_ExecuteString("playmovie Intro");
  EXPECT_TRUE(CL_MovieActive());
  EXPECT_STREQ(cl_movie.name, "Movies\\Intro.mpq");
  EXPECT_EQ(Listing(), before);
  CL_MovieCancel();
}

TEST_F(Movies, ThePlaymovieCommand) {
  EXPECT_EQ(Console([] { Cmd_ExecuteString("playmovie"); }), "usage: playmovie <name-or-path>\n");
  EXPECT_EQ(Console([] { Cmd_ExecuteString("playmovie a b"); }), "usage: playmovie <name-or-path>\n");
  EXPECT_EQ(Console([] { Cmd_ExecuteString("playmovie Outro"); }), "Movie not found: Movies\\Outro.mpq\n");
  EXPECT_EQ(Console([] { Cmd_ExecuteString(("playmovie " + std::string(250, 'x')).c_str()); }),
            "playmovie: path is too long\n");
  EXPECT_EQ(Console([] { Cmd_ExecuteString("playmovie Movies/x.avi"); }), "Movie not found: Movies/x.avi\n");
}

TEST_F(Movies, AModelCinematicPlaysItsSequencesInTurn) {
  PutTrack();
  CL_MusicPlayMenu("Music\\menu.wav");
  drawn.info = {3, 2};
  ASSERT_TRUE(CL_PlayModelCinematic("Cinematic\\Scene.mdx"));
  EXPECT_TRUE(CL_MovieActive());
  EXPECT_TRUE(CL_MusicIsSuspended());
  EXPECT_EQ(cl_model_cinematic.sequence_count, 3u);
  EXPECT_EQ(cl_model_cinematic.duration, 300u);
  Advance(150);
  CL_MovieDraw();
  ASSERT_EQ(drawn.animations.size(), 1u);
  EXPECT_EQ(drawn.animations[0], "#0@0.50000000");
  ASSERT_EQ(drawn.scenes.size(), 1u);
  EXPECT_EQ(drawn.scenes[0].num_entities, 1u);
  EXPECT_EQ(drawn.scenes[0].render_flags, 109u);
  EXPECT_EQ(drawn.scenes[0].time, now_);
  EXPECT_EQ(drawn.scenes[0].frametime, 150u);
  const render_entity_t &e = drawn.entities[0];
  EXPECT_EQ(e.flags, 0x60u);
  EXPECT_EQ(e.scale, 1.0f);
  EXPECT_EQ(e.camera_record, &cl_model_cinematic);
  EXPECT_EQ(e.generation, cl_model_cinematic.generation);
  EXPECT_EQ(e.camera_id, 0u);
  EXPECT_EQ(drawn.fills.size(), 1u);
  // A late frame loses no time: the second sequence starts at 300 ms.
  Update(200);
  EXPECT_EQ(cl_model_cinematic.sequence, 1u);
  EXPECT_EQ(cl_model_cinematic.sequence_start, now_ - 50);
  EXPECT_EQ(cl_model_cinematic.duration, 100u);
  CL_MovieDraw();
  EXPECT_EQ(drawn.entities.back().camera_id, 1u);
  Update(50);
  EXPECT_EQ(cl_model_cinematic.sequence, 2u);
  EXPECT_EQ(cl_model_cinematic.duration, 1u);  // a length of 0 counts as 1
  CL_MovieDraw();
  EXPECT_EQ(drawn.entities.back().camera_id, 1u);  // the last camera
  Update(1);
  EXPECT_FALSE(CL_MovieActive());
  EXPECT_FALSE(CL_MusicIsSuspended());
  EXPECT_EQ(drawn.released, std::vector<r_handle_t>{77});
  EXPECT_EQ(drawn.camera_events.size(), 1u);
}

TEST_F(Movies, ModelsWithoutSequencesOrCamerasDoNotPlay) {
  drawn.info = {2, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(Console([] { EXPECT_FALSE(CL_PlayModelCinematic("Cinematic\\NoCamera.mdx")); }),
            "Unable to play model cinematic: Cinematic\\NoCamera.mdx\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WC3 model cinematic: unable to load Cinematic\\NoCamera.mdx or find sequences/cameras\n");
  EXPECT_EQ(drawn.released, std::vector<r_handle_t>{77});
  drawn.info = {0, 1};
  Console([] { EXPECT_FALSE(CL_PlayModelCinematic("Cinematic\\Still.mdx")); });
  drawn.info_ok = false;
  Console([] { EXPECT_FALSE(CL_PlayModelCinematic("Cinematic\\Broken.mdx")); });
  Console([] { EXPECT_FALSE(CL_PlayModelCinematic("Cinematic\\missing.mdx")); });
  EXPECT_FALSE(CL_MovieActive());
  // Refused while a movie plays; Escape ends a model cinematic.
  drawn.info = {1, 1};
  drawn.info_ok = true;
  PutMovie("Movies\\colours.avi", Colours());
  ASSERT_TRUE(CL_PlayMovie("Movies\\colours.avi"));
  EXPECT_FALSE(CL_PlayModelCinematic("Cinematic\\Scene.mdx"));
  CL_MovieCancel();
  ASSERT_TRUE(CL_PlayModelCinematic("Cinematic\\Scene.mdx"));
  EXPECT_TRUE(CL_MovieKeyEvent(27, true));
  EXPECT_FALSE(CL_MovieActive());
}

TEST_F(Movies, TheQueueTakesModelsFirstAndHoldsEight) {
  PutMovie("Movies\\colours.avi", Colours());
  for (int i = 0; i < 4; i++) CL_QueueCinematic("Movies\\colours.avi", false);
  CL_QueueCinematic("Movies\\none.avi", false);
  CL_QueueCinematic("Cinematic\\missing.mdx", true);
  CL_QueueCinematic("Cinematic\\Scene.mdx", true);
  CL_QueueCinematic("Movies\\colours.avi", false);
  testing::internal::CaptureStderr();
  CL_QueueCinematic("Movies\\ninth.avi", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CL_QueueCinematic: queue full, rejecting Movies\\ninth.avi\n");
  EXPECT_EQ(CL_CinematicQueueCount(), 8u);
  // The missing model fails, the next model plays.
  Console([] { EXPECT_TRUE(CL_StartNextCinematic(false)); });
  EXPECT_TRUE(cl_model_cinematic.active);
  EXPECT_EQ(CL_CinematicQueueCount(), 6u);
  CL_MovieCancel();
  // Only movies left: none while movies are not allowed.
  EXPECT_FALSE(CL_StartNextCinematic(false));
  EXPECT_EQ(CL_CinematicQueueCount(), 6u);
  EXPECT_TRUE(CL_StartNextCinematic(true));
  EXPECT_TRUE(cl_movie.active);
  EXPECT_EQ(CL_CinematicQueueCount(), 5u);
}

}  // namespace
