// The area grid: what a query finds against a search of every edict, on
// random entities that move, grow and leave; cells, the big list, edges,
// the result limit and coordinates that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class AreaGrid : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    game.max_edicts = 700;
    game.num_edicts = 700;
    StartMap();
    SV_ClearWorld();
  }
  edict_t *Place(int number, float x, float y, float radius) {
    edict_t *e = &game.Edict(number)->e;
    e->inuse = 1;
    e->s.origin[0] = x;
    e->s.origin[1] = y;
    e->radius = radius;
    SV_LinkEntity(e);
    return e;
  }
  std::vector<edict_t *> Query(float x0, float y0, float x1, float y1, int max = 1024, area_filter_t filter = nullptr) {
    float rect[4] = {x0, y0, x1, y1};
    std::vector<edict_t *> list(static_cast<size_t>(max) + 1);
    int n = SV_AreaEdicts(rect, list.data(), max, filter);
    list.resize(static_cast<size_t>(n));
    return list;
  }
};

bool touches(const edict_t *e, const float *r) {
  return !(e->absmin[0] > r[2] || e->absmin[1] > r[3] || e->absmax[0] < r[0] || e->absmax[1] < r[1]);
}

TEST_F(AreaGrid, FindsWhatASearchOfEveryEdictFinds) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> place(-1300, 1300);  // some outside the world
  std::uniform_real_distribution<float> size(0, 40);
  std::uniform_int_distribution<int> pick(1, 699);
  std::set<int> linked;
  for (int round = 0; round < 40; round++) {
    // Entities arrive, move, grow past a cell and leave.
    for (int k = 0; k < 120; k++) {
      int n = pick(random);
      float radius = k % 17 == 0 ? 129.0f + size(random) * 5 : size(random);
      if (k % 23 == 0 && linked.count(n)) {
        SV_UnlinkEntity(&game.Edict(n)->e);
        game.Edict(n)->e.inuse = 0;
        linked.erase(n);
        continue;
      }
      Place(n, place(random), place(random), radius);
      linked.insert(n);
    }
    for (int q = 0; q < 20; q++) {
      float x = place(random), y = place(random);
      float rect[4] = {x, y, x + size(random) * 20, y + size(random) * 20};
      std::set<edict_t *> expected;
      for (int n : linked)
        if (touches(&game.Edict(n)->e, rect)) expected.insert(&game.Edict(n)->e);
      auto found = Query(rect[0], rect[1], rect[2], rect[3]);
      std::set<edict_t *> got(found.begin(), found.end());
      ASSERT_EQ(got.size(), found.size()) << "an edict was found twice";
      ASSERT_EQ(got, expected) << "round " << round << " query " << q;
    }
  }
}

TEST_F(AreaGrid, CellsTheBigListAndTheirOrder) {
  // Radius 127 still fits a cell (127 + 1 is not above 128); 127.5 does not.
  edict_t *small = Place(5, 10, 10, 127);
  edict_t *large = Place(6, 10, 10, 127.5f);
  EXPECT_GE(small->area_cell, 0);
  EXPECT_EQ(large->area_cell, -1);
  EXPECT_EQ(large->cell_bounds[0], -1024);
  EXPECT_EQ(large->cell_bounds[3], 1024);
  // Cell (8, 8) of a world from -1024: x = floor(1034 / 128) = 8.
  EXPECT_EQ(small->area_cell, 8 + 8 * 17);
  EXPECT_EQ(small->cell_bounds[0], 0);
  EXPECT_EQ(small->cell_bounds[2], 128);
  // The big list first, then each cell in the order its entities came.
  Place(7, 20, 20, 5);
  Place(8, 15, 15, 5);
  auto found = Query(0, 0, 30, 30);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], large);
  EXPECT_EQ(found[1], small);
  EXPECT_EQ(found[2], &game.Edict(7)->e);
  EXPECT_EQ(found[3], &game.Edict(8)->e);
  // An unchanged link keeps its place; a moved one goes to the end.
  Place(5, 10, 10, 127);
  EXPECT_EQ(Query(0, 0, 30, 30)[1], small);
  Place(5, 11, 10, 127);
  EXPECT_EQ(Query(0, 0, 30, 30)[3], small);
  // The world itself and edicts not in use are never linked.
  Place(0, 10, 10, 5);
  game.Edict(9)->e.inuse = 0;
  SV_LinkEntity(&game.Edict(9)->e);
  EXPECT_EQ(Query(0, 0, 30, 30).size(), 4u);
}

TEST_F(AreaGrid, AnEntityTouchingOnlyAtTheEdgeIsFound) {
  Place(5, 100, 100, 9);  // bounds 90..110
  EXPECT_EQ(Query(110, 110, 200, 200).size(), 1u);
  EXPECT_EQ(Query(0, 0, 90, 90).size(), 1u);
  EXPECT_EQ(Query(110.01f, 0, 200, 200).size(), 0u);
}

TEST_F(AreaGrid, AFullListReportsMaxcountOnceAndStops) {
  for (int n = 1; n <= 10; n++) Place(n, 0, 0, 4);
  testing::internal::CaptureStdout();
  auto found = Query(-50, -50, 50, 50, 4);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(out, "SV_AreaEdicts: MAXCOUNT\n");
  // Exactly as many as the list holds is no overflow.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Query(-50, -50, 50, 50, 10).size(), 10u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(AreaGrid, TheFilterDecidesWhatCounts) {
  for (int n = 1; n <= 10; n++) Place(n, static_cast<float>(n) * 10, 0, 4);
  auto even = [](edict_t *e) { return static_cast<int>(e->s.origin[0]) % 20 == 0; };
  EXPECT_EQ(Query(-50, -50, 200, 50, 100, even).size(), 5u);
  // Those refused do not use up the list.
  EXPECT_EQ(Query(-50, -50, 200, 50, 5, even).size(), 5u);
}

struct bounds_case_t {
  game_bounds_t bounds;
  int cells_x, cells_y;
};

TEST_F(AreaGrid, CellCountsFollowTheWorldBounds) {
  const bounds_case_t cases[] = {
      {{{0, 0}, {100, 5000}}, 2, 41},
      {{{0, 0}, {128, 127}}, 2, 2},
      {{{-100000, 0}, {100000, 129}}, 1024, 3},
  };
  for (const auto &c : cases) {
    game.bounds = c.bounds;
    SV_ClearWorld();
    // The far corner lands in the last cell of each axis.
    edict_t *e = Place(5, c.bounds.maxs[0] + 1000, c.bounds.maxs[1] + 1000, 1);
    EXPECT_EQ(e->area_cell, (c.cells_x - 1) + (c.cells_y - 1) * c.cells_x);
  }
}

TEST_F(AreaGrid, CoordinatesThatAreNoNumbersLandAtAnEdge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  edict_t *a = Place(5, nan, 3e38f, 4);
  edict_t *b = Place(6, -inf, inf, 4);
  edict_t *c = Place(7, 0, 0, nan);
  EXPECT_EQ(a->area_cell, 0 + 16 * 17);
  EXPECT_EQ(b->area_cell, 0 + 16 * 17);
  EXPECT_GE(c->area_cell, 0);
  // Bounds that are not numbers touch no rectangle; a rectangle of NaN or
  // infinities finds nothing that is not really in it.
  EXPECT_EQ(Query(-2000, -2000, 2000, 2000).size(), 0u);  // b lies at infinity
  EXPECT_EQ(Query(nan, nan, nan, nan).size(), 0u);
  EXPECT_EQ(Query(-inf, -inf, inf, inf).size(), 1u);
  Place(8, 10, 10, 4);
  EXPECT_EQ(Query(-inf, -inf, inf, inf).size(), 2u);
}

TEST_F(AreaGrid, ClearingForgetsEveryLinkAndANewEdictArrayIsNotWalked) {
  for (int n = 1; n <= 10; n++) Place(n, 0, 0, 4);
  SV_ClearWorld();
  EXPECT_EQ(Query(-50, -50, 50, 50).size(), 0u);
  EXPECT_EQ(game.Edict(3)->e.area.next, nullptr);
  Place(3, 0, 0, 4);
  EXPECT_EQ(Query(-50, -50, 50, 50).size(), 1u);
  // A module that replaced its edicts: the old nodes are dropped unread.
  std::vector<test_edict_t> other(700);
  for (test_edict_t &e : other) e.e.area.prev = e.e.area.next = reinterpret_cast<area_link_t *>(16);  // garbage
  void *old_edicts = ge->edicts;
  ge->edicts = other.data();
  EXPECT_EQ(Query(-50, -50, 50, 50).size(), 0u);
  other[4].e.inuse = 1;
  other[4].e.radius = 4;
  SV_LinkEntity(&other[4].e);
  EXPECT_EQ(Query(-50, -50, 50, 50).size(), 1u);
  ge->edicts = old_edicts;
  SV_ClearWorld();
}

}  // namespace
}  // namespace sv_test
