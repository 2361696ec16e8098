// The stand-in game's pauses, run in process: a player toggling its pause
// as fast as it can takes a few pauses and then one every couple of
// seconds, is told once, and what everyone is told stays a few lines; a
// pause that ran out is not renewed by "pause 0" and "pause 1" at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/api/game_api.h"
#include "support/game_imports.h"

namespace {

uint32_t game_time;
double clock_ms;
std::vector<std::string> told;  // every console line the player was sent
int pauses_taken;
bool paused;

void write(int kind, const void *value) {
  if (kind == WRITE_STRING) told.push_back(static_cast<const char *>(value));
}
uint32_t get_time() { return game_time; }
void set_time(uint32_t ms) { game_time = ms; }
double milliseconds() { return clock_ms; }
void set_paused(bool on) {
  if (on && !paused) pauses_taken++;
  paused = on;
}
void *mem_alloc(size_t size) { return calloc(1, size ? size : 1); }
const char *cvar(const char *name, const char *fallback) {
  return strcmp(name, "game_pause_seconds") == 0 ? "2" : fallback;
}

bool access_asset(const char *name, int, fs_asset_request_t *request) {
  return gvn_test::ServeMapScript(name, request, "function main takes nothing returns nothing\nendfunction\n",
                                 mem_alloc);
}

class GamePause : public ::testing::Test {
 protected:
  void SetUp() override {
    game_import_t gi = gvn_test::GameImports({mem_alloc, free, access_asset, get_time, set_time});
    gi.Write = write;
    gi.Milliseconds = milliseconds;
    gi.SetPaused = set_paused;
    gi.CvarString = cvar;
    api_ = GetGameAPI(&gi);
    api_->Init();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(api_->SpawnMap("Maps\\Pause.w3x", nullptr));
    api_->ClientBegin(Edict(1));
    told.clear();
    pauses_taken = 0;
    paused = false;
  }
  void TearDown() override {
    api_->Shutdown();
    testing::internal::GetCapturedStdout();
  }
  edict_t *Edict(int number) {
    return reinterpret_cast<edict_t *>(static_cast<char *>(api_->edicts) + number * api_->edict_size);
  }
  void Pause(bool on) {
    const char *words[] = {"pause", on ? "1" : "0"};
    api_->ClientCommand(Edict(1), 2, words);
  }
  // The engine's clock runs on while paused, and so do its frames' hooks.
  void Pass(double ms) {
    for (double passed = 0; passed < ms; passed += 100) {
      clock_ms += 100;
      api_->HoldFrames();
    }
  }
  size_t Told(const std::string &text) {
    size_t count = 0;
    for (const std::string &line : told) count += line.find(text) != std::string::npos;
    return count;
  }
  game_api_t *api_ = nullptr;
};

TEST_F(GamePause, TogglingAsFastAsItCanTakesAFewPausesThenOneEveryCoupleOfSeconds) {
  for (int i = 0; i < 50; i++) {
    Pause(true);
    Pause(false);
  }
  EXPECT_EQ(pauses_taken, 3);
  EXPECT_FALSE(paused);
  EXPECT_EQ(Told("paused the game."), 3u);
  EXPECT_EQ(Told("resumed the game."), 3u);
  EXPECT_EQ(Told("You are pausing too often"), 1u) << "told once a run";
  Pass(2000);
  for (int i = 0; i < 50; i++) {
    Pause(true);
    Pause(false);
  }
  EXPECT_EQ(pauses_taken, 4) << "one more after two seconds";
  EXPECT_EQ(Told("You are pausing too often"), 2u);
}

TEST_F(GamePause, APauseThatRanOutIsNotRenewedAtOnce) {
  Pause(true);
  Pass(2100);
  EXPECT_EQ(Told("held the pause too long; the game goes on."), 1u);
  EXPECT_FALSE(paused);
  Pause(false);
  Pause(true);
  EXPECT_FALSE(paused);
  EXPECT_EQ(Told("you may pause again in 2 seconds."), 1u);
  Pass(2100);
  Pause(true);
  EXPECT_TRUE(paused) << "after as long a rest as the bound";
}

}  // namespace
