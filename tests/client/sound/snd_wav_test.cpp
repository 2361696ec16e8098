// Sound files: WAV of every kind from our own writer, IMA ADPCM and MP3
// files made by FFmpeg's encoders and compared with FFmpeg's decoders, the
// refusals with their exact texts, and when a failed file is tried again.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/core/cvar.h"
#include "tests/client/sound/snd_fixture.h"

using gvn_media::Samples;
using gvn_media::WavSpec;
using gvn_media::WriteWav;
using snd_test::SoundTest;

namespace {

struct SoundFree {
  void operator()(sound_data_t *data) const { free(data); }
};
using Sound = std::unique_ptr<sound_data_t, SoundFree>;

// Decodes from a heap block of exactly the file's size, so a read past its
// end is caught by the sanitizers.
Sound Decode(const std::string &bytes, std::string *err = nullptr) {
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  testing::internal::CaptureStderr();
  sound_data_t *data = S_DecodeSound("test.wav", exact.data(), exact.size());
  std::string text = testing::internal::GetCapturedStderr();
  if (err) *err = text;
  return Sound(data);
}

std::vector<int16_t> SamplesOf(const Sound &sound) {
  const int16_t *p = SoundSamples(sound.get());
  return std::vector<int16_t>(p, p + sound->frame_count);
}

TEST(Wav, PcmOfEveryWidthAndFloat) {
  std::vector<int32_t> values = {0, 12345, -12345, 32767, -32768, 256, -256};
  struct Kind {
    uint16_t tag, bits;
    bool extensible;
  } kinds[] = {{1, 16, false}, {1, 24, false}, {1, 32, false}, {1, 16, true}, {1, 24, true}};
  for (const Kind &k : kinds) {
    WavSpec spec;
    spec.tag = k.tag;
    spec.bits = k.bits;
    spec.extensible = k.extensible;
    Sound sound = Decode(WriteWav(spec, Samples(values, k.bits)));
    ASSERT_TRUE(sound) << k.bits;
    EXPECT_EQ(SamplesOf(sound), std::vector<int16_t>(values.begin(), values.end())) << k.bits << " bits";
    EXPECT_EQ(sound->loop_start, -1);
  }
  // 8 bits keep the top byte.
  WavSpec eight;
  eight.bits = 8;
  Sound sound = Decode(WriteWav(eight, Samples({0, 12345, -12345, 32767}, 8)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{0, 48 * 256, -49 * 256, 127 * 256}));
}

TEST(Wav, FloatSamplesClampAtFullScale) {
  WavSpec spec;
  spec.tag = 3;
  spec.bits = 32;
  Sound sound = Decode(WriteWav(spec, gvn_media::FloatSamples({1.5f, -2.0f, 0.5f, -0.25f, 0})));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{32767, -32767, 16383, -8191, 0}));
  spec.extensible = true;
  EXPECT_TRUE(Decode(WriteWav(spec, gvn_media::FloatSamples({0.1f}))));
}

TEST(Wav, StereoIsAveraged) {
  WavSpec spec;
  spec.channels = 2;
  spec.bits = 8;
  // Bytes 0x80 and 0xFF: 0 and 127 x 256, whose mean is 127 x 128.
  Sound sound = Decode(WriteWav(spec, std::string("\x80\xff", 2)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), std::vector<int16_t>{127 * 128});
  spec.bits = 16;
  sound = Decode(WriteWav(spec, Samples({1000, 3000, -5, -6}, 16)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{2000, -5}));
}

TEST(Wav, OtherRatesAreBroughtToTheMixingRate) {
  WavSpec spec;
  spec.rate = 22050;
  spec.cue = 3;
  Sound sound = Decode(WriteWav(spec, Samples({1, 2, 3, 4, 5}, 16)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(sound->loop_start, 6);  // a cue at n loops from 2n
  spec.rate = 88200;
  spec.cue = -1;
  sound = Decode(WriteWav(spec, Samples({1, 2, 3, 4, 5, 6}, 16)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{1, 3, 5}));
  // A padded block align is stepped over.
  WavSpec padded;
  padded.block_align = 4;
  sound = Decode(WriteWav(padded, Samples({7, 99, 8, 99}, 16)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{7, 8}));
}

TEST(Wav, RefusalsNameTheFileAndTheFormat) {
  struct Bad {
    std::string bytes;
    const char *message;
  };
  WavSpec mono;
  WavSpec zero_rate;
  zero_rate.rate = 0;
  WavSpec slow;
  slow.rate = 999;
  WavSpec fast;
  fast.rate = 192001;
  WavSpec narrow;
  narrow.channels = 2;
  narrow.block_align = 2;
  WavSpec ms_adpcm;
  ms_adpcm.tag = 2;
  ms_adpcm.bits = 4;
  ms_adpcm.block_align = 256;
  WavSpec tiny_adpcm;
  tiny_adpcm.tag = 0x11;
  tiny_adpcm.bits = 4;
  tiny_adpcm.block_align = 4;
  WavSpec odd_bits;
  odd_bits.bits = 12;
  std::string no_data = WriteWav(mono, "");
  no_data = no_data.substr(0, no_data.size() - 8);  // drop the data chunk
  no_data.replace(4, 4, std::string("\x1c\x00\x00\x00", 4));
  Bad bad[] = {
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16),
       "[sound] test.wav: missing or empty fmt chunk (format 0x0000, 0 channels, 0 bits)\n"},
      {WriteWav(zero_rate, Samples({1}, 16)),
       "[sound] test.wav: missing or empty fmt chunk (format 0x0001, 1 channels, 16 bits)\n"},
      {no_data, "[sound] test.wav: missing data chunk (format 0x0001, 1 channels, 16 bits)\n"},
      {WriteWav(narrow, Samples({1, 2}, 16)),
       "[sound] test.wav: block align smaller than one frame (format 0x0001, 2 channels, 16 bits)\n"},
      {WriteWav(ms_adpcm, std::string(256, 'x')),
       "[sound] test.wav: unsupported WAV format (format 0x0002, 1 channels, 4 bits)\n"},
      {WriteWav(odd_bits, Samples({1}, 16)),
       "[sound] test.wav: unsupported WAV format (format 0x0001, 1 channels, 12 bits)\n"},
      {WriteWav(tiny_adpcm, std::string(8, 'x')),
       "[sound] test.wav: IMA ADPCM block too small (format 0x0011, 1 channels, 4 bits)\n"},
      {WriteWav(slow, Samples({1}, 16)),
       "[sound] test.wav: sample rate out of range (format 0x0001, 1 channels, 16 bits)\n"},
      {WriteWav(fast, Samples({1}, 16)),
       "[sound] test.wav: sample rate out of range (format 0x0001, 1 channels, 16 bits)\n"},
      {WriteWav(mono, ""), "[sound] test.wav: WAV format 0x0001 holds no decodable audio\n"},
      {"just some text, no sound at all\n", "[sound] test.wav: neither a RIFF/WAVE file nor MPEG audio frames\n"},
  };
  for (const Bad &b : bad) {
    std::string err;
    EXPECT_FALSE(Decode(b.bytes, &err));
    EXPECT_EQ(err, b.message);
  }
}

TEST(Wav, SoundsTooLongToKeepDecodedAreRefused) {
  // 1,900 seconds at 1,000 Hz: more than half an hour at the mixing rate.
  WavSpec slow;
  slow.rate = 1000;
  slow.bits = 8;
  std::string err;
  EXPECT_FALSE(Decode(WriteWav(slow, std::string(1900000, '\x80')), &err));
  EXPECT_EQ(err, "[sound] test.wav: too long to keep decoded (83790000 frames)\n");
  // 1,700 seconds are kept.
  Sound kept = Decode(WriteWav(slow, std::string(1700000, '\x80')));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->frame_count, 1700000 * 441 / 10);
}

TEST(Wav, DamagedChunkSizesReadOnlyWhatIsThere) {
  // A data chunk that claims more than the file holds plays what is there.
  WavSpec spec;
  spec.declared_data = 1000000;
  Sound sound = Decode(WriteWav(spec, Samples({5, 6, 7}, 16)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{5, 6, 7}));
  // Odd-sized chunks are padded; unknown chunks are stepped over.
  std::string fmt;
  gvn_media::Put16(&fmt, 1);
  gvn_media::Put16(&fmt, 1);
  gvn_media::Put32(&fmt, 44100);
  gvn_media::Put32(&fmt, 88200);
  gvn_media::Put16(&fmt, 2);
  gvn_media::Put16(&fmt, 16);
  std::string body = "WAVE" + gvn_media::Chunk("junk", "abc") + gvn_media::Chunk("fmt ", fmt) +
                     gvn_media::Chunk("data", Samples({9}, 16)) + gvn_media::Chunk("data", Samples({1, 2}, 16));
  std::string file = "RIFF";
  gvn_media::Put32(&file, static_cast<uint32_t>(body.size()));
  sound = Decode(file + body);
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), std::vector<int16_t>{9});  // the first data chunk
}

TEST(Wav, ImaAdpcmStepsByTheStandardTables) {
  WavSpec spec;
  spec.tag = 0x11;
  spec.bits = 4;
  spec.block_align = 8;
  // Header: sample 0, step index 0; then codes 7, 9 and six zeros.
  std::string block("\0\0\0\0\x97\0\0\0", 8);
  Sound sound = Decode(WriteWav(spec, block));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{0, 11, 5, 6, 7, 8, 9, 10, 11}));
  // Two channels: headers side by side, then a 4-byte word for each; the
  // right channel holds 100 throughout.
  spec.channels = 2;
  spec.block_align = 16;
  std::string stereo("\0\0\0\0\x64\0\0\0\x97\0\0\0\0\0\0\0", 16);
  sound = Decode(WriteWav(spec, stereo));
  ASSERT_TRUE(sound);
  EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{50, 55, 52, 53, 53, 54, 54, 55, 55}));
  // A step index above 88 counts as 88, and samples stay inside 16 bits.
  spec.channels = 1;
  spec.block_align = 8;
  std::string loud("\xff\x7f\xff\0\x77\x77\x77\x77", 8);
  sound = Decode(WriteWav(spec, loud));
  ASSERT_TRUE(sound);
  for (int16_t v : SamplesOf(sound)) EXPECT_EQ(v, 32767);
}

// What FFmpeg's own decoder makes of a file, mixed down to mono as the
// mixer does.
std::vector<int16_t> FFmpegMono(const std::string &path) {
  std::vector<int16_t> out;
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const AVCodec *codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
  AVCodecContext *context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[0]->codecpar);
  avcodec_open2(context, codec, nullptr);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      int channels = frame->ch_layout.nb_channels;
      for (int i = 0; i < frame->nb_samples; i++) {
        int sum = 0;
        for (int c = 0; c < channels; c++)
          sum += frame->format == AV_SAMPLE_FMT_S16P ? reinterpret_cast<int16_t *>(frame->data[c])[i]
                                                     : reinterpret_cast<int16_t *>(frame->data[0])[i * channels + c];
        out.push_back(static_cast<int16_t>(sum / channels));
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    take();
  }
  avcodec_send_packet(context, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return out;
}

class Encoded : public ::testing::Test {
 protected:
  std::string Read(const std::string &path) {
    std::string bytes;
    EXPECT_TRUE(gvn_test::ReadFile(path, &bytes));
    return bytes;
  }
  gvn_test::TempDir tmp_;
};

TEST_F(Encoded, ImaAdpcmMatchesFFmpegsDecoder) {
  struct Case {
    int channels, rate, block_align;
  } cases[] = {{1, 44100, 512}, {2, 44100, 1024}, {1, 22050, 32}, {2, 44100, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, block " << c.block_align);
    std::string path = tmp_ / "adpcm.wav";
    ASSERT_TRUE(gvn_media::EncodeAudioFile(path, "wav", "adpcm_ima_wav", gvn_media::Tone(440, c.rate, 5000, c.channels),
                                           c.channels, c.rate, 0, c.block_align));
    std::vector<int16_t> reference = FFmpegMono(path);
    ASSERT_FALSE(reference.empty());
    Sound sound = Decode(Read(path));
    ASSERT_TRUE(sound);
    std::vector<int16_t> ours = SamplesOf(sound);
    ASSERT_EQ(ours.size(), reference.size() * 44100 / c.rate);
    // FFmpeg computes each step as ((2 x code + 1) x step) >> 3, the standard
    // table form adds shifted steps: they round apart by a little.
    for (size_t i = 0; i < ours.size(); i++) ASSERT_NEAR(ours[i], reference[i * c.rate / 44100], 32) << "frame " << i;
  }
}

TEST_F(Encoded, AShortLastAdpcmBlockIsDecodedFromItsOwnBytes) {
  std::string path = tmp_ / "adpcm.wav";
  ASSERT_TRUE(
      gvn_media::EncodeAudioFile(path, "wav", "adpcm_ima_wav", gvn_media::Tone(300, 44100, 4000), 1, 44100, 0, 256));
  std::vector<int16_t> reference = FFmpegMono(path);
  std::string file = Read(path);
  size_t data = file.find("data");
  ASSERT_NE(data, std::string::npos);
  std::string blocks = file.substr(data + 8, 256 * 3);
  // Three whole blocks (505 frames each), then 4 header bytes and 2 words.
  std::string cut = blocks + file.substr(data + 8 + 256 * 3, 4 + 8);
  WavSpec spec;
  spec.tag = 0x11;
  spec.bits = 4;
  spec.block_align = 256;
  Sound sound = Decode(WriteWav(spec, cut));
  ASSERT_TRUE(sound);
  std::vector<int16_t> ours = SamplesOf(sound);
  ASSERT_EQ(ours.size(), 3u * 505 + 1 + 16);
  for (size_t i = 0; i < ours.size(); i++) ASSERT_NEAR(ours[i], reference[i], 32) << "frame " << i;
  // A fact count shorter than the blocks ends it there.
  spec.fact = 600;
  sound = Decode(WriteWav(spec, cut));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->frame_count, 600);
  // Only a header, or less, of a last block adds its header sample or nothing.
  spec.fact = -1;
  EXPECT_EQ(Decode(WriteWav(spec, blocks + file.substr(data + 8 + 256 * 3, 5)))->frame_count, 3 * 505 + 1);
  EXPECT_EQ(Decode(WriteWav(spec, blocks + file.substr(data + 8 + 256 * 3, 3)))->frame_count, 3 * 505);
}

TEST_F(Encoded, Mp3FilesAndMp3InsideWav) {
  std::string path = tmp_ / "tone.mp3";
  ASSERT_TRUE(
      gvn_media::EncodeAudioFile(path, "mp3", "libmp3lame", gvn_media::Tone(441, 44100, 44100), 1, 44100, 128000));
  std::string mp3 = Read(path);
  Sound sound = Decode(mp3);
  ASSERT_TRUE(sound);
  // A second of sound, with the encoder's lead-in and padding around it.
  EXPECT_GE(sound->frame_count, 44100);
  EXPECT_LE(sound->frame_count, 44100 + 4 * 1152);
  EXPECT_EQ(sound->loop_start, -1);
  // 441 Hz: 441 sign changes in half a second.
  std::vector<int16_t> samples = SamplesOf(sound);
  int changes = 0;
  for (size_t i = 5000; i < 5000 + 44100 / 2; i++) changes += (samples[i - 1] < 0) != (samples[i] < 0);
  EXPECT_NEAR(changes, 441, 6);

  // Stereo at half the rate comes out twice as long, as mono.
  ASSERT_TRUE(
      gvn_media::EncodeAudioFile(path, "mp3", "libmp3lame", gvn_media::Tone(441, 22050, 22050, 2), 2, 22050, 64000));
  sound = Decode(Read(path));
  ASSERT_TRUE(sound);
  EXPECT_GE(sound->frame_count, 44100);
  EXPECT_LE(sound->frame_count, 44100 + 8 * 1152);

  WavSpec wrapped;
  wrapped.tag = 0x55;
  wrapped.bits = 0;
  wrapped.block_align = 1;
  Sound inside = Decode(WriteWav(wrapped, mp3));
  ASSERT_TRUE(inside);
  EXPECT_GE(inside->frame_count, 44100);
  std::string err;
  EXPECT_FALSE(Decode(WriteWav(wrapped, "not mpeg at all"), &err));
  EXPECT_EQ(err, "[sound] test.wav: WAV format 0x0055 holds no decodable audio\n");
}

TEST_F(Encoded, DamagedMp3FramesAreSkippedNotFatal) {
  std::string path = tmp_ / "tone.mp3";
  ASSERT_TRUE(
      gvn_media::EncodeAudioFile(path, "mp3", "libmp3lame", gvn_media::Tone(441, 44100, 44100), 1, 44100, 128000));
  std::string mp3 = Read(path);
  for (size_t i = mp3.size() / 3; i < mp3.size() / 3 + 400; i++) mp3[i] = static_cast<char>(i * 7);
  Sound sound = Decode(mp3);
  ASSERT_TRUE(sound);
  EXPECT_GT(sound->frame_count, 30000);
  // Cut in the middle of a frame.
  EXPECT_TRUE(Decode(mp3.substr(0, mp3.size() / 2 + 17)));
}

class Loading : public SoundTest {};

TEST_F(Loading, AFailedFileIsTriedAgainOnlyInTheNextPass) {
  Put("Sound\\late.wav", "not yet a sound");
  sfx_t *sfx = S_FindSfx("Sound\\late.wav");
  ASSERT_TRUE(sfx);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(S_LoadSfx(sfx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[sound] Sound\\late.wav: neither a RIFF/WAVE file nor MPEG audio frames\n");
  PutConstant("Sound\\late.wav", 10);
  EXPECT_FALSE(S_LoadSfx(sfx));
  S_BeginRegistration();
  EXPECT_TRUE(S_LoadSfx(sfx));
  // Names are one entry whatever their case.
  EXPECT_EQ(S_FindSfx("SOUND\\LATE.WAV"), sfx);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(S_LoadSfx(S_FindSfx("Sound\\missing.wav")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[sound] Sound\\missing.wav: failed to read audio file\n");
}

TEST_F(Loading, TheSoundArrayGrowsAndKeepsItsOrder) {
  for (int i = 0; i < 200; i++) ASSERT_TRUE(S_FindSfx(("s" + std::to_string(i) + ".wav").c_str()));
  EXPECT_EQ(s.sound_count, 200u);
  EXPECT_GE(s.sound_capacity, 200u);
  EXPECT_STREQ(s.sounds[199].path, "s199.wav");
  std::string long_name(600, 'x');
  sfx_t *sfx = S_FindSfx(long_name.c_str());
  ASSERT_TRUE(sfx);
  EXPECT_EQ(strlen(sfx->path), 511u);
}


// Small files that decode to long sounds: all decoded sounds together stay
// within s_max_decoded_mb; a sound past it is refused with one message,
// and the room comes back when a registration pass drops sounds.
TEST_F(Loading, TheDecodedSoundsTogetherStayWithinTheirBound) {
  Cvar_Set("s_max_decoded_mb", "1");
  // 5000 bytes of 8-bit samples at 1000 Hz: 220500 frames, 441 kB decoded.
  std::string slow = gvn_media::WriteWav({1, 1, 1000, 8}, std::string(5000, '\x90'));
  for (const char *name : {"Sound\\a.wav", "Sound\\b.wav", "Sound\\c.wav"}) Put(name, slow);
  EXPECT_TRUE(S_LoadSfx(S_FindSfx("Sound\\a.wav")));
  EXPECT_TRUE(S_LoadSfx(S_FindSfx("Sound\\b.wav")));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(S_LoadSfx(S_FindSfx("Sound\\c.wav")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[sound] Sound\\c.wav: refused: the decoded sounds would take more than s_max_decoded_mb (1 MB)\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(S_LoadSfx(S_FindSfx("Sound\\c.wav")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "one message";
  // A sound that still fits loads.
  PutConstant("Sound\\short.wav", 1000);
  EXPECT_TRUE(S_LoadSfx(S_FindSfx("Sound\\short.wav")));

  S_BeginRegistration();
  S_RegisterSound("Sound\\a.wav");
  S_RegisterSound("Sound\\c.wav");
  S_EndRegistration();
  EXPECT_TRUE(S_LoadSfx(S_FindSfx("Sound\\c.wav"))) << "b's room is free again";
  Cvar_Set("s_max_decoded_mb", "256");
}

// A host that signs on again naming another long sound: the bound counts
// every sound held, so the old one, which the new pass does not name, goes
// before the new one decodes instead of both being held together. A sound
// the pass names is never what goes.
TEST_F(Loading, TheBoundCountsEverySoundHeldAcrossASignOnAgain) {
  Cvar_Set("s_max_decoded_mb", "1");
  // 7000 bytes of 8-bit samples at 1000 Hz: 308700 frames, 617 kB decoded.
  std::string slow = gvn_media::WriteWav({1, 1, 1000, 8}, std::string(7000, '\x90'));
  for (const char *name : {"Sound\\First.wav", "Sound\\Second.wav", "Sound\\Third.wav"}) Put(name, slow);
  auto held = [] {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < s.sound_count; i++)
      if (s.sounds[i].data) bytes += static_cast<uint64_t>(s.sounds[i].data->frame_count) * 2;
    return bytes;
  };
  S_BeginRegistration();
  S_RegisterSound("Sound\\First.wav");
  S_EndRegistration();
  ASSERT_TRUE(S_FindSfx("Sound\\First.wav")->data);
  S_BeginRegistration();
  S_RegisterSound("Sound\\Second.wav");
  EXPECT_TRUE(S_FindSfx("Sound\\Second.wav")->data);
  EXPECT_LE(held(), 1u << 20) << "the old sound went before the new one was held beside it";
  EXPECT_FALSE(S_FindSfx("Sound\\First.wav")->data);
  testing::internal::CaptureStderr();
  S_RegisterSound("Sound\\Third.wav");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(S_FindSfx("Sound\\Third.wav")->data) << "the pass's own sound stays: the third does not fit";
  EXPECT_NE(log.find("Sound\\Third.wav: refused"), std::string::npos) << log;
  EXPECT_TRUE(S_FindSfx("Sound\\Second.wav")->data);
  S_EndRegistration();
  EXPECT_LE(held(), 1u << 20);
  Cvar_Set("s_max_decoded_mb", "256");
}

}  // namespace
