// clockbench: game frames whose script makes, starts and destroys many
// timers every frame, while a few stay running, in the stand-in game run
// in this process (the import table of the game's tests: memory, clock and
// assets are this program's). Prints the time a frame takes over windows
// of the run, and the memory the process holds at their ends: both should
// follow the timers alive, not the ones ever made.
//   clockbench [--timers N] [--frames F] [--windows W]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/api/game_api.h"
#include "support/game_imports.h"

namespace {

std::string script;
uint32_t game_time;

void *mem_alloc(size_t size) { return calloc(1, size ? size : 1); }
void mem_free(void *block) { free(block); }
uint32_t get_time() { return game_time; }
void set_time(uint32_t ms) { game_time = ms; }

bool access_asset(const char *name, int, fs_asset_request_t *request) {
  const char *suffix = "\\war3map.j";
  size_t length = strlen(name), tail = strlen(suffix);
  if (length < tail || strcmp(name + length - tail, suffix) != 0) return false;
  request->data = mem_alloc(script.size() + 1);
  memcpy(request->data, script.data(), script.size());
  request->length = static_cast<uint32_t>(script.size());
  return true;
}

// Every frame a periodic timer's thread makes `timers` timers, starts each
// for five seconds and destroys it; 20 timers keep running throughout.
std::string churn_script(long timers) {
  return "globals\n"
         "    integer fired = 0\n"
         "endglobals\n"
         "function Tick takes nothing returns nothing\n"
         "    set fired = fired + 1\n"
         "endfunction\n"
         "function Churn takes nothing returns nothing\n"
         "    local integer i = 0\n"
         "    local timer t\n"
         "    loop\n"
         "        exitwhen i == " + std::to_string(timers) + "\n"
         "        set t = CreateTimer()\n"
         "        call TimerStart(t, 5.0, false, function Tick)\n"
         "        call DestroyTimer(t)\n"
         "        set i = i + 1\n"
         "    endloop\n"
         "endfunction\n"
         "function main takes nothing returns nothing\n"
         "    local integer i = 0\n"
         "    loop\n"
         "        exitwhen i == 20\n"
         "        call TimerStart(CreateTimer(), 0.3, true, function Tick)\n"
         "        set i = i + 1\n"
         "    endloop\n"
         "    call TimerStart(CreateTimer(), 0.1, true, function Churn)\n"
         "endfunction\n";
}

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

long resident_kib() {
  long pages = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool number(const char *text, long low, long high, long *out) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  long timers = 500, frames = 1600, windows = 4;
  for (int i = 1; i < argc; i++) {
    bool ok = i + 1 < argc;
    if (ok && !strcmp(argv[i], "--timers"))
      ok = number(argv[++i], 0, 100000, &timers);
    else if (ok && !strcmp(argv[i], "--frames"))
      ok = number(argv[++i], 1, 1000000, &frames);
    else if (ok && !strcmp(argv[i], "--windows"))
      ok = number(argv[++i], 1, 100, &windows);
    else
      ok = false;
    if (!ok) {
      fprintf(stderr, "usage: clockbench [--timers N] [--frames F] [--windows W]\n");
      return 2;
    }
  }
  script = churn_script(timers);
  game_import_t gi = gvn_test::GameImports({mem_alloc, mem_free, access_asset, get_time, set_time});
  game_api_t *game = GetGameAPI(&gi);
  game->Init();
  if (!game->SpawnMap("Maps\\Clock.w3x", nullptr)) {
    fprintf(stderr, "clockbench: the map does not start\n");
    return 1;
  }
  printf("clockbench: %ld timers made and destroyed a frame, 20 running, %ld frames\n", timers, frames);
  long per_window = (frames + windows - 1) / windows, done = 0;
  while (done < frames) {
    long count = per_window < frames - done ? per_window : frames - done;
    double start = now_ms();
    for (long f = 0; f < count; f++) {
      game_time += 100;
      game->RunFrame();
    }
    double spent = now_ms() - start;
    printf("frames %5ld-%-5ld %8.3f ms a frame, %8ld KiB resident\n", done + 1, done + count, spent / count,
           resident_kib());
    done += count;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printf("peak resident %ld KiB\n", usage.ru_maxrss);
  game->Shutdown();
  return 0;
}
