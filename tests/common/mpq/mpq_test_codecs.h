// Test-only encoders for what our writer never makes: PKWare DCL implode,
// profile-7 adaptive Huffman and IMA ADPCM. Each is written straight from
// the formats, apart from the engine's decoders, so a round trip through
// the two checks both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mpq_test {

// PKWare DCL: literal mode 0 (binary) or 1 (ASCII), dictionary bits 4..6.
std::string Implode(const std::string &data, int literal_mode, int dictionary_bits);

// Adaptive Huffman, profile 7: the profile byte and the bit stream.
std::string HuffEncode(const std::string &data);

// IMA ADPCM of 16-bit little-endian samples, 1 or 2 channels: the zero
// byte, the shift byte, the initial samples and one code per sample.
// `decoded`, when given, receives the samples a decoder must give back.
std::string AdpcmEncode(const std::string &samples, int channels, int shift = 4, std::string *decoded = nullptr);

// zlib's deflate of `data`: a zlib stream, or raw deflate with a negative
// window; strategy 0 is zlib's default. The memory level bounds a block's
// symbols (1 gives blocks of 128); a sync flush after every `flush_every`
// input bytes (0: none) ends a block and adds an empty stored one.
std::string Deflate(const std::string &data, int level = 9, int window_bits = 15, int strategy = 0,
                    int memory_level = 8, size_t flush_every = 0);

// Bits written least significant first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  // A code of `bits` bits, most significant first.
  void PutMsbFirst(uint32_t code, int bits);
  std::string Finish();

 private:
  std::string out_;
  uint32_t buffer_ = 0;
  int count_ = 0;
};

}  // namespace mpq_test
