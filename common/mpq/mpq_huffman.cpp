// Adaptive Huffman decoding of MPQ audio sectors (weight profile 7). The
// tree's nodes sit in one list ordered by weight, lightest first; a parent
// names its first child and the second child is the node after it in the
// list. New byte values arrive escaped and grow the tree as they come.
#include "common/mpq/mpq_internal.h"

namespace {

constexpr int kMaxNodes = 515;
constexpr int kSymbolEnd = 256;
constexpr int kSymbolEscape = 257;

const uint8_t mpq_huff_profile7[256] = {
    195, 217, 239, 61,  249, 124, 233, 30,  253, 171, 241, 44,  252, 91,  254, 23,   // 0x00
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x10
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x20
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x30
    189, 217, 236, 61,  245, 125, 232, 29,  251, 174, 240, 44,  251, 92,  255, 24,   // 0x40
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x50
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x60
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x70
    112, 108, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x80
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x90
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xA0
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xB0
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xC0
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xD0
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xE0
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0xF0
};

struct huff_node {
  huff_node *lighter;  // towards the light end; the head for the lightest
  huff_node *heavier;  // towards the heavy end; the head for the heaviest
  huff_node *parent;
  huff_node *child;  // first child; the second is child->heavier
  int symbol;
  uint32_t weight;
};

struct huff_tree {
  huff_node head{};  // list head: head.heavier is the lightest, head.lighter the heaviest
  huff_node pool[kMaxNodes];
  int used = 0;
  uint32_t largest = 0;
  huff_node *by_symbol[258] = {};

  huff_tree() { head.lighter = head.heavier = &head; }

  huff_node *lightest() { return head.heavier; }
  huff_node *heaviest() { return head.lighter; }

  huff_node *make(int symbol, uint32_t weight) {
    if (used == kMaxNodes) return nullptr;
    huff_node *n = &pool[used++];
    *n = huff_node{nullptr, nullptr, nullptr, nullptr, symbol, weight};
    return n;
  }

  // Puts n on the light side of `at` (the head: at the heavy end).
  static void insert_before(huff_node *n, huff_node *at) {
    n->heavier = at;
    n->lighter = at->lighter;
    at->lighter->heavier = n;
    at->lighter = n;
  }
  static void unlink(huff_node *n) {
    n->lighter->heavier = n->heavier;
    n->heavier->lighter = n->lighter;
  }
  void insert_light_end(huff_node *n) { insert_before(n, head.heavier); }

  // A node at least as heavy as any seen goes to the heavy end; any other
  // goes before the first node, from the light end, that weighs as much.
  void place(huff_node *n) {
    if (n->weight >= largest) {
      largest = n->weight;
      insert_before(n, &head);
      return;
    }
    huff_node *at = head.heavier;
    while (at != &head && at->weight < n->weight) at = at->heavier;
    insert_before(n, at);
  }

  bool build() {
    for (int value = 0; value < 256; value++) {
      if (!mpq_huff_profile7[value]) continue;
      huff_node *leaf = make(value, mpq_huff_profile7[value]);
      if (!leaf) return false;
      by_symbol[value] = leaf;
      place(leaf);
    }
    for (int symbol : {kSymbolEnd, kSymbolEscape}) {
      huff_node *leaf = make(symbol, 1);
      if (!leaf) return false;
      by_symbol[symbol] = leaf;
      insert_light_end(leaf);
    }
    huff_node *first = lightest();
    for (;;) {
      huff_node *second = first->heavier;
      if (second == &head) break;  // `first` is the root
      huff_node *parent = make(0, first->weight + second->weight);
      if (!parent) return false;
      parent->child = first;
      first->parent = second->parent = parent;
      place(parent);
      first = second->heavier;
    }
    return true;
  }

  // Exchanges the list places and the parents of two nodes.
  void swap(huff_node *a, huff_node *b) {
    huff_node *pa = a->parent, *pb = b->parent;
    bool a_first = pa && pa->child == a;
    bool b_first = pb && pb->child == b;
    huff_node *a_at = a->heavier, *b_at = b->heavier;
    if (a_at == b) {  // neighbours: a just lighter than b
      unlink(a);
      insert_before(a, b->heavier);
    } else if (b_at == a) {
      unlink(b);
      insert_before(b, a->heavier);
    } else {
      unlink(a);
      unlink(b);
      insert_before(a, b_at);
      insert_before(b, a_at);
    }
    if (a_first) pa->child = b;
    if (b_first) pb->child = a;
    a->parent = pb;
    b->parent = pa;
  }

  void rebalance(huff_node *n) {
    for (int steps = 0; n && steps < kMaxNodes; steps++, n = n->parent) {
      n->weight++;
      huff_node *at = n->heavier;
      while (at != &head && at->weight < n->weight) at = at->heavier;
      huff_node *candidate = at->lighter;  // the heaviest node when none weighs as much
      if (candidate != n) swap(n, candidate);
    }
  }

  // The escaped byte value becomes a leaf beside the lightest node.
  bool add_literal(int value) {
    huff_node *light = lightest();
    if (light == &head) return false;
    huff_node *copy = make(light->symbol, light->weight);
    huff_node *leaf = make(value, 0);
    if (!copy || !leaf) return false;
    insert_light_end(copy);
    insert_light_end(leaf);
    copy->parent = leaf->parent = light;
    light->child = leaf;
    if (light->symbol >= 0 && light->symbol < 258 && by_symbol[light->symbol] == light) by_symbol[light->symbol] = copy;
    by_symbol[value] = leaf;
    rebalance(leaf);
    rebalance(leaf);
    return true;
  }
};

struct bit_reader {
  const uint8_t *data;
  uint32_t size;
  uint64_t position = 0;  // in bits

  int bit() {
    if (position >= uint64_t(size) * 8) return -1;
    int value = (data[position / 8] >> (position % 8)) & 1;
    position++;
    return value;
  }
  int bits8() {
    int value = 0;
    for (int i = 0; i < 8; i++) {
      int b = bit();
      if (b < 0) return -1;
      value |= b << i;
    }
    return value;
  }
};

}  // namespace

bool Mpq_HuffDecode(const uint8_t *input, uint32_t count, uint8_t *output, uint32_t output_size, uint32_t *out_size) {
  *out_size = 0;
  if (!input || count == 0 || input[0] != 7) return false;
  huff_tree tree;
  if (!tree.build()) return false;
  bit_reader reader{input + 1, count - 1};

  uint32_t written = 0;
  while (written < output_size) {
    huff_node *node = tree.heaviest();
    for (int depth = 0; node->child; depth++) {
      int b = reader.bit();
      if (b < 0 || depth >= kMaxNodes) return false;
      node = b ? node->child->heavier : node->child;
    }
    int symbol = node->symbol;
    if (symbol == kSymbolEnd) break;
    if (symbol == kSymbolEscape) {
      int value = reader.bits8();
      if (value < 0 || !tree.add_literal(value)) return false;
      symbol = value;
    }
    output[written++] = uint8_t(symbol);
  }
  *out_size = written;
  return true;
}
