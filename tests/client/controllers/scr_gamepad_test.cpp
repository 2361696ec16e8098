// The controller's HUD focus over the drawers' cell tables: the
// status-panel cursor with its hero column, the build-queue cursor, focus
// moves between clickable frames, the radial menu's sectors, pages,
// release and secondary click (its texts its own once the layout is gone),
// and the focused subgroup of the selection panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/controllers/cl_gamepad.h"
#include "client/ui/scr_screen.h"
#include "common/api/protocol.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::Place;
using Commands = std::vector<std::string>;

class GamepadFocus : public gvn_test::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    gamepad_panel_cursor_hero = 0;
    gamepad_status_entity = gamepad_hero_index = gamepad_queue_index = 0;
    SCR_GamepadRadialCancel();
  }
  void TearDown() override {
    SCR_GamepadRadialCancel();
    SCR_GamepadBeginUIFrame();
    LayoutTest::TearDown();
  }
  // Status cells in rows of `columns`, entity 100 + index, 0.05 apart.
  void StatusCells(uint32_t count, uint32_t columns) {
    for (uint32_t i = 0; i < count; i++)
      gamepad_status_cells[i] = {0.2f + 0.05f * static_cast<float>(i % columns),
                                 0.45f + 0.05f * static_cast<float>(i / columns), 100 + i, i / columns, i % columns,
                                 columns, 0};
    gamepad_status_cell_count = count;
  }
  // Moves from the cell of an entity; the entity the cursor lands on, or
  // 0 for a hero (then the hero index + 1000).
  uint32_t Move(int direction) {
    float out[2];
    EXPECT_TRUE(SCR_GamepadStatusPanelMove(direction, out));
    return gamepad_panel_cursor_hero ? 1000 + gamepad_hero_index : gamepad_status_entity;
  }
  void Fill(int page, int sector, const char *command, const char *text = "") {
    gamepad_radial_entry_t &entry = gamepad_radial[page][sector];
    entry.filled = 1;
    entry.frame.flagsvalue = FT_COMMANDBUTTON;
    snprintf(entry.command, sizeof(entry.command), "%s", command);
    snprintf(entry.text, sizeof(entry.text), "%s", text);
    entry.frame.onclick = entry.command;
    entry.frame.text = entry.text;
  }
};

TEST_F(GamepadFocus, TheStatusPanelCursorWalksTheCells) {
  StatusCells(6, 4);
  float out[2];
  ASSERT_TRUE(SCR_GamepadStatusPanelCursor(out));
  EXPECT_EQ(gamepad_status_entity, 100u);
  EXPECT_FLOAT_EQ(out[0], 160.0f);
  EXPECT_FLOAT_EQ(out[1], 360.0f);
  gamepad_status_entity = 103;
  EXPECT_EQ(Move(1), 103u) << "right from the row's last cell stays";
  gamepad_status_entity = 102;
  EXPECT_EQ(Move(2), 105u) << "down to the last cell: row 1 has no column 2";
  EXPECT_EQ(Move(2), 105u) << "down from the last row without heroes stays";
  EXPECT_EQ(Move(3), 104u);
  EXPECT_EQ(Move(3), 104u) << "left from the row's first cell stays";
  EXPECT_EQ(Move(0), 100u);
  EXPECT_EQ(Move(0), 100u) << "up from row 0 without heroes stays";
  EXPECT_FALSE(SCR_GamepadStatusPanelMove(4, out)) << "no such direction";

  // Two hero buttons: up from row 0 climbs them, then wraps to the last
  // row's cell nearest in x.
  gamepad_hero_cells[0] = {0.26f, 0.40f, 7};
  gamepad_hero_cells[1] = {0.26f, 0.42f, 8};
  gamepad_hero_cell_count = 2;
  gamepad_status_entity = 101;
  EXPECT_EQ(Move(0), 1001u);
  EXPECT_EQ(Move(0), 1000u);
  EXPECT_EQ(Move(1), 1000u) << "right stays on the hero";
  EXPECT_EQ(Move(0), 105u) << "x 0.25 is nearest 0.26 in the last row";
  EXPECT_EQ(Move(2), 1000u) << "down from the last row enters the heroes";
  EXPECT_EQ(Move(2), 1001u);
  EXPECT_EQ(Move(2), 101u) << "and from the last hero the first row";
  gamepad_status_cell_count = 0;
  gamepad_panel_cursor_hero = 1;
  gamepad_hero_index = 5;
  EXPECT_EQ(Move(2), 1001u) << "no cells: the cursor stays on the hero, its index limited";
  gamepad_hero_cell_count = 0;
}

TEST_F(GamepadFocus, TheBuildQueueCursorPicksTheNearestSlotAhead) {
  float out[2];
  EXPECT_FALSE(SCR_GamepadBuildQueueCursor(out));
  gamepad_queue_cells[0] = {0.30f, 0.50f};
  gamepad_queue_cells[1] = {0.35f, 0.50f};
  gamepad_queue_cells[2] = {0.40f, 0.46f};
  gamepad_queue_cells[3] = {0.35f, 0.55f};
  gamepad_queue_cell_count = 4;
  ASSERT_TRUE(SCR_GamepadBuildQueueCursor(out));
  EXPECT_EQ(gamepad_queue_index, 0u);
  ASSERT_TRUE(SCR_GamepadBuildQueueMove(1, out));
  EXPECT_EQ(gamepad_queue_index, 1u) << "straight right beats up-right";
  ASSERT_TRUE(SCR_GamepadBuildQueueMove(2, out));
  EXPECT_EQ(gamepad_queue_index, 3u);
  ASSERT_TRUE(SCR_GamepadBuildQueueMove(2, out)) << "nothing below: the slot's own position";
  EXPECT_EQ(gamepad_queue_index, 3u);
  EXPECT_FLOAT_EQ(out[0], 0.35f * 800.0f);
  EXPECT_FALSE(SCR_GamepadBuildQueueMove(7, out));
}

TEST_F(GamepadFocus, FocusMovesAheadOrWrapsBehind) {
  gamepad_nav[0] = {0.1f, 0.1f, 0};
  gamepad_nav[1] = {0.5f, 0.12f, 0};
  gamepad_nav[2] = {0.3f, 0.4f, 1};
  gamepad_nav_count = 3;
  float point[2] = {0.1f, 0.1f}, out[2];
  ASSERT_TRUE(SCR_GamepadNavigate(1, out, point));
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  ASSERT_TRUE(SCR_GamepadNavigate(2, out, point));
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  point[0] = 0.5f, point[1] = 0.12f;
  ASSERT_TRUE(SCR_GamepadNavigate(1, out, point)) << "nothing to the right: the best cell behind";
  EXPECT_FLOAT_EQ(out[0], 0.1f);
  // A modal layout leaves only the modal cells.
  gvn_test::StoreLayer(9, {Frame(1, FT_BACKDROP)});
  ASSERT_TRUE(SCR_LayoutModalActive());
  point[0] = 0.1f, point[1] = 0.1f;
  ASSERT_TRUE(SCR_GamepadNavigate(1, out, point));
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  CL_FreeLayoutLayer(9);
  gamepad_nav_count = 0;
  EXPECT_FALSE(SCR_GamepadNavigate(1, out, point));
}

TEST_F(GamepadFocus, TheStickPicksASector) {
  struct SectorCase {
    float x, y;
    int sector;
  } cases[] = {{0.0f, -0.29f, -1}, {0.7f, -0.7f, 1}, {0.0f, 1.0f, 5},  {0.0f, -1.0f, 0}, {-0.3f, -0.95f, 0},
               {1.0f, 0.0f, 3},    {-1.0f, -0.2f, 8}, {-0.5f, -0.85f, 9}, {0.2f, 0.2f, -1}};
  SCR_GamepadRadialSetAxis(1.0f, 0.0f);
  EXPECT_EQ(gamepad_radial_sector, -1) << "only while open";
  SCR_GamepadRadialOpen();
  for (const SectorCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    SCR_GamepadRadialSetAxis(c.x, c.y);
    EXPECT_EQ(gamepad_radial_sector, c.sector);
  }
}

TEST_F(GamepadFocus, PagesCycleUpToTheLastFilledOne) {
  Fill(0, 3, "button a");
  Fill(2, 5, "button b");
  SCR_GamepadRadialOpen();
  std::vector<int> pages;
  for (int i = 0; i < 4; i++) {
    pages.push_back(gamepad_radial_page);
    SCR_GamepadRadialNextPage();
  }
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(GamepadFocus, AReleaseSendsTheHighlightedEntryAndCloses) {
  Fill(0, 3, "button a");
  SCR_GamepadRadialOpen();
  SCR_GamepadRadialRelease();
  EXPECT_TRUE(gvn_test::SentCommands().empty()) << "no sector highlighted";
  EXPECT_FALSE(SCR_GamepadRadialActive());
  SCR_GamepadRadialOpen();
  SCR_GamepadRadialSetAxis(1.0f, 0.0f);
  SCR_GamepadRadialRelease();
  EXPECT_EQ(gvn_test::SentCommands(), (Commands{"button a"}));
  EXPECT_FALSE(SCR_GamepadRadialActive());
}

TEST_F(GamepadFocus, ASecondaryClickWritesTheButtonsTextAndStaysOpen) {
  Fill(0, 3, "button a", "explain a");
  EXPECT_FALSE(SCR_GamepadRadialSecondaryClick());
  SCR_GamepadRadialOpen();
  SCR_GamepadRadialSetAxis(1.0f, 0.0f);
  sizebuf_t *message = CL_Message();
  SZ_Clear(message);
  EXPECT_TRUE(SCR_GamepadRadialSecondaryClick());
  ASSERT_EQ(message->cursize, 1u + strlen("explain a") + 1);
  EXPECT_EQ(message->data[0], clc_user_command);
  EXPECT_STREQ(reinterpret_cast<const char *>(message->data + 1), "explain a");
  EXPECT_TRUE(SCR_GamepadRadialActive());
  SZ_Clear(message);
}

// The radial menu acts on the entries of the last drawn screen; when the
// layouts are freed meanwhile (a disconnect), what it sends is its own.
TEST_F(GamepadFocus, EntriesOutliveTheirLayout) {
  FrameSpec button = Frame(1, FT_COMMANDBUTTON);
  Place(button, 0.6175f + 0.0434f * 3, 0.466f + 0.044f * 2, 0.04f, 0.04f);
  button.frame.onclick = "button CmdCancel";
  button.frame.text = "explain button";
  button.frame.tooltip = "Cancel";
  button.frame.tex.index[0] = 1;
  button.frame.stat = 255;
  gvn_test::StoreLayer(5, {button});
  SCR_GamepadBeginUIFrame();
  gvn_test::DrawLayer(5);
  const gamepad_radial_entry_t &entry = gamepad_radial[0][3];
  ASSERT_TRUE(entry.filled);
  EXPECT_EQ(entry.frame.text, entry.text);
  SCR_GamepadRadialOpen();
  SCR_GamepadRadialSetAxis(1.0f, 0.1f);
  scr_radial_view_t view{};
  ASSERT_TRUE(SCR_GamepadRadialView(&view));
  EXPECT_TRUE(view.buttons[3].filled);
  EXPECT_EQ(view.buttons[3].image, 1);
  EXPECT_STREQ(view.tooltip, "Cancel");
  CL_FreeLayoutLayer(5);
  SCR_ClearLayer(nullptr, 5);
  EXPECT_TRUE(SCR_GamepadRadialSecondaryClick());
  SCR_GamepadRadialRelease();
  EXPECT_EQ(gvn_test::SentCommands(), (Commands{"explain button", "button CmdCancel"}));
}

TEST_F(GamepadFocus, TheFocusedSubgroupIsTheHighlightedCells) {
  gvn_test::Payload grid;
  grid.U16(16, 4).U16(18, 4);
  const uint16_t entities[4] = {11, 12, 0, 11};
  const uint8_t highlighted[4] = {1, 0, 1, 1};
  for (uint32_t i = 0; i < 4; i++) grid.U16(22 + 6 * i, entities[i]).U8(24 + 6 * i, highlighted[i]);
  FrameSpec panel = Frame(1, FT_MULTISELECT);
  Place(panel, 0.3f, 0.45f, 0.03f, 0.03f);
  panel.payload = grid;
  FrameSpec other = panel;
  gvn_test::Payload second;
  second.U16(16, 4).U16(18, 9).U16(22, 13).U8(24, 1).U8(25, 0);  // 9 claimed, one held
  other.payload = second;
  gvn_test::StoreLayer(5, {panel});
  gvn_test::StoreLayer(6, {other});
  uint32_t list[63];
  ASSERT_EQ(SCR_GamepadFocusedSubgroup(list, 63), 2u);
  EXPECT_EQ(list[0], 11u);
  EXPECT_EQ(list[1], 13u);
  EXPECT_EQ(SCR_GamepadFocusedSubgroup(list, 1), 1u);
  EXPECT_EQ(SCR_GamepadFocusedSubgroup(nullptr, 63), 0u);
  CL_FreeLayoutLayer(5);
  CL_FreeLayoutLayer(6);
}

}  // namespace
