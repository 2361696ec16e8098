// The stand-in game's heads-up display and orders, run in process on a
// script of its own: what the HUD layer shows of a selection (and of an
// empty one, and of a unit of another player), a queued select that adds
// and takes away, the player mask from which the server marks selected
// units, orders that go to the selection only and spread its units over
// the point, and the message box that holds each text for a few seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/api/game_api.h"
#include "common/api/ui_layout.h"
#include "support/game_imports.h"

namespace {

uint32_t game_time;

// One frame of a HUD layer as written, its strings and payload copied.
struct Frame {
  uint32_t number, type;
  std::string text, tooltip, payload;
  uint16_t image;
};
struct Layer {
  int layer = -1;
  std::vector<Frame> frames;
};

std::vector<Layer> sent;  // every layer unicast, in order
Layer writing;
bool expect_layer;

void write(int kind, const void *value) {
  if (kind == WRITE_BYTE) {
    int byte = *static_cast<const int *>(value);
    if (expect_layer) {
      writing.layer = byte;
      expect_layer = false;
    } else if (byte == svc_layout) {
      writing = Layer{};
      expect_layer = true;
    }
  } else if (kind == WRITE_UI_FRAME) {
    const auto *frame = static_cast<const ui_frame_t *>(value);
    writing.frames.push_back({frame->number, frame->flagsvalue & FT_MASK, frame->text ? frame->text : "",
                              frame->tooltip ? frame->tooltip : "",
                              std::string(reinterpret_cast<const char *>(frame->payload), frame->payloadLength),
                              frame->tex.index[0]});
  }
}

void unicast(edict_t *) {
  if (writing.layer >= 0) sent.push_back(writing);
  writing = Layer{};
}

uint32_t get_time() { return game_time; }
void set_time(uint32_t ms) { game_time = ms; }
void *mem_alloc(size_t size) { return calloc(1, size ? size : 1); }

const char *const kScript =
    "globals\n"
    "    constant integer PLAYER_NEUTRAL_PASSIVE = 15\n"
    "endglobals\n"
    "function main takes nothing returns nothing\n"
    "    call CreateUnit(Player(0), 'hpea', -1000.0, -1000.0, 0.0)\n"  // 29
    "    call CreateUnit(Player(0), 'hpea', -1100.0, -1000.0, 0.0)\n"  // 30
    "    call CreateUnit(Player(0), 'hfoo', -1200.0, -1000.0, 0.0)\n"  // 31
    "    call CreateUnit(Player(1), 'ogru', 1000.0, 1000.0, 0.0)\n"    // 32
    "    call CreateUnit(Player(15), 'ngol', 0.0, 1000.0, 0.0)\n"      // 33
    "    call CreateUnit(Player(0), 'htow', -1500.0, -1500.0, 0.0)\n"  // 34
    "    call TriggerSleepAction(1.0)\n"
    "    call DisplayTimedTextToPlayer(Player(0), 0, 0, 60, \"a long text\")\n"
    "    call DisplayTextToPlayer(Player(0), 0, 0, \"a plain text\")\n"
    "endfunction\n";

bool access_asset(const char *name, int, fs_asset_request_t *request) {
  return gvn_test::ServeMapScript(name, request, kScript, mem_alloc);
}

class GameHud : public ::testing::Test {
 protected:
  void SetUp() override {
    game_import_t gi = gvn_test::GameImports({mem_alloc, free, access_asset, get_time, set_time});
    gi.Write = write;
    gi.Unicast = unicast;
    api_ = GetGameAPI(&gi);
    api_->Init();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(api_->SpawnMap("Maps\\Hud.w3x", nullptr));
    sent.clear();
    api_->ClientBegin(Edict(1));
  }
  void TearDown() override {
    api_->Shutdown();
    testing::internal::GetCapturedStdout();
  }
  edict_t *Edict(int number) {
    return reinterpret_cast<edict_t *>(static_cast<char *>(api_->edicts) + number * api_->edict_size);
  }
  void Command(std::vector<const char *> words) {
    api_->ClientCommand(Edict(1), static_cast<int>(words.size()), words.data());
  }
  void Frames(int count) {
    for (int i = 0; i < count; i++) {
      game_time += 100;
      api_->RunFrame();
    }
  }
  // The last HUD the player was sent.
  const Layer &Hud() {
    for (size_t i = sent.size(); i-- > 0;)
      if (sent[i].layer == static_cast<int>(LAYOUT_LAYER_MAIN_HUD)) return sent[i];
    static Layer none;
    return none;
  }
  const Frame *OfType(uint32_t type) {
    for (const Frame &f : Hud().frames)
      if (f.type == type) return &f;
    return nullptr;
  }
  int CountOf(uint32_t type) {
    int count = 0;
    for (const Frame &f : Hud().frames) count += f.type == type;
    return count;
  }
  // The label under the selection grid: the HUD's only small left text
  // below the panel's top.
  std::string Label() {
    for (const Frame &f : Hud().frames)
      if (f.type == FT_TEXT && (f.text.find("selected") != std::string::npos || f.text.find(" of ") != std::string::npos ||
                                f.text.find("(neutral)") != std::string::npos))
        return f.text;
    return "";
  }
  std::vector<uint16_t> GridUnits() {
    std::vector<uint16_t> units;
    const Frame *grid = OfType(FT_MULTISELECT);
    if (!grid) return units;
    ui_multiselect_payload_t header;
    memcpy(&header, grid->payload.data(), sizeof(header));
    for (uint32_t i = 0; i < header.count; i++) {
      ui_multiselect_cell_t cell;
      memcpy(&cell, grid->payload.data() + sizeof(header) + sizeof(cell) * i, sizeof(cell));
      units.push_back(cell.entity);
    }
    return units;
  }
  uint32_t MaskOf(int number) { return Edict(number)->player_mask; }
  std::string Messages() {
    const Frame *box = OfType(FT_MESSAGEQUEUE);
    return box ? box->tooltip : "";
  }
  game_api_t *api_ = nullptr;
};

TEST_F(GameHud, AnEmptySelectionShowsAnEmptyPortraitAndCard) {
  EXPECT_EQ(OfType(FT_PORTRAIT), nullptr);
  EXPECT_EQ(CountOf(FT_COMMANDBUTTON), 0);
  EXPECT_EQ(OfType(FT_MULTISELECT), nullptr);
  EXPECT_NE(OfType(FT_BACKDROP), nullptr) << "the portrait's frame stands, empty";
  EXPECT_EQ(Label(), "Nothing selected");
  for (int n = 29; n <= 34; n++) EXPECT_EQ(MaskOf(n), 0u) << n;
  // An order with nothing selected moves nothing, and says so.
  Command({"move", "0", "0"});
  Frames(10);
  EXPECT_NE(Messages().find("No units selected"), std::string::npos) << Messages();
  EXPECT_FLOAT_EQ(Edict(29)->s.origin[0], -1000.0f);
}

TEST_F(GameHud, AQueuedSelectAddsAndTakesAway) {
  Command({"select", "29"});
  EXPECT_NE(OfType(FT_PORTRAIT), nullptr);
  EXPECT_EQ(CountOf(FT_COMMANDBUTTON), 5);
  EXPECT_EQ(GridUnits(), (std::vector<uint16_t>{29}));
  Command({"select", "30", "queue"});
  EXPECT_EQ(GridUnits(), (std::vector<uint16_t>{29, 30}));
  EXPECT_EQ(Label(), "2 selected");
  Command({"select", "29", "queue"});
  EXPECT_EQ(GridUnits(), (std::vector<uint16_t>{30}));
  // The player mask holds the selection: the server marks those units.
  EXPECT_EQ(MaskOf(29), 0u);
  EXPECT_EQ(MaskOf(30), 1u);
  Command({"select", "31", "29"});
  EXPECT_EQ(GridUnits(), (std::vector<uint16_t>{31, 29}));
  EXPECT_EQ(MaskOf(30), 0u);
  EXPECT_EQ(MaskOf(31), 1u);
  Command({"select", "0"});
  EXPECT_EQ(OfType(FT_PORTRAIT), nullptr);
  EXPECT_EQ(MaskOf(31), 0u);
}

TEST_F(GameHud, AnotherPlayersUnitIsShownAndNotOrdered) {
  struct Case {
    const char *number, *label;
  } cases[] = {{"32", "Grunt of Player 2"}, {"33", "Gold Mine (neutral)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    Command({"select", c.number});
    EXPECT_NE(OfType(FT_PORTRAIT), nullptr);
    EXPECT_EQ(CountOf(FT_COMMANDBUTTON), 0);
    EXPECT_EQ(Label(), c.label);
    EXPECT_EQ(MaskOf(atoi(c.number)), 1u);
    Command({"move", "0", "0"});
    Frames(5);
    EXPECT_EQ(Edict(32)->s.origin[0], 1000.0f);
  }
  // The neutral mine's colour is its own: colour index 16, in stats bits 3..7.
  EXPECT_EQ((static_cast<uint32_t>(Edict(33)->s.stats) & 0xff) >> 3, 17u);
  EXPECT_EQ((static_cast<uint32_t>(Edict(32)->s.stats) & 0xff) >> 3, 0u) << "a player's unit: its player's colour";
}

TEST_F(GameHud, UnitsSentToOnePointEachTakeAPlaceThere) {
  Command({"select", "29", "30", "31", "34"});
  Command({"move", "500", "500"});
  EXPECT_NE(Messages().find("3 units move to (500, 500)"), std::string::npos) << Messages();
  Frames(120);
  for (int a = 29; a <= 31; a++) {
    EXPECT_NEAR(Edict(a)->s.origin[0], 500.0f, 120.0f) << a;
    EXPECT_NEAR(Edict(a)->s.origin[1], 500.0f, 120.0f) << a;
    for (int b = a + 1; b <= 31; b++) {
      float dx = Edict(a)->s.origin[0] - Edict(b)->s.origin[0], dy = Edict(a)->s.origin[1] - Edict(b)->s.origin[1];
      EXPECT_GT(dx * dx + dy * dy, 40.0f * 40.0f) << a << " and " << b << " stand apart";
    }
  }
  EXPECT_FLOAT_EQ(Edict(32)->s.origin[0], 1000.0f) << "the other player's unit stays";
  EXPECT_FLOAT_EQ(Edict(34)->s.origin[0], -1500.0f) << "the town hall stands where it was built";
}

// A left click on the ground ("point") is no order in a game that asks
// for no target: the selection stays where it stands; a right click
// ("smartpoint", "smart") sends it.
TEST_F(GameHud, OnlyARightClickSendsTheSelection) {
  struct Case {
    std::vector<const char *> click;
    bool moves;
  };
  const Case cases[] = {
      {{"point", "500", "500"}, false},
      {{"point", "500", "500", "queue"}, false},
      {{"smartpoint", "500", "500"}, true},
      {{"smart", "32", "500", "500"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.click[0]);
    Command({"select", "29"});
    Command({"move", "-1000", "-1000"});
    Frames(100);  // 10 s at 270 a second: back from any of the clicks
    ASSERT_NEAR(Edict(29)->s.origin[0], -1000.0f, 1.0f);
    Command(c.click);
    Frames(100);
    EXPECT_EQ(std::fabs(Edict(29)->s.origin[0] - 500.0f) < 100.0f, c.moves) << Edict(29)->s.origin[0];
    EXPECT_EQ(GridUnits(), (std::vector<uint16_t>{29})) << "the selection stays";
  }
}

TEST_F(GameHud, TextsStayInTheMessageBoxForAFewSecondsEach) {
  Command({"say", "gg", "all"});
  EXPECT_NE(Messages().find("Player 1: gg all"), std::string::npos) << Messages();
  // The script's two texts come a second in: a timed one asking a minute
  // (held to ten seconds), an untimed one for the usual six.
  Frames(15);
  EXPECT_NE(Messages().find("a long text"), std::string::npos);
  EXPECT_NE(Messages().find("a plain text"), std::string::npos);
  Frames(50);  // 6.5 s
  EXPECT_EQ(Messages().find("Player 1: gg all"), std::string::npos) << "the chat line ran out";
  Frames(5);  // 7 s
  EXPECT_EQ(Messages().find("a plain text"), std::string::npos);
  EXPECT_NE(Messages().find("a long text"), std::string::npos);
  Frames(50);  // 12 s
  EXPECT_EQ(OfType(FT_MESSAGEQUEUE), nullptr) << "no box once every text ran out";
}

// A note on the selection or a window leaves the box once it no longer
// holds: the next selection takes "Selection cleared" away, closing the
// settings takes "Settings opened"; a note on something else stays.
TEST_F(GameHud, ANoteThatNoLongerHoldsLeavesTheBox) {
  Command({"select", "29"});
  Command({"move", "0", "0"});
  Command({"button", "CmdCancel"});
  EXPECT_NE(Messages().find("Selection cleared"), std::string::npos) << Messages();
  Command({"select", "30"});  // a control group recalled, a click
  EXPECT_EQ(Messages().find("Selection cleared"), std::string::npos) << Messages();
  EXPECT_NE(Messages().find("units move to"), std::string::npos) << "an order's outcome stays: " << Messages();
  Command({"select", "0"});
  Command({"move", "0", "0"});
  EXPECT_NE(Messages().find("No units selected"), std::string::npos) << Messages();
  Command({"focus", "31"});
  EXPECT_EQ(Messages().find("No units selected"), std::string::npos) << Messages();
  EXPECT_NE(Messages().find("One unit selected"), std::string::npos) << Messages();
  // Cancel, OK, and Escape (which closes the window on the client, which
  // then says no window holds the game).
  const std::vector<const char *> closes[] = {{"settings_cancel"}, {"settings_done", "Normal", "hi"}, {"pause", "0"}};
  for (const std::vector<const char *> &close : closes) {
    SCOPED_TRACE(close[0]);
    Command({"settings"});
    EXPECT_NE(Messages().find("Settings opened"), std::string::npos) << Messages();
    Command(close);
    EXPECT_EQ(Messages().find("Settings opened"), std::string::npos) << Messages();
  }
}

}  // namespace
