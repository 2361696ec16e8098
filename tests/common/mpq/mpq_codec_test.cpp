// The sector codecs: PKWare DCL explode, IMA ADPCM, adaptive Huffman and the
// order in which a stored sector is tried against them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_codecs.h"
#include "common/api/blast.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

std::string Samples(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
  }
  return s;
}

struct BlastResult {
  int code;
  std::string out;
};

BlastResult Explode(const std::string &in, unsigned refuse_after = ~0u) {
  struct sink {
    std::string out;
    unsigned limit;
  } s{{}, refuse_after};
  unsigned left = unsigned(in.size());
  auto *next = reinterpret_cast<unsigned char *>(const_cast<char *>(in.data()));
  int code = blast(
      [](void *, unsigned char **) -> unsigned { return 0; }, nullptr,
      [](void *context, unsigned char *data, unsigned length) -> int {
        auto *k = static_cast<sink *>(context);
        if (k->out.size() + length > k->limit) return 1;
        k->out.append(reinterpret_cast<char *>(data), length);
        return 0;
      },
      &s, &left, &next);
  return {code, s.out};
}

std::string Text(size_t size, uint32_t seed) {
  static const char *words[] = {"footman ", "peasant ", "gold mine ", "\r\n", "call to arms ", "lumber ", "AIAI", "\t"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % 8];
  s.resize(size);
  return s;
}

std::string Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char &c : s) c = char(rng());
  return s;
}

TEST(Blast, DecodesTheClassicExampleStream) {
  BlastResult r = Explode(Bytes({0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}));
  EXPECT_EQ(r.code, BLAST_OK);
  EXPECT_EQ(r.out, "AIAIAIAIAIAIA");
}

TEST(Blast, HandAssembledStreams) {
  struct Case {
    const char *name;
    std::string in;
    int code;
    std::string out;
  } cases[] = {
      // Binary literal 'A', then the end code: flag 1, length code 0000000
      // (symbol 15 inverted) and 8 extra bits 0xFF.
      {"literal then end", Bytes({0x00, 0x04, 0x82, 0x02, 0xFE, 0x01}), BLAST_OK, "A"},
      // A match as the very first token points before the output.
      {"distance before the start", Bytes({0x00, 0x04, 0x1F, 0x00}), BLAST_DISTANCE_TOO_FAR, ""},
      {"empty input", "", BLAST_INPUT_EXHAUSTED, ""},
      {"header only", Bytes({0x00, 0x06}), BLAST_INPUT_EXHAUSTED, ""},
      {"literal mode 2", Bytes({0x02, 0x04, 0x00}), BLAST_BAD_LITERAL_MODE, ""},
      {"dictionary 3", Bytes({0x00, 0x03, 0x00}), BLAST_BAD_DICTIONARY, ""},
      {"dictionary 7", Bytes({0x01, 0x07, 0x00}), BLAST_BAD_DICTIONARY, ""},
      {"cut inside a literal", Bytes({0x00, 0x04, 0x82}), BLAST_INPUT_EXHAUSTED, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BlastResult r = Explode(c.in);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
  }
}

TEST(Blast, RoundTripsEveryModeAndDictionary) {
  const std::string inputs[] = {"", "x", Text(300, 1), Text(9000, 2), Random(5000, 3), std::string(20000, 'z'),
                                Text(4096, 4) + Random(100, 5) + Text(4096, 4)};
  for (int mode : {0, 1}) {
    for (int dict : {4, 5, 6}) {
      for (const std::string &in : inputs) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " dict " + std::to_string(dict) + " size " +
                     std::to_string(in.size()));
        BlastResult r = Explode(mpq_test::Implode(in, mode, dict));
        ASSERT_EQ(r.code, BLAST_OK);
        ASSERT_EQ(r.out, in);
      }
    }
  }
}

TEST(Blast, StopsWhenTheOutputIsRefusedAndTakesInputInPieces) {
  std::string in = Text(10000, 7);
  std::string packed = mpq_test::Implode(in, 1, 6);
  EXPECT_EQ(Explode(packed, 5000).code, BLAST_OUTPUT_REFUSED);

  // Input handed over three bytes at a time through the callback.
  struct feed {
    const std::string *data;
    size_t at;
  } f{&packed, 0};
  std::string out;
  int code = blast(
      [](void *context, unsigned char **buffer) -> unsigned {
        auto *k = static_cast<feed *>(context);
        if (k->at >= k->data->size()) return 0;
        *buffer = reinterpret_cast<unsigned char *>(const_cast<char *>(k->data->data() + k->at));
        unsigned n = unsigned(std::min<size_t>(3, k->data->size() - k->at));
        k->at += n;
        return n;
      },
      &f,
      [](void *context, unsigned char *data, unsigned length) -> int {
        static_cast<std::string *>(context)->append(reinterpret_cast<char *>(data), length);
        return 0;
      },
      &out, nullptr, nullptr);
  EXPECT_EQ(code, BLAST_OK);
  EXPECT_EQ(out, in);
}

std::string Adpcm(const std::string &in, uint32_t room, int channels, bool *ok = nullptr) {
  std::string out(room, '\0');
  uint32_t produced = 0;
  bool result = Mpq_AdpcmDecode(reinterpret_cast<const uint8_t *>(in.data()), uint32_t(in.size()),
                                reinterpret_cast<uint8_t *>(out.data()), room, channels, &produced);
  if (ok) *ok = result;
  out.resize(produced);
  return out;
}

TEST(Adpcm, HandWorkedVectors) {
  struct Case {
    const char *name;
    std::string in;
    int channels;
    uint32_t room;
    std::string out;
  } cases[] = {
      // shift 2, sample 1000; 0x05: 494>>2 + 494 + 494>>2 = 740 up; 0x45 at
      // index 46: 149 + 598 + 149 = 896 down; 0x80 repeats; 0x81 moves the
      // index to 55 silently; 0x00: 1411>>2 = 352 up.
      {"mono", Bytes({0, 2, 0xE8, 0x03, 0x05, 0x45, 0x80, 0x81, 0x00}), 1, 64,
       Samples({1000, 1740, 844, 844, 1196})},
      // shift 1, samples 100 and -100; 0x81 keeps the next code on the left
      // channel: 0x02 at index 52 adds 530 + 530.
      {"stereo", Bytes({0, 1, 100, 0, 0x9C, 0xFF, 0x01, 0x41, 0x81, 0x02, 0x00}), 2, 64,
       Samples({100, -100, 841, -841, 1901, -594})},
      {"initial sample only", Bytes({0, 4, 0x34, 0x12}), 1, 64, Samples({0x1234})},
      {"clamped high", Bytes({0, 0, 0x00, 0x7F, 0x3F}), 1, 64, Samples({32512, 32767})},
      {"clamped low", Bytes({0, 0, 0x00, 0x80, 0x7F}), 1, 64, Samples({-32768, -32768})},
      {"stops without room", Bytes({0, 2, 0xE8, 0x03, 0x05, 0x45, 0x80}), 1, 5, Samples({1000, 1740})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    EXPECT_EQ(Adpcm(c.in, c.room, c.channels, &ok), c.out);
    EXPECT_TRUE(ok);
  }
  bool ok = true;
  EXPECT_EQ(Adpcm(Bytes({0, 2, 1}), 64, 1, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Adpcm(Bytes({0, 2, 1, 2, 3}), 64, 2, &ok), "");
  EXPECT_FALSE(ok);
}

TEST(Adpcm, DecodesWhatTheTestEncoderMade) {
  std::string wave;
  for (int i = 0; i < 3000; i++) {
    int v = int(12000 * __builtin_sin(i / 9.0)) + (i % 7) * 40;
    wave += Samples({v});
  }
  for (int channels : {1, 2}) {
    std::string expected;
    std::string packed = mpq_test::AdpcmEncode(wave, channels, 4, &expected);
    EXPECT_EQ(Adpcm(packed, uint32_t(wave.size()), channels), expected);
  }
}

std::string Huff(const std::string &in, uint32_t room, bool *ok) {
  std::string out(room, '\0');
  uint32_t produced = 0;
  *ok = Mpq_HuffDecode(reinterpret_cast<const uint8_t *>(in.data()), uint32_t(in.size()),
                       reinterpret_cast<uint8_t *>(out.data()), room, &produced);
  out.resize(produced);
  return out;
}

TEST(Huffman, HandWorkedVectors) {
  // In the initial tree the end code is 1010010101, the escape 1010010100
  // and byte 0 is 10011 (bits from the root, sent least significant first).
  struct Case {
    const char *name;
    std::string in;
    uint32_t room;
    bool ok;
    std::string out;
  } cases[] = {
      {"end only", Bytes({7, 0xA5, 0x02}), 16, true, ""},
      {"byte 0 then end", Bytes({7, 0xB9, 0x54}), 16, true, Bytes({0})},
      {"escaped 0x33 fills the output", Bytes({7, 0xA5, 0xCC, 0x00}), 1, true, Bytes({0x33})},
      {"escape without its byte", Bytes({7, 0xA5, 0x00}), 16, false, ""},
      {"no end code", Bytes({7, 0xB9}), 16, false, Bytes({0})},
      {"profile 0", Bytes({0, 0xA5, 0x02}), 16, false, ""},
      {"empty", "", 16, false, ""},
      {"output already full", Bytes({7, 0xB9, 0x54}), 0, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = !c.ok;
    std::string out = Huff(c.in, c.room, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(Huffman, RoundTripsThroughTheAdaptiveTree) {
  std::string wave;
  for (int i = 0; i < 2000; i++) wave += Samples({int(9000 * __builtin_sin(i / 5.0))});
  const std::string inputs[] = {"", Bytes({0, 1, 64, 65, 128, 129}), Random(3000, 9), Text(2000, 10),
                                mpq_test::AdpcmEncode(wave, 1), mpq_test::AdpcmEncode(wave, 2)};
  for (const std::string &in : inputs) {
    SCOPED_TRACE(in.size());
    bool ok = false;
    EXPECT_EQ(Huff(mpq_test::HuffEncode(in), uint32_t(in.size()) + 16, &ok), in);
    EXPECT_TRUE(ok);
  }
}

TEST(Huffman, GrowsToItsFullPoolAndSurvivesNoise) {
  // Every byte value the profile lacks arrives escaped: 222 escapes add two
  // nodes each and use the pool of 515 nodes up exactly.
  std::string in;
  for (int round = 0; round < 3; round++)
    for (int v = 255; v >= 0; v--) in.push_back(char(v));
  bool ok = false;
  EXPECT_EQ(Huff(mpq_test::HuffEncode(in), uint32_t(in.size()), &ok), in);
  EXPECT_TRUE(ok);
  for (uint32_t trial = 0; trial < 50; trial++) Huff(Bytes({7}) + Random(2000, trial), 4096, &ok);
}

struct SectorCase {
  const char *name;
  std::string stored;
  uint32_t expected;
  bool ok;
  std::string out;  // checked when ok
};

TEST(SectorDecode, TriesTheMethodsInOrder) {
  std::string text = Text(4096, 20);
  std::string wave;
  for (int i = 0; i < 2048; i++) wave += Samples({int(7000 * __builtin_sin(i / 3.0))});
  std::string mono_expected, stereo_expected;
  std::string mono = mpq_test::AdpcmEncode(wave, 1, 4, &mono_expected);
  std::string stereo = mpq_test::AdpcmEncode(wave, 2, 4, &stereo_expected);
  std::string random = Random(300, 21);
  std::string only_end = Bytes({7, 0xA5, 0x02});
  std::string masked_raw = std::string(1, '\x02') + mpq_test::Deflate(random, 9, -15);

  SectorCase cases[] = {
      {"stored size equal to the sector", text, 4096, true, text},
      {"zlib with its method byte", std::string(1, '\x02') + mpq_test::Deflate(text), 4096, true, text},
      {"zlib without any method byte", mpq_test::Deflate(text), 4096, true, text},
      {"raw deflate behind 0x02 is taken as stored", masked_raw, 200, true, masked_raw.substr(0, 200)},
      {"raw deflate behind 0x02, too short", std::string(1, '\x02') + mpq_test::Deflate(text, 9, -15), 4096, false, ""},
      {"pkware binary", std::string(1, '\x08') + mpq_test::Implode(text, 0, 6), 4096, true, text},
      {"pkware ascii", std::string(1, '\x08') + mpq_test::Implode(text, 1, 4), 4096, true, text},
      {"adpcm mono", std::string(1, '\x40') + mono, 4096, true, mono_expected},
      {"adpcm stereo", std::string(1, '\x80') + stereo, 4096, true, stereo_expected},
      {"huffman and adpcm mono", std::string(1, '\x41') + mpq_test::HuffEncode(mono), 4096, true, mono_expected},
      {"huffman and adpcm stereo", std::string(1, '\x81') + mpq_test::HuffEncode(stereo), 4096, true, stereo_expected},
      {"mono adpcm of one sample", Bytes({0x40, 0, 4, 0x34, 0x12}), 4096, true, Samples({0x1234})},
      {"adpcm into one byte copies the stored byte", Bytes({0x40, 0, 4, 0x34, 0x12, 0x05}), 1, true, Bytes({0x40})},
      {"huffman giving nothing, stored is long enough", std::string(1, '\x41') + only_end + "pad", 3, true,
       Bytes({0x41, 7, 0xA5})},
      {"huffman giving nothing, stored too short", std::string(1, '\x41') + only_end, 100, false, ""},
      {"huffman alone is unsupported", std::string(1, '\x01') + mpq_test::HuffEncode(mono), 4096, false, ""},
      {"unknown mask, long enough", Bytes({0x12, 1, 2, 3, 4}), 3, true, Bytes({0x12, 1, 2})},
      {"empty sector", "", 16, false, ""},
  };
  for (const SectorCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.expected + 1);
    uint32_t produced = 0;
    bool ok = Mpq_DecodeSector(reinterpret_cast<const uint8_t *>(c.stored.data()), uint32_t(c.stored.size()),
                               c.expected, out.data(), &produced);
    EXPECT_EQ(ok, c.ok);
    if (c.ok && ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()), produced), c.out);
    }
  }
}

TEST(SectorDecode, UnsupportedMasksAreReported) {
  for (int mask : {0x01, 0x12}) {
    testing::internal::CaptureStderr();
    uint8_t stored[] = {uint8_t(mask), 1, 2, 3};
    uint8_t out[16];
    uint32_t produced = 0;
    EXPECT_FALSE(Mpq_DecodeSector(stored, 4, 16, out, &produced));
    char line[64];
    snprintf(line, sizeof(line), "MPQ: unsupported sector compression mask 0x%02x\n", mask);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos);
  }
}

}  // namespace
