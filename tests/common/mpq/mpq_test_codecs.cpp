#include "tests/common/mpq/mpq_test_codecs.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace mpq_test {

void BitWriter::Put(uint32_t value, int bits) {
  for (int i = 0; i < bits; i++) {
    buffer_ |= ((value >> i) & 1) << count_;
    if (++count_ == 8) {
      out_.push_back(char(buffer_));
      buffer_ = 0;
      count_ = 0;
    }
  }
}

void BitWriter::PutMsbFirst(uint32_t code, int bits) {
  for (int i = bits - 1; i >= 0; i--) Put((code >> i) & 1, 1);
}

std::string Deflate(const std::string &data, int level, int window_bits, int strategy, int memory_level,
                    size_t flush_every) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, window_bits, memory_level, strategy);
  // Each flush adds at most an empty stored block and a few bits.
  std::string out(deflateBound(&z, uLong(data.size())) + 16 * (flush_every ? data.size() / flush_every + 1 : 0), '\0');
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  size_t piece = flush_every ? flush_every : data.size();
  for (size_t at = 0;; at += piece) {
    size_t n = std::min(piece, data.size() - at);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
    z.avail_in = uInt(n);
    bool last = at + n >= data.size();
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last) break;
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BitWriter::Finish() {
  if (count_) out_.push_back(char(buffer_));
  buffer_ = 0;
  count_ = 0;
  return out_;
}

// ---- PKWare DCL ----

namespace {

const uint8_t kLengthBits[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
const int kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
const int kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

std::vector<uint8_t> distance_bits() {
  std::vector<uint8_t> bits = {2, 4, 4, 5, 5, 5, 5};
  bits.insert(bits.end(), 15, 6);
  bits.insert(bits.end(), 26, 7);
  bits.insert(bits.end(), 16, 8);
  return bits;
}

// ASCII literal code lengths, a row of 16 per line.
const char *const kLiteralRows[16] = {
    "B C C C C C C C C 8 7 C C 7 C C", "C C C C C C C C C C D C C C C C", "4 A 8 C A C A 8 7 7 8 9 7 6 7 8",
    "7 6 7 7 7 7 8 7 7 8 8 C B 7 9 B", "C 6 7 6 6 5 7 8 8 6 B 9 6 7 6 6", "7 B 6 6 6 7 9 8 9 9 B 8 B 9 C 8",
    "C 5 6 6 6 5 6 6 6 5 B 7 5 6 5 5", "6 A 5 5 5 5 8 7 8 8 A B B C C C", "D D D D D D D D D D D D D D D D",
    "D D D D D D D D D D D D D D D D", "D D D D D D D D D D D D D D D D", "C C C C C C C C C C C C C C C C",
    "C C C C C C C C C C C C C C C C", "C C C C C C C C C C C C C C C C", "D C D D D C D D D C D D D D C D",
    "D D C C C D D D D D D D D D D D",
};

std::vector<uint8_t> literal_bits() {
  std::vector<uint8_t> bits;
  for (const char *row : kLiteralRows)
    for (const char *p = row; *p; p++)
      if (*p != ' ') bits.push_back(uint8_t(*p <= '9' ? *p - '0' : *p - 'A' + 10));
  return bits;
}

// Canonical codes: shorter codes first, then by symbol; sent inverted.
std::vector<uint32_t> canonical(const std::vector<uint8_t> &bits) {
  std::vector<uint32_t> codes(bits.size());
  uint32_t code = 0;
  for (int len = 1; len <= 16; len++) {
    for (size_t s = 0; s < bits.size(); s++)
      if (bits[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

struct code_table {
  std::vector<uint8_t> bits;
  std::vector<uint32_t> codes;
  explicit code_table(std::vector<uint8_t> b) : bits(std::move(b)), codes(canonical(bits)) {}
  void put(BitWriter &w, int symbol) const {
    uint32_t inverted = ~codes[symbol] & ((1u << bits[symbol]) - 1);
    w.PutMsbFirst(inverted, bits[symbol]);
  }
};

}  // namespace

std::string Implode(const std::string &data, int literal_mode, int dictionary_bits) {
  static const code_table lengths(std::vector<uint8_t>(kLengthBits, kLengthBits + 16));
  static const code_table distances(distance_bits());
  static const code_table literals(literal_bits());
  BitWriter w;
  w.Put(uint32_t(literal_mode), 8);
  w.Put(uint32_t(dictionary_bits), 8);
  size_t window = size_t(64) << dictionary_bits;
  auto put_length = [&](int length) {
    for (int s = 15; s >= 0; s--) {
      if (length >= kLengthBase[s] && length < kLengthBase[s] + (1 << kLengthExtra[s])) {
        lengths.put(w, s);
        w.Put(uint32_t(length - kLengthBase[s]), kLengthExtra[s]);
        return;
      }
    }
  };
  const uint8_t *p = reinterpret_cast<const uint8_t *>(data.data());
  size_t n = data.size();
  for (size_t i = 0; i < n;) {
    int best = 0;
    size_t best_distance = 0;
    for (size_t d = 1; d <= std::min(window, i); d++) {
      int len = 0;
      while (len < 518 && i + len < n && p[i + len] == p[i + len - d]) len++;
      if (len == 2 && d > 256) continue;  // a length-2 match reaches 256 back at most
      if (len > best) {
        best = len;
        best_distance = d;
      }
    }
    if (best >= 2) {
      w.Put(1, 1);
      put_length(best);
      uint32_t dist = uint32_t(best_distance - 1);
      int low = best == 2 ? 2 : dictionary_bits;
      distances.put(w, int(dist >> low));
      w.Put(dist & ((1u << low) - 1), low);
      i += size_t(best);
    } else {
      w.Put(0, 1);
      if (literal_mode)
        literals.put(w, p[i]);
      else
        w.Put(p[i], 8);
      i++;
    }
  }
  w.Put(1, 1);
  put_length(519);
  return w.Finish();
}

// ---- Huffman, profile 7 ----

namespace {

struct hnode {
  int parent = -1, child = -1, symbol = 0;
  uint32_t weight = 0;
};

// The adaptive tree kept as a vector ordered by weight, lightest first.
struct huff_model {
  std::vector<hnode> nodes;
  std::vector<int> order;
  uint32_t largest = 0;
  int leaf[258];

  int position(int node) const { return int(std::find(order.begin(), order.end(), node) - order.begin()); }
  int add(int symbol, uint32_t weight) {
    nodes.push_back({-1, -1, symbol, weight});
    return int(nodes.size()) - 1;
  }
  void place(int node) {
    uint32_t w = nodes[node].weight;
    if (w >= largest) {
      largest = w;
      order.push_back(node);
      return;
    }
    size_t i = 0;
    while (i < order.size() && nodes[order[i]].weight < w) i++;
    order.insert(order.begin() + long(i), node);
  }

  huff_model() {
    static const uint8_t low[16] = {195, 217, 239, 61, 249, 124, 233, 30, 253, 171, 241, 44, 252, 91, 254, 23};
    static const uint8_t mid[16] = {189, 217, 236, 61, 245, 125, 232, 29, 251, 174, 240, 44, 251, 92, 255, 24};
    uint8_t weights[256] = {};
    memcpy(weights, low, 16);
    memcpy(weights + 64, mid, 16);
    weights[128] = 112;
    weights[129] = 108;
    std::fill(std::begin(leaf), std::end(leaf), -1);
    for (int v = 0; v < 256; v++)
      if (weights[v]) place(leaf[v] = add(v, weights[v]));
    leaf[256] = add(256, 1);
    order.insert(order.begin(), leaf[256]);
    leaf[257] = add(257, 1);
    order.insert(order.begin(), leaf[257]);
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
      int a = order[i], b = order[i + 1];
      int parent = add(0, nodes[a].weight + nodes[b].weight);
      nodes[parent].child = a;
      nodes[a].parent = nodes[b].parent = parent;
      place(parent);
    }
  }

  void code_of(int node, BitWriter &w) const {
    std::vector<int> bits;
    for (int n = node; nodes[n].parent >= 0; n = nodes[n].parent) bits.push_back(nodes[nodes[n].parent].child == n ? 0 : 1);
    for (auto it = bits.rbegin(); it != bits.rend(); ++it) w.Put(uint32_t(*it), 1);
  }

  void swap_places(int a, int b) {
    int pa = nodes[a].parent, pb = nodes[b].parent;
    bool a_first = pa >= 0 && nodes[pa].child == a, b_first = pb >= 0 && nodes[pb].child == b;
    std::swap(order[size_t(position(a))], order[size_t(position(b))]);
    if (a_first) nodes[pa].child = b;
    if (b_first) nodes[pb].child = a;
    nodes[a].parent = pb;
    nodes[b].parent = pa;
  }

  void raise(int n) {
    for (; n >= 0; n = nodes[n].parent) {
      nodes[n].weight++;
      size_t i = size_t(position(n)) + 1;
      while (i < order.size() && nodes[order[i]].weight < nodes[n].weight) i++;
      int candidate = order[i - 1];
      if (i == order.size()) candidate = order.back();
      if (candidate != n) swap_places(n, candidate);
    }
  }

  void add_literal(int value) {
    int light = order.front();
    int copy = add(nodes[light].symbol, nodes[light].weight);
    int fresh = add(value, 0);
    order.insert(order.begin(), copy);
    order.insert(order.begin(), fresh);
    nodes[copy].parent = nodes[fresh].parent = light;
    nodes[light].child = fresh;
    if (nodes[light].symbol < 258 && leaf[nodes[light].symbol] == light) leaf[nodes[light].symbol] = copy;
    leaf[value] = fresh;
    raise(fresh);
    raise(fresh);
  }
};

}  // namespace

std::string HuffEncode(const std::string &data) {
  huff_model model;
  BitWriter w;
  for (unsigned char c : data) {
    if (model.leaf[c] >= 0) {
      model.code_of(model.leaf[c], w);
    } else {
      model.code_of(model.leaf[257], w);
      w.Put(c, 8);
      model.add_literal(c);
    }
  }
  model.code_of(model.leaf[256], w);
  return std::string(1, '\x07') + w.Finish();
}

// ---- IMA ADPCM ----

std::string AdpcmEncode(const std::string &samples, int channels, int shift, std::string *decoded) {
  static const int steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int next[32] = {-1, 0, -1, 4, -1, 2, -1, 6, -1, 1, -1, 5, -1, 3, -1, 7,
                               -1, 1, -1, 5, -1, 3, -1, 7, -1, 2, -1, 4, -1, 6, -1, 8};
  size_t count = samples.size() / 2;
  auto sample_at = [&](size_t i) {
    return int(int16_t(uint8_t(samples[2 * i]) | uint8_t(samples[2 * i + 1]) << 8));
  };
  std::string out;
  out.push_back(0);
  out.push_back(char(shift));
  auto emit = [&](int value) {
    if (!decoded) return;
    decoded->push_back(char(value & 0xFF));
    decoded->push_back(char((value >> 8) & 0xFF));
  };
  if (decoded) decoded->clear();
  int predicted[2] = {0, 0}, index[2] = {44, 44};
  for (int ch = 0; ch < channels && size_t(ch) < count; ch++) {
    predicted[ch] = sample_at(size_t(ch));
    out.push_back(char(predicted[ch] & 0xFF));
    out.push_back(char((predicted[ch] >> 8) & 0xFF));
    emit(predicted[ch]);
  }
  for (size_t i = size_t(channels); i < count; i++) {
    int ch = int(i % size_t(channels));
    int step = steps[index[ch]];
    int diff = sample_at(i) - predicted[ch];
    int code = 0;
    if (diff < 0) {
      code = 0x40;
      diff = -diff;
    }
    // Greedy choice of the six magnitude bits, as the decoder sums them.
    int delta = step >> shift;
    for (int bit = 0; bit < 6; bit++) {
      if (delta + (step >> bit) <= diff + (step >> (bit + 1)) / 2 && (step >> bit) > 0) {
        code |= 1 << bit;
        delta += step >> bit;
      }
    }
    int value = predicted[ch] + ((code & 0x40) ? -delta : delta);
    value = std::clamp(value, -32768, 32767);
    predicted[ch] = value;
    emit(value);
    out.push_back(char(code));
    index[ch] = std::clamp(index[ch] + next[code & 0x1F], 0, 88);
  }
  return out;
}

}  // namespace mpq_test
