// Numbers and booleans of array elements kept in the elements' own records:
// every way a value's data can leave it, be freed or move must leave each
// value holding what it held and every block given back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "jass/modes/jass_modes.h"
#include "jdo_internal.h"

namespace {

// An integer array filled densely enough that its later leaves share one
// block of records, so most elements hold their number in their record.
struct Filled {
  jass_value_t array{};
  static constexpr int kCount = 200;
  Filled() {
    array.type = &jass_types[JT_INTEGER];
    array.array = JASS_ARRAY_INDEXED;
    jass_value_t number{};
    number.type = &jass_types[JT_INTEGER];
    for (int32_t i = 0; i < kCount; i++) {
      int32_t bits = i * 7 - 3;
      number.data = &bits;
      jass_element_t *e = jass_makeelement(nullptr, &array, i);
      jass_copyelement(nullptr, e, &number);
    }
    number.data = nullptr;
  }
  ~Filled() { jass_setnull(&array); }
  jass_element_t *At(int32_t i) { return jass_findelement(nullptr, &array, i); }
};

int32_t Number(const jass_value_t *v) { return v->data ? *(const int32_t *)v->data : INT32_MIN; }

// Whether each element still holds its own number, and how many of them
// keep it in their record.
int Check(jass_value_t *array, int *in_records) {
  int wrong = 0;
  *in_records = 0;
  for (int32_t i = 0; i < Filled::kCount; i++) {
    jass_element_t *e = jass_findelement(nullptr, array, i);
    if (!e || Number(&e->value) != i * 7 - 3) {
      wrong++;
      continue;
    }
    if (jass_inlinebits(&e->value)) ++*in_records;
  }
  return wrong;
}

struct Road {
  const char *name;
  std::function<void(Filled &)> run;
};

TEST(JassElementRecords, NumbersInRecordsStayRightOnEveryRoad) {
  // Installs the counting host.
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, jass_modes::CALLED);
  const Road roads[] = {
      {"read and released", [](Filled &) {}},
      {"taken into a variable, as a parameter or a declaration takes its value",
       [](Filled &f) {
         jass_element_t *e = f.At(100);
         jass_value_t var{};
         var.type = &jass_types[JT_INTEGER];
         jass_take(nullptr, &var, &e->value);
         EXPECT_EQ(Number(&var), 697);
         EXPECT_NE(var.data, jass_elementbits(e)) << "the variable holds the element's record";
         jass_setnull(&var);
         EXPECT_EQ(Number(&e->value), 697);
       }},
      {"released as a stack value is",
       [](Filled &f) {
         jass_element_t *e = f.At(150);
         uint32_t kept = jass_small_count;
         jass_release(&e->value);
         EXPECT_EQ(e->value.data, nullptr);
         EXPECT_EQ(jass_small_count, kept) << "a record's bits were kept as a block";
         int32_t bits = 1047;
         jass_value_t number{&jass_types[JT_INTEGER], &bits};
         jass_copyelement(nullptr, e, &number);
       }},
      {"its leaves forgotten, each record moved to a block of its own",
       [](Filled &f) { jass_forgetindex(&f.array); }},
      {"given elements of its own",
       [](Filled &f) {
         jass_element_t *e = f.At(120);
         jass_element_t *inner = jass_makeelement(nullptr, &e->value, 3);
         ASSERT_NE(inner, nullptr);
         EXPECT_FALSE(jass_inlinebits(&e->value)) << "a value with elements keeps its number in its record";
         EXPECT_EQ(Number(&e->value), 837);
         jass_setnull(&e->value);
         int32_t bits = 837;
         jass_value_t number{&jass_types[JT_INTEGER], &bits};
         jass_copyelement(nullptr, e, &number);
       }},
      {"copied whole",
       [](Filled &f) {
         jass_value_t copy{};
         copy.type = &jass_types[JT_INTEGER];
         copy.array = JASS_ARRAY_INDEXED;
         jass_copy(nullptr, &copy, &f.array);
         int in_records = 0;
         EXPECT_EQ(Check(&copy, &in_records), 0);
         EXPECT_EQ(in_records, Filled::kCount) << "a copy's elements keep their numbers in their records";
         jass_setnull(&copy);
       }},
      {"overwritten in place",
       [](Filled &f) {
         jass_element_t *e = f.At(180);
         void *before = e->value.data;
         int32_t bits = 5;
         jass_value_t number{&jass_types[JT_INTEGER], &bits};
         jass_copy(nullptr, &e->value, &number);
         EXPECT_EQ(e->value.data, before);
         bits = 1257;
         jass_copy(nullptr, &e->value, &number);
       }},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    jass_release_small_blocks();
    unsigned long long before = jass_modes::live_blocks;
    {
      Filled f;
      int in_records = 0;
      ASSERT_EQ(Check(&f.array, &in_records), 0);
      EXPECT_GT(in_records, Filled::kCount / 2) << "the filled array keeps few numbers in records";
      road.run(f);
      EXPECT_EQ(Check(&f.array, &in_records), 0);
    }
    jass_release_small_blocks();
    EXPECT_EQ(jass_modes::live_blocks, before) << "blocks left behind";
  }
}

}  // namespace
