// Sound in the real program, heard through SDL's disk audio driver: the
// demo map's music and bell come out as the samples their files hold; a
// hostile server's sound and music names are refused, and a playlist
// pointing at a URL plays nothing and fetches nothing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/sound/snd_local.h"
#include "common/mpq/mpq.h"
#include "support/test_support.h"
#include "tests/common/net/net_test_socket.h"
#include "tools/mediafiles/media_files.h"

namespace {

using gvn_test::RunResult;

std::string Member(const std::string &archive, const char *name) {
  std::string bytes;
  mpq_archive_t *a = nullptr;
  if (!SFileOpenArchive(archive.c_str(), 0, 0, &a)) return bytes;
  mpq_file_t *f = nullptr;
  if (SFileOpenFileEx(a, name, 0, &f)) {
    bytes.resize(SFileGetFileSize(f, nullptr));
    uint32_t got = 0;
    SFileReadFile(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    SFileCloseFile(f);
  }
  SFileCloseArchive(a);
  return bytes;
}

// What FFmpeg makes of a music file, as the mixer's stream holds it:
// interleaved 16-bit stereo at 44100 Hz.
std::vector<int16_t> DecodeMusic(const std::string &path) {
  std::vector<int16_t> out;
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec *codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  AVCodecContext *context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[index]->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  SwrContext *swr = nullptr;
  auto take = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      if (!swr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_init(swr);
      }
      std::vector<int16_t> block(2 * (frame->nb_samples + 64));
      uint8_t *o = reinterpret_cast<uint8_t *>(block.data());
      int got = swr_convert(swr, &o, frame->nb_samples + 64, const_cast<const uint8_t **>(frame->extended_data),
                            frame->nb_samples);
      out.insert(out.end(), block.begin(), block.begin() + 2 * std::max(got, 0));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    take();
  }
  avcodec_send_packet(context, nullptr);
  take();
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return out;
}

std::vector<int16_t> ReadRaw(const std::string &path) {
  std::string bytes;
  gvn_test::ReadFile(path, &bytes);
  std::vector<int16_t> samples(bytes.size() / 2);
  memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Where `part` (interleaved stereo) lies in `whole`, near `around`: the
// frame offset where the most of its first `frames` frames agree within 1.
size_t Align(const std::vector<int16_t> &whole, const std::vector<int16_t> &part, size_t around, size_t frames,
             size_t *agreeing) {
  size_t best = 0, best_count = 0;
  size_t from = around > 8192 ? around - 8192 : 0;
  for (size_t at = from; at < around + 8192 && 2 * (at + frames) <= whole.size(); at++) {
    size_t count = 0;
    for (size_t i = 0; i < frames && 2 * i + 1 < part.size(); i += 7)
      count +=
          std::abs(whole[2 * (at + i)] - part[2 * i]) <= 1 && std::abs(whole[2 * (at + i) + 1] - part[2 * i + 1]) <= 1;
    if (count > best_count) best_count = count, best = at;
  }
  *agreeing = best_count;
  return best;
}

class SoundProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_ / "data";
    RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  gvn_test::RunOptions Options(const std::string &audio) const {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + home_.path(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + audio};
    options.timeout_seconds = 60;
    return options;
  }
  gvn_test::TempDir home_;
  std::string data_;
};

// One run of the demo map heard through the disk driver: what went wrong
// with the music or the bell, or nothing.
std::string HearTheDemo(const std::string &data, const std::string &audio, const gvn_test::RunOptions &options) {
  // Real time: the disk driver takes a buffer every 23 ms, as a sound card would.
  RunResult run = gvn_test::Run("veldmark", {"-data", data, "+map", "Demo", "+set", "com_frame_limit", "200"}, options);
  if (run.status != 0) return "the program failed: " + run.err;
  if (run.out.find("Unknown command") != std::string::npos) return "the game did not take the client's reports";
  std::vector<int16_t> heard = ReadRaw(audio);
  if (heard.size() < 2u * 44100 * 2) return "less than two seconds of sound";

  // The music: the demo's MP3 (or its WAV when FFmpeg could not encode one).
  std::string archive = data + "/War3.mpq";
  std::string music = Member(archive, "Sound\\Music\\mp3Music\\Demo.mp3");
  if (music.empty()) music = Member(archive, "Sound\\Music\\Demo.wav");
  if (music.empty()) return "no music in the archive";
  std::string music_path = audio + ".music";
  gvn_test::WriteFile(music_path, music);
  std::vector<int16_t> expected = DecodeMusic(music_path);
  if (expected.size() <= 2u * 44100 * 2) return "the music decodes to less than two seconds";
  size_t first = 0;
  while (2 * first < heard.size() && heard[2 * first] == 0 && heard[2 * first + 1] == 0) first++;
  size_t agreeing = 0;
  size_t start = Align(heard, expected, first, 22050, &agreeing);
  if (agreeing < 22050u / 7 * 99 / 100)
    return "the music's first half second differs: " + std::to_string(agreeing) + " of 3150 samples agree";

  // The bell rings a second into the game on top of the music: what is
  // left over is the bell's own samples, the same in both ears.
  std::vector<int16_t> rest;
  for (size_t i = start; 2 * i + 1 < heard.size() && 2 * (i - start) + 1 < expected.size(); i++) {
    rest.push_back(static_cast<int16_t>(heard[2 * i] - expected[2 * (i - start)]));
    rest.push_back(static_cast<int16_t>(heard[2 * i + 1] - expected[2 * (i - start) + 1]));
  }
  std::string bell_file = Member(archive, "Sound\\Interface\\Bell.wav");
  sound_data_t *bell = S_DecodeSound("Bell.wav", reinterpret_cast<const uint8_t *>(bell_file.data()), bell_file.size());
  if (!bell) return "the bell does not decode";
  std::vector<int16_t> bell_stereo;
  for (int i = 0; i < bell->frame_count; i++) bell_stereo.insert(bell_stereo.end(), 2, SoundSamples(bell)[i]);
  free(bell);
  size_t onset = 0;
  while (2 * onset + 1 < rest.size() && std::abs(rest[2 * onset]) < 300) onset++;
  if (2 * onset >= rest.size()) return "the bell was not heard";
  size_t ring = Align(rest, bell_stereo, onset, 11025, &agreeing);
  if (agreeing < 11025u / 7 * 99 / 100)
    return "the bell differs: " + std::to_string(agreeing) + " of 1575 samples agree, from frame " +
           std::to_string(onset + start);
  if (ring + start <= 44100u * 6 / 10) return "the bell rang at frame " + std::to_string(ring + start);
  return "";
}

TEST_F(SoundProgram, TheDemoMapsMusicAndBellComeOutAsTheirFilesHoldThem) {
  std::string audio = home_ / "out.raw";
  // A machine loaded past what real time allows lets the sound device run
  // dry for a moment, which shifts the music against its file: such a run
  // is heard again.
  std::string failures;
  for (int attempt = 0; attempt < 3; attempt++) {
    std::string failure = HearTheDemo(data_, audio, Options(audio));
    if (failure.empty()) return;
    failures += failure + "\n";
  }
  ADD_FAILURE() << failures;
}

// Copies an archive with one member replaced.
void Rewrite(const std::string &from, const std::string &to, const char *name, const std::string &bytes) {
  mpq_archive_t *in = nullptr, *out = nullptr;
  ASSERT_TRUE(SFileOpenArchive(from.c_str(), 0, 0, &in));
  ASSERT_TRUE(SFileCreateArchive(to.c_str(), 0, 64, &out));
  mpq_find_data_t found;
  mpq_find_t *find = SFileFindFirstFile(in, "*", &found);
  ASSERT_TRUE(find);
  do {
    if (strcmp(found.file_name, "(listfile)") == 0) continue;
    std::string member = strcmp(found.file_name, name) == 0 ? bytes : Member(from, found.file_name);
    ASSERT_TRUE(SFileAddFileFromBuffer(out, found.file_name, member.data(), static_cast<uint32_t>(member.size())));
  } while (SFileFindNextFile(find, &found));
  SFileFindClose(find);
  SFileCloseArchive(in);
  ASSERT_TRUE(SFileCloseArchive(out));
}

// The demo with a script whose loop body runs every half second (so that a
// client that joins late still gets it all), served by a dedicated server;
// the output of a client that plays the given number of frames against it.
RunResult JoinHostileServer(const std::string &home, const std::string &data, const std::string &loop,
                            const std::string &frames, const gvn_test::RunOptions &client_options) {
  std::string server_data = home + "/server";
  gvn_test::MakeDirs(server_data + "/Maps");
  std::string map;
  gvn_test::ReadFile(data + "/Maps/Demo.w3x", &map);
  gvn_test::WriteFile(server_data + "/Maps/Demo.w3x", map);
  std::string blizzard = Member(data + "/War3.mpq", "Scripts\\Blizzard.j");
  size_t at = blizzard.find("    set bj_demoWaves = 0\n");
  if (map.empty() || at == std::string::npos) return RunResult{-1, "", "the demo has no map or no Blizzard.j"};
  blizzard.insert(at, "    loop\n" + loop + "        call TriggerSleepAction(0.5)\n    endloop\n");
  Rewrite(data + "/War3.mpq", server_data + "/War3.mpq", "Scripts\\Blizzard.j", blizzard);
  uint16_t port = gvn_test::FreeUdpPort();
  gvn_test::RunOptions server_options;
  server_options.env = {"HOME=" + home};
  gvn_test::Process server(
      "veldmark", {"-data", server_data, "+dedicated", "1", "+set", "game_port", std::to_string(port), "+map", "Demo"},
      server_options);
  if (!server.WaitFor("Server initialized.", true, 20)) return RunResult{-1, "", "no server: " + server.Err()};
  RunResult run = gvn_test::Run(
      "veldmark", {"-data", data, "-connect", "127.0.0.1:" + std::to_string(port), "+set", "com_frame_limit", frames},
      client_options);
  server.Write("quit\n");
  server.Wait(20);
  return run;
}

TEST_F(SoundProgram, AHostileServersNamesAreRefusedAndItsUrlsNeverFetched) {
  gvn_test::TestListener listener;
  std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/music.mp3";
  // A loud file outside the client's game data, which only a name that
  // leaves the game folders could reach.
  std::string secret = gvn_media::WriteWav({}, gvn_media::Pcm16(std::vector<int16_t>(44100, 31111)));
  gvn_test::WriteFile(home_ / "secret.wav", secret);
  gvn_test::WriteFile(data_ + "/../secret.wav", secret);
  // The client's own data holds a playlist file that points at the URL and
  // at the secret file.
  gvn_test::MakeDirs(data_ + "/Sound/Music");
  gvn_test::WriteFile(data_ + "/Sound/Music/List.mp3",
                      "ffconcat version 1.0\nfile '" + url + "'\nfile '../../secret.wav'\n");
  gvn_test::WriteFile(data_ + "/Sound/Music/Live.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + url + "\n");

  // The server's script asks for all of it.
  std::string audio = home_ / "client.raw";
  RunResult run = JoinHostileServer(home_.path(), data_,
                                    "        call PlaySound(\"..\\\\secret.wav\")\n"
                                    "        call PlaySound(\"Sound\\\\..\\\\..\\\\..\\\\secret.wav\")\n"
                                    "        call PlaySound(\"" +
                                        home_.path() +
                                        "/secret.wav\")\n"
                                        "        call SetMapMusic(\"" +
                                        url +
                                        ";..\\\\..\\\\secret.wav;Sound\\\\Music\\\\List.mp3;"
                                        "Sound\\\\Music\\\\Live.mp3\", false, 0)\n"
                                        "        call PlayMusic(\"" +
                                        url + "\")\n",
                                    "250", Options(audio));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("CL_SendBegin"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[sound] ..\\secret.wav: refused: not a game path"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[sound] Sound\\..\\..\\..\\secret.wav: refused: not a game path"), std::string::npos);
  EXPECT_NE(run.err.find("[sound] " + url + ": refused: not a game path"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[sound] ..\\..\\secret.wav: refused: not a game path"), std::string::npos);
  EXPECT_NE(run.err.find("[sound] Sound\\Music\\List.mp3: not a music file this player reads"), std::string::npos);
  EXPECT_NE(run.err.find("[sound] Sound\\Music\\Live.mp3: not a music file this player reads"), std::string::npos);
  EXPECT_FALSE(listener.Contacted()) << "nothing was fetched";
  std::vector<int16_t> heard = ReadRaw(audio);
  ASSERT_FALSE(heard.empty());
  int loudest = 0;
  for (int16_t v : heard) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  EXPECT_LT(loudest, 25000) << "the secret file was never played";
}


// A server whose map music names an unreadable MP3 and a WAV of no
// samples, again and again: each file is tried once, and the client says
// once that nothing of the list can play.
TEST_F(SoundProgram, ADeadPlaylistIsToldOnce) {
  gvn_test::MakeDirs(data_ + "/Sound/Music");
  gvn_test::WriteFile(data_ + "/Sound/Music/Bad.mp3", "ID3 but no frames of music");
  gvn_test::WriteFile(data_ + "/Sound/Music/Empty.wav", gvn_media::WriteWav({}, gvn_media::Pcm16({})));
  RunResult run = JoinHostileServer(
      home_.path(), data_,
      "        call SetMapMusic(\"Sound\\\\Music\\\\Bad.mp3;Sound\\\\Music\\\\Empty.wav\", false, 0)\n", "400",
      Options(home_ / "client.raw"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(gvn_test::CountOf(run.err, "[sound] Sound\\Music\\Bad.mp3: not a music file this player reads"), 1u) << run.err;
  EXPECT_EQ(gvn_test::CountOf(run.err, "[sound] no track of the playlist can play: the music stops"), 1u) << run.err;
}


// Small sound files that decode to long sounds (8-bit at 1000 Hz: each
// 1.7 MB file becomes 150 MB of samples): past s_max_decoded_mb the client
// refuses them, one message each, and keeps playing.
TEST_F(SoundProgram, HostileSoundsStayWithinTheDecodedBound) {
  std::string slow = gvn_media::WriteWav({1, 1, 1000, 8}, std::string(1700000, '\x90'));
  gvn_test::MakeDirs(data_ + "/Sound/Slow");
  for (const char *name : {"A", "B", "C"}) gvn_test::WriteFile(data_ + "/Sound/Slow/" + name + ".wav", slow);
  RunResult run = JoinHostileServer(home_.path(), data_,
                                    "        call PlaySound(\"Sound\\\\Slow\\\\A.wav\")\n"
                                    "        call PlaySound(\"Sound\\\\Slow\\\\B.wav\")\n"
                                    "        call PlaySound(\"Sound\\\\Slow\\\\C.wav\")\n",
                                    "250", Options(home_ / "client.raw"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(gvn_test::CountOf(run.err, ": refused: the decoded sounds would take more than s_max_decoded_mb (256 MB)\n"), 2u)
      << run.err;
  EXPECT_LT(run.max_rss_kb, 2L << 20) << "peak " << run.max_rss_kb << " kB";
}

}  // namespace

