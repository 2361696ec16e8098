// The inflater of whole sectors answers as zlib does, for what compressors
// write, for hand-made streams on which libdeflate and zlib part ways, and
// for damaged streams; and archives read the same through it as through
// zlib alone, on every codec path.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tests/common/mpq/mpq_test_codecs.h"
#include "support/test_support.h"

namespace {

struct Inflated {
  bool ok;
  std::string out;
  bool operator==(const Inflated &other) const { return ok == other.ok && out == other.out; }
};

using InflateFn = bool (*)(const uint8_t *, uint32_t, uint32_t, uint8_t *, uint32_t *);

Inflated InflateWith(InflateFn inflate, const std::string &stream, uint32_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uint32_t produced = 0;
  bool ok = inflate(reinterpret_cast<const uint8_t *>(stream.data()), uint32_t(stream.size()), expected, out.data(),
                    &produced);
  return {ok, ok ? std::string(reinterpret_cast<char *>(out.data()), produced) : std::string()};
}

// Both inflaters on one stream; the result must be zlib's.
void ExpectSameAsZlib(const std::string &stream, uint32_t expected) {
  Inflated fast = InflateWith(Mpq_Inflate, stream, expected), zlib = InflateWith(Mpq_ZlibInflate, stream, expected);
  EXPECT_EQ(fast.ok, zlib.ok) << "expected " << expected;
  EXPECT_TRUE(fast.out == zlib.out) << "expected " << expected;
}

// Sector streams as writers make them: zlib's own, a smaller window,
// several blocks (flushed, or bounded by a small memory level), fixed
// blocks, stored blocks among others, and stored blocks alone. All of them
// take the fast path: libdeflate for a stream of one dynamic block, the
// walk over the blocks for the others.
struct StreamForm {
  const char *name;
  int level, window_bits, strategy, memory_level;
  size_t flush_every;
  bool fast;
};
const StreamForm kForms[] = {
    {"zlib's own", Z_DEFAULT_COMPRESSION, 15, Z_DEFAULT_STRATEGY, 8, 0, true},
    {"4 KiB window", Z_DEFAULT_COMPRESSION, 12, Z_DEFAULT_STRATEGY, 8, 0, true},
    {"flushed every 1 KiB", Z_DEFAULT_COMPRESSION, 15, Z_DEFAULT_STRATEGY, 8, 1024, true},
    {"blocks of 128 symbols", Z_DEFAULT_COMPRESSION, 15, Z_DEFAULT_STRATEGY, 1, 0, true},
    {"fixed blocks", Z_DEFAULT_COMPRESSION, 15, Z_FIXED, 8, 0, true},
    {"fixed blocks flushed", 9, 10, Z_FIXED, 8, 700, true},
    {"stored blocks", 0, 15, Z_DEFAULT_STRATEGY, 8, 0, true},
};

// Text with runs of bytes that do not pack, so that small blocks come out
// stored among the others.
std::string MixedSector(size_t size) {
  std::string data = gvn_test::SampleText(size), noise = gvn_test::RandomBytes(size, 3);
  for (size_t at = 0; at < size; at += 1024) {
    size_t n = std::min<size_t>(300, size - at);
    data.replace(at, n, noise, at, n);
  }
  return data;
}

TEST(Inflate, AnswersAsZlibOnWhatCompressorsWrite) {
  std::string zeros(8192, '\0');
  const std::string inputs[] = {"", "a", gvn_test::SampleText(4096), gvn_test::RandomBytes(4096, 5), zeros,
                                gvn_test::SampleText(70000), MixedSector(4096)};
  for (const std::string &data : inputs) {
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
        SCOPED_TRACE(testing::Message() << data.size() << " bytes, level " << level << ", strategy " << strategy);
        std::string stream = mpq_test::Deflate(data, level, 15, strategy);
        uint32_t size = uint32_t(data.size());
        for (uint32_t expected : {size, size + 7, size ? size - 1 : 0u, 0u}) ExpectSameAsZlib(stream, expected);
        EXPECT_EQ(InflateWith(Mpq_Inflate, stream, size), (Inflated{true, data}));
        ExpectSameAsZlib(stream + "trailing bytes", size);
      }
    }
    for (const StreamForm &form : kForms) {
      SCOPED_TRACE(testing::Message() << data.size() << " bytes, " << form.name);
      std::string stream =
          mpq_test::Deflate(data, form.level, form.window_bits, form.strategy, form.memory_level, form.flush_every);
      uint32_t size = uint32_t(data.size());
      for (uint32_t expected : {size, size + 7, size ? size - 1 : 0u, 0u}) ExpectSameAsZlib(stream, expected);
      EXPECT_EQ(InflateWith(Mpq_Inflate, stream, size), (Inflated{true, data}));
    }
  }
}

TEST(Inflate, TakesTheFastPathForWhatWritersMakeASector) {
  // Without this the speed would be lost without a test failing.
  for (const StreamForm &form : kForms) {
    if (!form.fast) continue;
    SCOPED_TRACE(form.name);
    for (const std::string &data : {gvn_test::SampleText(4096), MixedSector(4096), std::string()}) {
      std::string stream =
          mpq_test::Deflate(data, form.level, form.window_bits, form.strategy, form.memory_level, form.flush_every);
      EXPECT_TRUE(Mpq_InflatesAlike(reinterpret_cast<const uint8_t *>(stream.data()), uint32_t(stream.size())));
      EXPECT_EQ(InflateWith(Mpq_Inflate, stream, 4096), (Inflated{true, data}));
    }
  }
}

// ---- hand-made streams ----

// Canonical code words of a code given by its lengths.
std::vector<uint32_t> CodeWords(const std::vector<int> &lengths) {
  int count[16] = {};
  for (int l : lengths) count[l]++;
  count[0] = 0;
  uint32_t next[16] = {}, word = 0;
  for (int l = 1; l < 16; l++) {
    word = (word + count[l - 1]) << 1;
    next[l] = word;
  }
  std::vector<uint32_t> words(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) words[s] = next[lengths[s]]++;
  return words;
}

struct Code {
  std::vector<int> lengths;
  std::vector<uint32_t> words;
  explicit Code(std::vector<int> l) : lengths(std::move(l)), words(CodeWords(lengths)) {}
  void Put(mpq_test::BitWriter &w, int symbol) const { w.PutMsbFirst(words[size_t(symbol)], lengths[size_t(symbol)]); }
};

using Body = std::function<void(mpq_test::BitWriter &, const Code &litlen, const Code &dist)>;

std::vector<int> Lengths(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> lengths;
  for (auto [count, length] : runs) lengths.insert(lengths.end(), size_t(count), length);
  return lengths;
}

// One last block with the fixed codes.
// With `followed`, the block is not the last: an empty last fixed block
// comes after it.
std::string FixedBlock(const Body &body, bool followed = false) {
  mpq_test::BitWriter w;
  w.Put(followed ? 0 : 1, 1);
  w.Put(1, 2);
  Code litlen(Lengths({{144, 8}, {112, 9}, {24, 7}, {8, 8}})), dist(Lengths({{32, 5}}));
  body(w, litlen, dist);
  litlen.Put(w, 256);
  if (followed) {
    w.Put(1, 1);
    w.Put(1, 2);
    litlen.Put(w, 256);
  }
  return w.Finish();
}

// A block with a dynamic header that sends every length through a complete
// code-length code, or `precode_lengths` when given.
void PutDynamicBlock(mpq_test::BitWriter &w, bool last, const std::vector<int> &litlen_lengths,
                     const std::vector<int> &dist_lengths, const Body &body, std::vector<int> precode_lengths = {}) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  if (precode_lengths.empty()) precode_lengths = Lengths({{13, 4}, {6, 5}});
  Code precode(precode_lengths);
  w.Put(last ? 1 : 0, 1);
  w.Put(2, 2);
  w.Put(uint32_t(litlen_lengths.size() - 257), 5);
  w.Put(uint32_t(dist_lengths.size() - 1), 5);
  w.Put(15, 4);
  for (int symbol : order) w.Put(uint32_t(precode_lengths[size_t(symbol)]), 3);
  for (int l : litlen_lengths) precode.Put(w, l);
  for (int l : dist_lengths) precode.Put(w, l);
  Code litlen(litlen_lengths), dist(dist_lengths);
  body(w, litlen, dist);
  litlen.Put(w, 256);
}

// The same as the one last block of a stream.
std::string DynamicBlock(const std::vector<int> &litlen_lengths, const std::vector<int> &dist_lengths,
                         const Body &body, std::vector<int> precode_lengths = {}) {
  mpq_test::BitWriter w;
  PutDynamicBlock(w, true, litlen_lengths, dist_lengths, body, std::move(precode_lengths));
  return w.Finish();
}

// The block as a zlib stream whose check value fits what libdeflate makes
// of it, so that only the block itself can be refused.
std::string ZlibStream(const std::string &block, std::string *libdeflate_out = nullptr) {
  libdeflate_decompressor *d = libdeflate_alloc_decompressor();
  std::string out(100000, '\0');
  size_t produced = 0;
  if (libdeflate_deflate_decompress(d, block.data(), block.size(), out.data(), out.size(), &produced) !=
      LIBDEFLATE_SUCCESS)
    produced = 0;
  libdeflate_free_decompressor(d);
  out.resize(produced);
  if (libdeflate_out) *libdeflate_out = out;
  uint32_t adler = uint32_t(adler32(1, reinterpret_cast<const Bytef *>(out.data()), uInt(out.size())));
  std::string stream = "\x78\x9c" + block;
  for (int shift : {24, 16, 8, 0}) stream.push_back(char(adler >> shift));
  return stream;
}

bool LibdeflateAlone(const std::string &stream, uint32_t expected) {
  libdeflate_decompressor *d = libdeflate_alloc_decompressor();
  std::string out(expected, '\0');
  size_t used = 0, produced = 0;
  bool ok = libdeflate_zlib_decompress_ex(d, stream.data(), stream.size(), out.data(), out.size(), &used,
                                          &produced) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  return ok;
}

// Blocks that are not the last, ending on a byte boundary, to put before a
// block: zlib's compressor flushed after a short text (a fixed block) and
// after a longer one (a dynamic block), each with the empty stored block the
// flush adds, and a stored block alone.
std::vector<std::pair<const char *, std::string>> BlocksBefore() {
  std::vector<std::pair<const char *, std::string>> before = {{"nothing", ""},
                                                              {"a stored block", std::string("\0\3\0\xFC\xFF" "abc", 8)}};
  for (auto [name, text] : {std::pair<const char *, std::string>{"a fixed block", "abcabcabc"},
                            {"a dynamic block", gvn_test::SampleText(3000)}}) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(8192, '\0');
    z.next_in = reinterpret_cast<Bytef *>(text.data());
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    before.push_back({name, out});
  }
  return before;
}

void Literals(mpq_test::BitWriter &w, const Code &litlen, const std::string &text) {
  for (char c : text) litlen.Put(w, uint8_t(c));
}

TEST(Inflate, RefusesWhatZlibRefusesWhereLibdeflateReadsOn) {
  // Literal/length codes: 0-223 of 8 bits and 224-287 of 9 bits fill the
  // code space over all 288 symbols; 257-285 over 286 symbols need 9 bits.
  std::vector<int> over_288 = Lengths({{224, 8}, {64, 9}});
  std::vector<int> complete_286 = Lengths({{226, 8}, {60, 9}});
  std::vector<int> two_distances = {1, 1};
  struct Case {
    const char *name;
    std::string block;
    bool libdeflate_reads_on;  // the divergence this case is about
  } cases[] = {
      {"fixed length code 286",
       FixedBlock([](auto &w, auto &l, auto &d) {
         Literals(w, l, "aaaa");
         l.Put(w, 286);
         d.Put(w, 0);
       }),
       true},
      {"fixed length code 287 in a block that another follows",
       FixedBlock(
           [](auto &w, auto &l, auto &d) {
             Literals(w, l, "abab");
             l.Put(w, 287);
             d.Put(w, 1);
           },
           true),
       true},
      {"fixed distance code 31 in a block that another follows",
       FixedBlock(
           [](auto &w, auto &l, auto &d) {
             Literals(w, l, std::string(40000, 'b'));
             l.Put(w, 258);
             d.Put(w, 31);
             w.Put(0, 13);
           },
           true),
       false},
      {"fixed distance code 30",
       FixedBlock([](auto &w, auto &l, auto &d) {
         Literals(w, l, std::string(40000, 'a'));
         l.Put(w, 257);
         d.Put(w, 30);
         w.Put(0, 13);
       }),
       false},
      {"288 length codes declared",
       DynamicBlock(over_288, two_distances, [](auto &w, auto &l, auto &) { Literals(w, l, "abc"); }), false},
      {"32 distance codes declared",
       DynamicBlock(complete_286, Lengths({{32, 5}}), [](auto &w, auto &l, auto &) { Literals(w, l, "abc"); }),
       false},
      {"one distance code, its unused word sent",
       DynamicBlock(complete_286, {1},
                    [](auto &w, auto &l, auto &) {
                      Literals(w, l, "abcd");
                      l.Put(w, 257);
                      w.Put(1, 1);  // the word no distance has
                    }),
       true},
      {"no distance code, a match sent",
       DynamicBlock(complete_286, {0},
                    [](auto &w, auto &l, auto &) {
                      Literals(w, l, "abcd");
                      l.Put(w, 257);
                      w.Put(0, 1);
                    }),
       true},
      {"a length code space left open", DynamicBlock(Lengths({{226, 8}, {59, 9}, {1, 0}}), two_distances,
                                                     [](auto &w, auto &l, auto &) { Literals(w, l, "abc"); }),
       false},
      {"a code-length code with one word",
       DynamicBlock(Lengths({{257, 0}}), {0}, [](auto &, auto &, auto &) {}, Lengths({{1, 1}, {18, 0}})), false},
  };
  for (const Case &c : cases) {
    for (const auto &[before_name, before] : BlocksBefore()) {
      SCOPED_TRACE(testing::Message() << c.name << " after " << before_name);
      std::string stream = ZlibStream(before + c.block);
      if (c.libdeflate_reads_on) {
        EXPECT_TRUE(LibdeflateAlone(stream, 65536));
        EXPECT_FALSE(InflateWith(Mpq_ZlibInflate, stream, 65536).ok);
      }
      for (uint32_t expected : {65536u, 262u, 4u}) ExpectSameAsZlib(stream, expected);
    }
  }
}

TEST(Inflate, WalksDynamicBlocksThatOthersFollow) {
  // Three dynamic blocks, the middle one varied. The walk finds where each
  // block ends: a header zlib refuses in the middle sends the stream to
  // zlib, which refuses it; a good one keeps the fast path, also with words
  // longer than the walk's first table and every kind of match after them.
  std::vector<int> complete_286 = Lengths({{226, 8}, {60, 9}});
  std::vector<int> two_distances = {1, 1};
  // Words of 1 to 15 bits (two of 15) for the symbols in this order.
  auto chain = [](size_t size, std::initializer_list<int> symbols) {
    std::vector<int> lengths(size, 0);
    int length = 1;
    for (int symbol : symbols) lengths[size_t(symbol)] = std::min(length++, 15);
    return lengths;
  };
  std::vector<int> long_litlens = chain(286, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 257, 258, 265, 'i', 'j', 256,
                                              'k', 'l'});
  std::vector<int> long_distances = chain(16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  std::string text = gvn_test::SampleText(400);
  Body plain = [&text](auto &w, auto &l, auto &) { Literals(w, l, text); };
  struct Case {
    const char *name;
    std::vector<int> litlen, dist;
    Body body;
    std::vector<int> precode;
    bool alike;
  } cases[] = {
      {"a good block", complete_286, two_distances,
       [&text](auto &w, auto &l, auto &d) {
         Literals(w, l, text);
         l.Put(w, 257);
         d.Put(w, 1);
       },
       {}, true},
      {"words longer than the first table", long_litlens, long_distances,
       [](auto &w, auto &l, auto &d) {
         std::string cycle = "abcdefghijkl";
         for (int i = 0; i < 600; i++) l.Put(w, cycle[size_t(i) % cycle.size()]);
         l.Put(w, 257);  // length 3, distance 1
         d.Put(w, 0);
         l.Put(w, 258);  // length 4, distance 25 + 5
         d.Put(w, 9);
         w.Put(5, 3);
         l.Put(w, 265);  // length 12, distance 65 + 7
         w.Put(1, 1);
         d.Put(w, 12);
         w.Put(7, 5);
         l.Put(w, 257);  // length 3, distance 129 + 40
         d.Put(w, 14);
         w.Put(40, 6);
         l.Put(w, 258);  // length 4, distance 193 + 63
         d.Put(w, 15);
         w.Put(63, 6);
         Literals(w, l, "kl");
       },
       {}, true},
      {"a short block", complete_286, two_distances, [](auto &w, auto &l, auto &) { Literals(w, l, "abc"); }, {},
       true},
      {"288 length codes declared", Lengths({{224, 8}, {64, 9}}), two_distances, plain, {}, false},
      {"32 distance codes declared", complete_286, Lengths({{32, 5}}), plain, {}, false},
      {"a length code space left open", Lengths({{226, 8}, {59, 9}, {1, 0}}), two_distances, plain, {}, false},
      {"an over-subscribed length code", Lengths({{227, 8}, {59, 9}}), two_distances, plain, {}, false},
      {"no end-of-block code", Lengths({{256, 8}, {30, 0}}), two_distances, plain, {}, false},
      {"a code-length code with one word", Lengths({{257, 0}}), {0}, [](auto &, auto &, auto &) {},
       Lengths({{1, 1}, {18, 0}}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mpq_test::BitWriter w;
    PutDynamicBlock(w, false, complete_286, two_distances, plain);
    PutDynamicBlock(w, false, c.litlen, c.dist, c.body, c.precode);
    PutDynamicBlock(w, true, complete_286, two_distances, plain);
    std::string libdeflate_out, stream = ZlibStream(w.Finish(), &libdeflate_out);
    EXPECT_EQ(Mpq_InflatesAlike(reinterpret_cast<const uint8_t *>(stream.data()), uint32_t(stream.size())), c.alike);
    for (uint32_t expected : {65536u, 262u, 4u}) ExpectSameAsZlib(stream, expected);
    if (c.alike) {
      EXPECT_EQ(InflateWith(Mpq_Inflate, stream, 65536), (Inflated{true, libdeflate_out}));
    }
  }
}

TEST(Inflate, AnswersAsZlibOnDamagedStreams) {
  for (const StreamForm &form : kForms) {
    std::string data = form.level ? gvn_test::SampleText(4096) : MixedSector(1500);
    std::string stream =
        mpq_test::Deflate(data, form.level, form.window_bits, form.strategy, form.memory_level, form.flush_every);
    if (form.fast) {
      ASSERT_TRUE(Mpq_InflatesAlike(reinterpret_cast<const uint8_t *>(stream.data()), uint32_t(stream.size())))
          << form.name;
    }
    for (size_t at = 0; at < stream.size(); at++) {
      for (uint8_t flip : {0x01, 0x10, 0xFF}) {
        std::string damaged = stream;
        damaged[at] = char(damaged[at] ^ flip);
        SCOPED_TRACE(testing::Message() << form.name << ", byte " << at << " ^ " << int(flip));
        ExpectSameAsZlib(damaged, 4096);
      }
      ExpectSameAsZlib(stream.substr(0, at), 4096);
    }
  }
}

// ---- through the reader ----

mpq_test::SectorCodec WriterCodec(const StreamForm &form) {
  return [form](const std::string &in) {
    return std::string(1, char(MPQ_COMP_ZLIB)) +
           mpq_test::Deflate(in, form.level, form.window_bits, form.strategy, form.memory_level, form.flush_every);
  };
}

// Every member read whole, and in small pieces, with the result of each
// read: what a caller of the reader sees.
std::string ReadEverything(const std::string &image, const std::vector<std::string> &names) {
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchiveFromMemory(image.data(), uint32_t(image.size()), 0, &archive)) return "no archive";
  std::string seen;
  for (const std::string &name : names) {
    for (uint32_t piece : {0u, 1000u}) {
      mpq_file_t *file = nullptr;
      if (!SFileOpenFileEx(archive, name.c_str(), 0, &file)) {
        seen += name + ": no open\n";
        continue;
      }
      uint32_t size = SFileGetFileSize(file, nullptr);
      std::string out(size, '\0');
      for (uint32_t at = 0; at < size;) {
        uint32_t want = piece ? std::min(piece, size - at) : size, got = 0;
        bool ok = SFileReadFile(file, out.data() + at, want, &got, nullptr);
        seen += name + (ok ? ": read " : ": short ") + std::to_string(got) + "\n";
        if (got == 0) break;
        at += got;
      }
      seen += out + "\n";
      SFileCloseFile(file);
    }
  }
  SFileCloseArchive(archive);
  return seen;
}

TEST(Inflate, ArchivesReadTheSameAsThroughZlibAloneIntactAndDamaged) {
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, F = MPQ_FILE_FIX_KEY,
                     U = MPQ_FILE_SINGLE_UNIT;
  std::string wave;
  for (int i = 0; i < 3000; i++) {
    int v = int(9000 * __builtin_sin(i / 5.0));
    wave += char(v & 0xFF);
    wave += char(v >> 8 & 0xFF);
  }
  struct Member {
    const char *name;
    std::string data;
    uint32_t flags;
    mpq_test::SectorCodec codec;
  } members[] = {
      {"zlib sectors", gvn_test::SampleText(10000), E | C, mpq_test::ZlibCodec()},
      {"sectors of several blocks", MixedSector(9000), E | C, WriterCodec(kForms[3])},
      {"enciphered sectors of flushed blocks", gvn_test::SampleText(9000), E | C | X, WriterCodec(kForms[2])},
      {"fixed-code unit", gvn_test::SampleText(5000), E | C | U, WriterCodec(kForms[5])},
      {"enciphered zlib sectors", gvn_test::SampleText(9000), E | C | X | F, mpq_test::ZlibCodec()},
      {"zlib unit", gvn_test::SampleText(7000), E | C | U, mpq_test::ZlibCodec()},
      {"enciphered zlib unit", gvn_test::SampleText(6000), E | C | U | X, mpq_test::ZlibCodec()},
      {"stored and enciphered", gvn_test::RandomBytes(5000, 9), E | X, nullptr},
      {"pkware", gvn_test::SampleText(6000), E | C, mpq_test::PkwareCodec(1, 5)},
      {"huffman and adpcm", wave, E | C | X, mpq_test::AdpcmCodec(2, true)},
      {"adpcm", wave, E | C, mpq_test::AdpcmCodec(1, false)},
  };
  mpq_test::Builder b(16, 2);  // 2048-byte sectors: several in each member
  std::vector<std::string> names;
  for (const Member &m : members) {
    b.Add(m.name, m.data, m.flags, m.codec);
    names.push_back(m.name);
  }
  std::string image = b.Build();
  // The header and the tables stay whole; the members' bytes are damaged
  // one at a time.
  std::vector<std::string> images = {image};
  size_t tables = 16 * 16 + 16 * names.size(), step = image.size() / 400 + 1;
  for (size_t at = 32; at + tables < image.size(); at += step) {
    std::string damaged = image;
    damaged[at] = char(damaged[at] ^ (at % 3 ? 0x40 : 0xFF));
    images.push_back(damaged);
  }
  for (size_t i = 0; i < images.size(); i++) {
    Mpq_InflateWithZlibOnly(true);
    std::string through_zlib = ReadEverything(images[i], names);
    Mpq_InflateWithZlibOnly(false);
    std::string through_both = ReadEverything(images[i], names);
    ASSERT_TRUE(through_zlib == through_both) << "image " << i;
  }
  std::string whole = ReadEverything(image, names);
  for (const Member &m : members) EXPECT_EQ(whole.find(std::string(m.name) + ": short"), std::string::npos);
}

}  // namespace
