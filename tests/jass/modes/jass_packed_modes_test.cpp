// Arrays of numbers and booleans whose elements lie packed, without a record
// each: every evaluator must give the same results, the same work and the
// same saves as the records the tree evaluator keeps, whatever shape the
// array has and whichever road later asks for its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"
#include "jdo_internal.h"

namespace {

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::Once;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

// The runtime's switch (jass_modes::kEvaluators).
const int kFlat = 0, kPrepared = 1, kTree = 2;

const char kGlobals[] =
    "integer array a\nreal array r\nboolean array b\ninteger array c\nreal array h\ninteger s\nreal t\ninteger m\n"
    "integer array z\ninteger array p\ninteger q\ninteger array w\n";
// Fill(n, step, from): elements from .. from + n - 1 of a, r and b set in
// the order i * step mod n (step prime to n: every one of them, scattered),
// so the order they are made in is not the order of their indexes.
// Sum(n) adds up a into s and r into t and counts b into m over 0 .. n - 1.
const std::string kFunctions = std::string(
    "function Fill takes integer n, integer step, integer from returns nothing\nlocal integer i = 0\n"
    "local integer k\nloop\nexitwhen i >= n\nset k = i * step\nset k = from + k - (k / n) * n\n"
    "set a[k] = k * 3 - 7\nset r[k] = k * 0.25\nset b[k] = k / 3 * 3 == k\nset i = i + 1\nendloop\nendfunction\n"
    "function Sum takes integer n returns nothing\nlocal integer i = 0\nset s = 0\nset t = 0\nset m = 0\nloop\n"
    "exitwhen i >= n\nset s = s + a[i]\nset t = t + r[i]\nif b[i] then\nset m = m + 1\nendif\nset i = i + 1\n"
    "endloop\nendfunction\n"
    // A sieve over a local boolean array, waiting while it holds it.
    "function Sieve takes integer n returns nothing\nlocal boolean array composite\nlocal integer i = 2\n"
    "local integer j\nlocal integer count = 0\nloop\nexitwhen i > n\nif not composite[i] then\n"
    "set count = count + 1\nset j = i * 2\nloop\nexitwhen j > n\nset composite[j] = true\nset j = j + i\n"
    "endloop\nendif\nif i == n / 2 then\ncall Wait(0.1)\nendif\nset i = i + 1\nendloop\nset c[2] = count\n"
    "endfunction\n") +
    Once("Scattered", "call Fill(211, 37, 0)\n") + Once("InOrder", "call Fill(300, 1, 0)\n") +
    Once("More", "call Fill(50, 7, 280)\nset a[5] = 1\nset r[6] = 2\nset b[7] = true\n") +
    Once("Sparse", "set a[0] = 1\nset r[0] = 1\nloop\nexitwhen c[0] >= 40\nset c[0] = c[0] + 1\n"
                   "set a[c[0] * 1000] = c[0]\nset r[c[0] * 6007] = c[0] * 0.5\nendloop\n") +
    // Widen stores integers into r as prepared code, WidenFlat as flat code.
    Once("Widen", "loop\nexitwhen c[1] >= 100\nset r[c[1]] = c[1]\nset r[c[1] + 1] = r[c[1]] + 0.25\n"
                  "set c[1] = c[1] + 2\nendloop\n") +
    Once("WidenFlat", "call Widen()\n") +
    // Stores into c, which may hold another type's elements by then.
    Once("SetC", "loop\nexitwhen q >= 300\nset c[q] = q / 2\nset q = q + 1\nendloop\n") +
    Once("SetCFlat", "call SetC()\n") + Once("GetC", "set t = c[q - 1] * 2\n") + Once("GetCFlat", "call GetC()\n") + Once("Outer", "call Back()\n") +
    Once("PerPlayer", "if GetLocalPlayer() == Player(3) then\nset a[6] = 3\nset a[400] = 4\nendif\n") +
    Once("FillP", "loop\nexitwhen c[5] >= 100\nset p[c[5]] = c[5]\nset c[5] = c[5] + 1\nendloop\n") +
    Once("SetFor", "set p[8] = 3\nset p[401] = 4\n") +
    Once("ForOne", "if GetLocalPlayer() == Player(3) then\ncall SetFor()\nendif\n") +
    // Tally(n, m): w[0 .. n - 1] counted up in turn, m times, beside reads
    // of an index never set, into s; a short list packs long before a
    // search would index it, and is a list again as it grows past one.
    "function Tally takes integer n, integer m returns nothing\nlocal integer i = 0\nloop\nexitwhen i >= m\n"
    "set w[i - (i / n) * n] = w[i - (i / n) * n] + i\nset s = s + w[n + 3] + w[i - (i / n) * n]\nset i = i + 1\n"
    "endloop\nendfunction\n" +
    Once("Count", "call Sieve(3000)\n") + Once("Far", "set a[262144] = 1\n") + Once("Back", "set s = a[c[7] - 1]\n");

struct Shape {
  const char *name;
  std::string body;
  std::string expected;
  std::string after = "";  // the body of a function `after`, called once main has ended
};

const std::vector<Shape> &Shapes() {
  static const std::vector<Shape> shapes = {
      {"filled in order, then overwritten and grown",
       "call InOrder()\ncall Wait(0.1)\ncall More()\ncall Wait(0.1)\ncall Sum(400)\ncall Print(s, t, m, a[5], r[6], b[7], a[329])\n",
       "160538 13571.8 111 1 2 true 980\n"},
      {"filled in a scattered order", "call Scattered()\ncall Wait(0.1)\ncall Sum(211)\ncall Print(s, t, m, a[210], r[3])\n",
       "64988 5538.75 71 623 0.75\n"},
      {"sparse", "call Sparse()\ncall Wait(0.1)\ncall Print(a[0], a[40000], a[39999], r[6007], r[240280])\ncall Sum(2)\ncall Print(s, t, m)\n",
       "1 40 0 0.5 20\n1 1 0\n"},
      {"a local array in a called function that waits", "call Count()\ncall Print(c[2])\n", "430\n"},
      {"begun by the tree evaluator, filled on by others",
       "set a[0] = 5\nset a[1] = 6\nset a[2] = 7\nset a[3] = 8\nset a[4] = 9\nset a[5] = 10\nset a[6] = 11\n"
       "set a[7] = 12\nset a[8] = 13\nset a[9] = 14\nset a[10] = 15\nset a[11] = 16\nset a[12] = 17\n"
       "set a[13] = 18\nset a[14] = 19\nset a[15] = 20\nset a[16] = 21\nset a[17] = 22\nset a[40] = 1\n"
       "call Print(a[40])\ncall Wait(0.1)\ncall Scattered()\ncall Wait(0.1)\ncall Sum(211)\ncall Print(s, t, m, a[17])\n",
       "1\n64988 5538.75 71 44\n"},
      {"read by the tree evaluator once packed, then filled on",
       "call InOrder()\ncall Print(a[299], r[299], b[299])\ncall More()\ncall Wait(0.1)\ncall Sum(400)\ncall Print(s, t, m)\n",
       "890 74.75 false\n160538 13571.8 111\n"},
      {"held per player once packed",
       "call InOrder()\nif GetLocalPlayer() == Player(0) then\nset a[2] = 1\nelse\nset a[2] = 2\nendif\n"
       "call Wait(0.1)\ncall Print(a[2], a[4])\ncall More()\ncall Wait(0.1)\ncall Print(a[2], a[290])\n"
       "call Scattered()\ncall PerPlayer()\ncall Wait(0.1)\ncall Print(a[6], a[400], a[7])\n"
       "call FillP()\ncall ForOne()\ncall Wait(0.1)\ncall Print(p[8], p[401], p[9])\n",
       "1 5\n2 5\n1 863\n2 863\n11 null 14\n3 4 14\n8 null 9\n3 4 9\n"},
      {"whole arrays given per player once packed",
       "call InOrder()\nif GetLocalPlayer() == Player(3) then\nset a = z\nendif\ncall Wait(0.1)\n"
       "call Print(a[4], a[5])\n",
       "0 0\n"},
      {"copied whole once packed",
       "call InOrder()\nset c = a\nset c[1] = 99\ncall Wait(0.1)\ncall Print(c[1], a[1], c[150], c[300])\n",
       "99 -4 443 0\n"},
      {"integers stored into a real array by prepared code",
       "call InOrder()\ncall Widen()\ncall Wait(0.1)\ncall Print(r[0], r[1], r[98], r[99], r[150])\n",
       "0 0.25 98 98.25 37.5\n"},
      {"integers stored into a real array by flat code",
       "call InOrder()\ncall WidenFlat()\ncall Wait(0.1)\ncall Print(r[0], r[1], r[98], r[99], r[150])\n",
       "0 0.25 98 98.25 37.5\n"},
      {"indexes out of range beside packed elements",
       "call InOrder()\ncall Wait(0.1)\ncall Far()\n",
       "error: array index 262144 of a is outside 0 to 262143 in Far\n"
       "error: array index -1 of a is outside 0 to 262143 in Back\n",
       "call Outer()\n"},
      {"a short array packed, read, saved and grown past its list",
       "call Tally(11, 200)\ncall Print(s, w[0], w[10], w[11])\ncall Wait(0.1)\ncall Tally(15, 60)\n"
       "call Print(s, w[14], w[15])\ncall Tally(16, 16)\ncall Tally(17, 40)\ncall Wait(0.1)\n"
       "call Print(s, w[0], w[15], w[16], w[20])\n",
       "130435 1881 1863 0\n213335 146 0\n291133 2022 62 49 0\n"},
      {"an array given another type whole, then filled",
       "set q = 270\ncall SetCFlat()\ncall GetCFlat()\ncall Print(c[280], t)\ncall InOrder()\nset h = a\ncall Widen()\nset c = r\nset c[200] = 3\ncall Wait(0.1)\ncall Print(c[200], c[3], h[3], r[3])\n"
       "set q = 250\ncall SetCFlat()\ncall Wait(0.1)\ncall GetCFlat()\ncall Print(c[1], c[250], c[299], c[3], t)\n",
       "140 298\n3 2.25 2 2.25\n0.25 125 149 2.25 298\n"},
  };
  return shapes;
}

std::string Script(const Shape &shape) {
  std::string after = shape.after.empty() ? "" : "function after takes nothing returns nothing\n" + shape.after + "endfunction\n";
  return Main(kGlobals, shape.body, kFunctions + after);
}

TEST(JassPackedArrays, EveryShapeGivesTheSameResultsOnEveryRoad) {
  std::vector<jass_modes::Case> cases;
  for (const Shape &s : Shapes()) {
    cases.push_back({s.name, Script(s), s.expected,
                     {CALLED, THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}});
  }
  jass_modes::ExpectEverywhere(cases);
}

// The tree evaluator keeps every element as a record, in the list saves are
// written from: the saves packed arrays give, frame by frame, must be the
// same bytes, whichever evaluator ran each frame.
TEST(JassPackedArrays, SavesAreTheBytesOfTheRecordsTheyStandFor) {
  for (const Shape &s : Shapes()) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> records = jass_modes::Saves(Script(s), kTree, SAVED_EACH_FRAME);
    ASSERT_FALSE(records.empty());
    for (int evaluator : jass_modes::kEvaluators)
      for (jass_modes::Way way : {SAVED_EACH_FRAME, SAVED_ACROSS}) {
        SCOPED_TRACE("evaluator " + std::to_string(evaluator) + (way == SAVED_ACROSS ? ", across" : ""));
        std::vector<std::string> saves = jass_modes::Saves(Script(s), evaluator, way);
        ASSERT_EQ(saves.size(), records.size());
        for (size_t i = 0; i < saves.size(); i++) EXPECT_TRUE(saves[i] == records[i]) << "save " << i << " differs";
      }
  }
}

// Driven directly: elements made as records first, then packed, then given
// their records back, in the order they were made.
struct Packed {
  jass_value_t array{};
  Packed(const jass_type_t *type) {
    array.type = const_cast<jass_type_t *>(type);
    array.array = JASS_ARRAY_INDEXED;
  }
  ~Packed() { jass_setnull(&array); }
  // An element made as a record holding `bits` (4 bytes, a boolean's first).
  void Record(int32_t index, uint32_t bits) {
    jass_value_t value{};
    value.type = array.type;
    value.data = &bits;
    jass_copyelement(nullptr, jass_makeelement(nullptr, &array, index), &value);
  }
};

// The list's indexes, newest first.
std::vector<int32_t> Listed(const jass_value_t *array) {
  std::vector<int32_t> out;
  for (const jass_element_t *e = array->elements; e; e = e->next) out.push_back(e->index);
  return out;
}

TEST(JassPackedArrays, RecordsComeBackInTheOrderTheyWereMade) {
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, CALLED);  // the counting host
  jass_modes::live_blocks = 0;
  {
    Packed p(&jass_types[JT_INTEGER]);
    std::vector<int32_t> made;
    // Twenty records, the list searched past its first few so it takes a table.
    for (int32_t i = 0; i < 20; i++) {
      int32_t index = (i * 7) % 20 + 3;
      p.Record(index, (uint32_t)index * 10);
      made.push_back(index);
    }
    EXPECT_NE(jass_findelement(nullptr, &p.array, 9), nullptr);
    ASSERT_NE(p.array.elementindex, nullptr);
    EXPECT_FALSE(jass_packed(&p.array));
    // Stores pack it: new indexes far apart and near, an old one overwritten.
    for (int32_t index : {5000, 2, 40000, 0, 262143}) {
      ASSERT_TRUE(jass_packedset(&p.array, index, (uint32_t)index * 10));
      made.push_back(index);
    }
    ASSERT_TRUE(jass_packedset(&p.array, 9, 1234));
    EXPECT_TRUE(jass_packed(&p.array));
    EXPECT_EQ(p.array.elements, nullptr) << "records kept beside the packed elements";
    EXPECT_FALSE(jass_packedset(&p.array, 262144, 1)) << "an index no array holds";
    EXPECT_FALSE(jass_packedset(&p.array, -1, 1));
    uint32_t bits = 0;
    EXPECT_TRUE(jass_packedget(&p.array, 40000, &bits));
    EXPECT_EQ(bits, 400000u);
    EXPECT_FALSE(jass_packedget(&p.array, 40001, &bits));
    jass_element_t *found;
    EXPECT_FALSE(jass_peekelement(&p.array, 3, &found)) << "a packed element answered as a record";
    // Asked for a record: all of them, in the list's order, newest first.
    jass_element_t *e = jass_findelement(nullptr, &p.array, 9);
    EXPECT_FALSE(jass_packed(&p.array));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*(const int32_t *)e->value.data, 1234);
    std::vector<int32_t> newest_first(made.rbegin(), made.rend());
    EXPECT_EQ(Listed(&p.array), newest_first);
    for (int32_t index : made) {
      jass_element_t *at = jass_findelement(nullptr, &p.array, index);
      ASSERT_NE(at, nullptr) << index;
      EXPECT_EQ(at->value.type, &jass_types[JT_INTEGER]);
      EXPECT_EQ(*(const int32_t *)at->value.data, index == 9 ? 1234 : index * 10) << index;
    }
    // Once given its records, the array keeps them.
    EXPECT_FALSE(jass_packedset(&p.array, 6, 1));
  }
  EXPECT_EQ(jass_modes::live_blocks, 0u) << "blocks left after the array was released";
  {
    // An array holding an element of another type, or a null one, keeps
    // its records; a boolean's byte is packed as its record holds it.
    Packed p(&jass_types[JT_BOOLEAN]);
    for (int32_t i = 0; i < 20; i++) p.Record(i, 1);
    jass_findelement(nullptr, &p.array, 0);
    ASSERT_TRUE(jass_packedset(&p.array, 30, 0));
    uint32_t bits = 7;
    EXPECT_TRUE(jass_packedget(&p.array, 19, &bits));
    EXPECT_EQ(bits, 1u);
    Packed q(&jass_types[JT_INTEGER]);
    for (int32_t i = 0; i < 20; i++) q.Record(i, 1);
    jass_setnull(&jass_findelement(nullptr, &q.array, 4)->value);  // an element holding nothing
    EXPECT_FALSE(jass_packedset(&q.array, 30, 0));
    EXPECT_FALSE(jass_packed(&q.array));
  }
  EXPECT_EQ(jass_modes::live_blocks, 0u);
  {
    // A short list packs as a new element joins it, long before a search
    // would index it, and is that list again, with no table, when asked for
    // a record: whatever searches it then walks and charges what the list
    // alone would have made it walk and charge.
    Packed p(&jass_types[JT_REAL]);
    std::vector<int32_t> made;
    for (int32_t index : {7, 300, 2}) {
      p.Record(index, (uint32_t)index);
      made.push_back(index);
      EXPECT_FALSE(jass_packedset(&p.array, 40 + index, 1)) << "a list too short to pay packed";
    }
    p.Record(90, 90);
    made.push_back(90);
    EXPECT_FALSE(jass_packedset(&p.array, 300, 5)) << "an element of the list packed as it is stored";
    for (int32_t index = 100; index < 111; index++) {
      ASSERT_TRUE(jass_packedset(&p.array, index, (uint32_t)index)) << index;
      made.push_back(index);
    }
    EXPECT_TRUE(jass_packed(&p.array));
    EXPECT_EQ(p.array.elements, nullptr);
    uint32_t bits = 1;
    EXPECT_TRUE(jass_packedload(jass_packedtable(&p.array), 105, &bits));
    EXPECT_EQ(bits, 105u);
    EXPECT_TRUE(jass_packedload(jass_packedtable(&p.array), 99, &bits));
    EXPECT_EQ(bits, 0u) << "an index never set reads as zero";
    EXPECT_FALSE(jass_packedload(jass_packedtable(&p.array), 262144, &bits)) << "an index no array holds";
    EXPECT_FALSE(jass_packedset(&p.array, 111, 1)) << "a sixteenth element packed: its list's search would cost";
    jass_state_t *state = jass_newstate();
    ASSERT_NE(state, nullptr);
    uint64_t work = jass_getroot(state)->work;
    EXPECT_EQ(jass_findelement(state, &p.array, 111), nullptr);
    EXPECT_EQ(p.array.elementindex, nullptr) << "its records came back with a table its list never had";
    EXPECT_EQ(jass_getroot(state)->work, work);
    std::vector<int32_t> newest_first(made.rbegin(), made.rend());
    EXPECT_EQ(Listed(&p.array), newest_first);
    jass_element_t *e = jass_findelement(state, &p.array, 300);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*(const uint32_t *)e->value.data, 300u);
    // Its sixteenth element makes a list a search of an index never set pays for.
    p.Record(111, 111);
    EXPECT_EQ(jass_findelement(state, &p.array, 112), nullptr);
    EXPECT_EQ(jass_getroot(state)->work, work + 1);
    EXPECT_NE(p.array.elementindex, nullptr);
    jass_close(state);
  }
  EXPECT_EQ(jass_modes::live_blocks, 0u);
}

}  // namespace
