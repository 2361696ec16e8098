// Reading arbitrary bytes as a saved script state. A state in the middle of
// a run (globals set, a thread asleep inside a loop) reads the input: a
// refused stream must leave it exactly as it was; an accepted one must save
// again, read back into a fresh state and save to the same bytes, and its
// threads must run. A crash, a hang or a block left after jass_close is a
// finding. With JASS_SNAPSHOT_SEEDS set to a folder, writes seed streams
// there instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

namespace {

const char kScript[] =
    "type agent extends handle\ntype unit extends agent\ntype location extends handle\ntype itemtype extends handle\n"
    "type boolexpr extends handle\ntype conditionfunc extends boolexpr\n"
    "globals\ninteger i = 1\nreal r = 2.0\nstring s = \"s\"\nboolean b = true\ncode c = null\ninteger array a\n"
    "unit u = null\nlocation l = null\nlocation m = null\nitemtype it = null\nconditionfunc cf = null\n"
    "integer bj_forLoopAIndex = 0\nconstant integer K = 3\nendglobals\n"
    "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
    "function F takes integer x returns integer\nlocal integer y = x\nloop\nexitwhen y > 3\n"
    "if y == 2 then\ncall Wait(1)\nelseif y == 3 then\nset a[y] = y\nelse\ncall Wait(2)\nendif\nset y = y + 1\n"
    "endloop\nreturn y\nendfunction\n"
    "function T takes nothing returns boolean\nreturn i > 0\nendfunction\n"
    "function G takes nothing returns nothing\nset bj_forLoopAIndex = 5\ncall F(0)\ncall Wait(1)\n"
    "set i = F(1)\nendfunction\n"
    "function Setup takes nothing returns nothing\nset a[1] = 10\nset a[7] = 70\nset u = Unit(1)\nset l = Loc()\n"
    "set m = l\nset it = Item(4)\nset cf = Cond(function T)\nset c = function G\nset i = H2I(u)\nendfunction\n";

uint32_t now;
int units[4];

uint32_t Now() { return now; }
int Encode(const char *, void *object, uint32_t *id) {
  for (int k = 0; k < 4; k++)
    if (object == &units[k]) {
      *id = (uint32_t)k + 1;
      return 1;
    }
  return 0;
}
void *Decode(const char *, uint32_t id) { return id >= 1 && id <= 4 ? &units[id - 1] : nullptr; }
int32_t Ids(void *object) {
  uint32_t id = 0;
  return Encode(nullptr, object, &id) ? (int32_t)id + 100 : 0;
}
int Wait(jass_state_t *s, const char *) {
  jass_sleep(s, (uint32_t)jass_checkinteger(s, 1) & 0xffff);
  return 0;
}
int Unit(jass_state_t *s, const char *) { return jass_pushlighthandle(s, &units[jass_checkinteger(s, 1) & 3], "unit"); }
int Loc(jass_state_t *s, const char *) {
  jass_newhandle(s, 8, "location");
  return 1;
}
int Item(jass_state_t *s, const char *) {
  if (auto *v = (int32_t *)jass_newhandle(s, 4, "itemtype")) *v = jass_checkinteger(s, 1);
  return 1;
}
int Cond(jass_state_t *s, const char *) { return jass_pushlighthandle(s, jass_checkcode(s, 1), "conditionfunc"); }

const jass_native_t natives[] = {{"Wait", Wait}, {"Unit", Unit}, {"Loc", Loc}, {"Item", Item}, {"Cond", Cond},
                                 {nullptr, nullptr}};

void Install() {
  jass_host_t host = {};
  host.Alloc = jass_fuzz::Alloc;
  host.Free = jass_fuzz::Free;
  host.Now = Now;
  host.Natives = natives;
  host.ReportError = jass_fuzz::Quiet;
  host.EncodeHandle = Encode;
  host.DecodeHandle = Decode;
  host.HandleToInteger = Ids;
  jass_sethost(&host);
}

int collect(void *user, void *buffer, uint32_t length) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), length);
  return 1;
}

struct source_t {
  const uint8_t *data;
  size_t size, at;
};

int feed(void *user, void *buffer, uint32_t length) {
  auto *s = static_cast<source_t *>(user);
  if (s->size - s->at < length) return 0;
  memcpy(buffer, s->data + s->at, length);
  s->at += length;
  return 1;
}

bool Save(jass_state_t *state, std::string *bytes) {
  bytes->clear();
  jass_snapshot_io_t io = {bytes, collect, nullptr};
  return jass_writesnapshot(state, &io) != 0;
}

bool Read(jass_state_t *state, const uint8_t *data, size_t size) {
  source_t source = {data, size, 0};
  jass_snapshot_io_t io = {&source, feed, nullptr};
  bool ok = jass_readsnapshot(state, &io) != 0;
  if (io.blocks) __builtin_trap();
  return ok;
}

jass_state_t *Fresh() {
  jass_state_t *state = jass_newstate();
  std::vector<char> text(kScript, kScript + sizeof(kScript));
  if (!jass_dobuffer(state, text.data())) __builtin_trap();
  return state;
}

// Mid-run: globals set by Setup, G asleep inside F's loop.
jass_state_t *Running() {
  now = 0;
  jass_state_t *state = Fresh();
  jass_callbyname(state, "Setup", 0);
  jass_startcoroutinebyname(state, "G");
  jass_runevents(state);
  return state;
}

void WriteSeeds(const char *folder) {
  jass_state_t *state = Running();
  for (int step = 0; step < 4; step++) {
    std::string bytes;
    if (!Save(state, &bytes)) __builtin_trap();
    std::string path = std::string(folder) + "/running" + std::to_string(step) + ".jsvm";
    if (FILE *f = fopen(path.c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    now += 1;
    jass_runevents(state);
  }
  jass_close(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = (Install(), true);
  (void)installed;
  if (static bool seeded = false; !seeded) {
    seeded = true;
    if (const char *folder = getenv("JASS_SNAPSHOT_SEEDS")) WriteSeeds(folder);
  }
  if (size > 65536) return 0;
  jass_fuzz::live_blocks = 0;
  jass_state_t *state = Running();
  // Every run starts from the same state, so its bytes are taken once.
  static std::string before;
  if (before.empty() && !Save(state, &before)) __builtin_trap();
  std::string after;
  if (!Read(state, data, size)) {
    if (!Save(state, &after) || after != before) __builtin_trap();
  } else {
    // What was read saves, reads back and saves to the same bytes.
    std::string first, second;
    if (!Save(state, &first)) __builtin_trap();
    jass_state_t *copy = Fresh();
    if (!Read(copy, reinterpret_cast<const uint8_t *>(first.data()), first.size())) __builtin_trap();
    if (!Save(copy, &second) || second != first) __builtin_trap();
    jass_close(copy);
    for (int step = 0; step < 6 && state->queuehead; step++) {
      now += 40000;
      jass_runevents(state);
    }
  }
  jass_close(state);
  if (jass_fuzz::live_blocks != 0) __builtin_trap();
  if (currentplayer) __builtin_trap();
  return 0;
}
