// The stand-in game's save reader over arbitrary bytes. A small script runs
// a few frames (a unit, a timer, a trigger with an event, an action and a
// condition, a destroyed timer still held, a sleeping thread with a local);
// then each input is given to ReadGame, as
// a payload in a whole frame (byte 0 even) or as the file itself (odd). A
// refused save must leave the game exactly as it was (saving it gives the
// same bytes); one the game takes must save and read back again. A crash or
// a difference is a finding.
//
// GAME_SAVE_FUZZ_SEED=FILE writes the running game's own save as a seed.
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/api/game_api.h"
#include "jh_savefile.h"
#include "support/game_imports.h"

namespace {

const char kMagic[8] = {'G', 'V', 'N', 'G', 'S', 'A', 'V', 'E'};

const char *const kScript =
    "globals\n"
    "    integer count = 0\n"
    "    unit u = null\n"
    "    timer tm = null\n"
    "    trigger tr = null\n"
    "    event ev = null\n"
    "    triggeraction ta = null\n"
    "    timer gone = null\n"
    "endglobals\n"
    "function Always takes nothing returns boolean\n"
    "    return true\n"
    "endfunction\n"
    "function Tick takes nothing returns nothing\n"
    "    set count = count + 1\n"
    "endfunction\n"
    "function Act takes nothing returns nothing\n"
    "    set count = count + 2\n"
    "endfunction\n"
    "function main takes nothing returns nothing\n"
    "    local integer i = 0\n"
    "    set u = CreateUnit(Player(1), 'hfoo', 10.0, 20.0, 90.0)\n"
    "    set tm = CreateTimer()\n"
    "    call TimerStart(tm, 0.3, true, function Tick)\n"
    "    set tr = CreateTrigger()\n"
    "    set ev = TriggerRegisterTimerEvent(tr, 0.5, true)\n"
    "    set ta = TriggerAddAction(tr, function Act)\n"
    "    call TriggerAddCondition(tr, Condition(function Always))\n"
    "    set gone = CreateTimer()\n"
    "    call DestroyTimer(gone)\n"
    "    loop\n"
    "        call TriggerSleepAction(0.2)\n"
    "        set i = i + 1\n"
    "    endloop\n"
    "endfunction\n";

uint32_t game_time;
game_api_t *api;
std::string folder, baseline;

void *mem_alloc(size_t size) { return calloc(1, size ? size : 1); }
void mem_free(void *p) { free(p); }
uint32_t get_time() { return game_time; }
void set_time(uint32_t ms) { game_time = ms; }

bool access_asset(const char *name, int, fs_asset_request_t *request) {
  size_t length = strlen(name);
  const char *suffix = "\\war3map.j";
  if (length < strlen(suffix) || strcmp(name + length - strlen(suffix), suffix) != 0) return false;
  size_t size = strlen(kScript);
  request->data = mem_alloc(size + 1);
  memcpy(request->data, kScript, size);
  request->length = static_cast<uint32_t>(size);
  return true;
}

std::string read_file(const std::string &path) {
  std::string bytes;
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
  fclose(file);
  return bytes;
}

void write_file(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

std::string save_now(const char *name) {
  std::string path = folder + "/" + name;
  if (!api->WriteGame(path.c_str())) __builtin_trap();
  return read_file(path);
}

void start() {
  if (api) return;
  char dir[] = "/tmp/gvn-game-save-fuzz-XXXXXX";
  if (!mkdtemp(dir)) __builtin_trap();
  folder = dir;
  atexit([] { std::filesystem::remove_all(folder); });
  game_import_t gi = gvn_test::GameImports({mem_alloc, mem_free, access_asset, get_time, set_time});
  api = GetGameAPI(&gi);
  api->Init();
  if (!api->SpawnMap("Maps\\Fuzz.w3x", nullptr)) __builtin_trap();
  for (int i = 0; i < 12; i++) {
    game_time += 100;
    api->RunFrame();
  }
  baseline = save_now("baseline.sav");
  if (const char *seed = getenv("GAME_SAVE_FUZZ_SEED")) {
    std::string_view payload;
    if (jh_save_unframe(kMagic, 2, baseline, &payload) != JH_SAVE_OK) __builtin_trap();
    write_file(seed, std::string(1, '\0') + std::string(payload));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size < 1) return 0;
  std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::string path = folder + "/input.sav";
  write_file(path, (data[0] & 1) ? input : jh_save_frame(kMagic, 2, input));
  // Quiet: a refusal says why on standard error every time.
  FILE *saved = stderr;
  stderr = fopen("/dev/null", "w");
  bool taken = api->ReadGame(path.c_str());
  fclose(stderr);
  stderr = saved;
  if (!taken) {
    if (save_now("after.sav") != baseline) __builtin_trap();
    return 0;
  }
  std::string again = folder + "/again.sav";
  save_now("again.sav");
  if (!api->ReadGame(again.c_str())) __builtin_trap();
  // Back to the baseline for the next input.
  std::string base = folder + "/baseline.sav";
  if (!api->ReadGame(base.c_str())) __builtin_trap();
  return 0;
}
