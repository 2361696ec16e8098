// The map's script in the runtime: the host record, the natives table (the
// game's own natives, and a stub giving the default value for every other
// native the scripts declare), loading common.j, the game's declarations,
// Blizzard.j and war3map.j, running main as a script thread and its
// threads and timers every frame.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/game/g_local.h"

namespace {
jass_state_t *state;
uint32_t runtime_errors;

void *host_alloc(uint32_t size) { return game.gi.MemAlloc(size ? size : 1); }
void host_free(void *block) { game.gi.MemFree(block); }
uint32_t host_now() { return G_Now(); }

void *host_read(const char *name, uint32_t *size) {
  fs_asset_request_t request{};
  if (!name || !game.gi.AccessAsset || !game.gi.AccessAsset(name, ASSET_READ, &request)) return nullptr;
  if (size) *size = request.length;
  return request.data;
}

void *host_player(uint32_t slot) { return slot < G_MAX_CLIENTS ? &game.players[slot] : nullptr; }

void host_error(const char *text) {
  runtime_errors++;
  fprintf(stderr, "JASS runtime error: %s\n", text);
}

// The same numbers a save gives these objects, so an integer a script took
// from a handle still names it after a load. A script function handed out
// as a handle (Condition, Filter) gets its id the first time one is asked
// for; anything else the game does not know (a destroyed timer) has none.
int32_t host_handle_id(void *object) {
  if (int32_t id = game.handles.IdOf(object)) return id;
  if (state)
    for (jass_function_t *f = jass_getroot(state)->functions; f; f = f->next)
      if (f == object) return game.handles.Add(f, GH_FUNCTION);
  return 0;
}

// Every native the game gives, its own and those every host shares: the
// one table its declarations and its natives are made from.
const std::vector<const jh_native_t *> &game_natives() {
  static const std::vector<const jh_native_t *> lists = {
      g_unit_natives,    g_save_natives,  g_sound_natives,  jh_conversion_natives, jh_math_natives,
      jh_string_natives, jh_text_natives, jh_clock_natives, jh_control_natives};
  return lists;
}

void install_host(const jass_native_t *table) {
  jass_host_t host{};
  host.Alloc = host_alloc;
  host.Free = host_free;
  host.Now = host_now;
  host.ReadFile = host_read;
  host.Natives = table;
  host.PlayerBySlot = host_player;
  host.ReportError = host_error;
  host.HandleToInteger = host_handle_id;
  host.TimerValid = G_TimerValid;
  host.EncodeHandle = G_EncodeHandle;
  host.DecodeHandle = G_DecodeHandle;
  jass_sethost(&host);
  jh_set_text_output(G_ShowText);
  jh_set_handle_ids(host_handle_id);
  G_TimersInstall();
}

bool read_text(const char *name, std::string *text) {
  uint32_t size = 0;
  void *data = host_read(name, &size);
  if (!data) return false;
  text->assign(static_cast<const char *>(data), size);
  game.gi.MemFree(data);
  return true;
}

void drop_results() {
  while (jass_top(state) >= 0) jass_popboolean(state);
}

// The text is loaded where it lies (the runtime cleans it in place): it is
// not read again, and a script of many megabytes is not held twice. Mode 1
// declares only what the state does not know yet.
bool run_text(const char *name, std::string &text, uint32_t mode) {
  if (jass_dobuffer_ex(state, text.data(), mode) && !jass_rterror_pending(state)) return true;
  fprintf(stderr, "G_ScriptLoad: %s: %s\n", name,
          jass_rterror_pending(state) ? jass_rterror_message(state) : "does not load");
  return false;
}
}  // namespace

static bool load_scripts(const char *map) {
  if (!G_JassOpen()) return false;
  struct part_t {
    const char *name;
    std::string text;
    uint32_t mode;
  };
  // The game's own declarations follow the data folder's common.j: they
  // declare what the game gives and that file does not.
  part_t parts[4] = {{"Scripts\\common.j", {}, 0},
                     {"the game's declarations", g_builtin_types + jh_declarations(game_natives()), 1},
                     {"Scripts\\Blizzard.j", {}, 0},
                     {"war3map.j", {}, 0}};
  read_text(parts[0].name, &parts[0].text);
  if (!read_text(parts[2].name, &parts[2].text)) {
    parts[2].name = "the built-in Blizzard.j";
    parts[2].text = g_builtin_blizzard;
  }
  // The map's script is named by its path in the map, so every line about
  // it names the map.
  std::string members[2] = {std::string(map) + "\\war3map.j", std::string(map) + "\\Scripts\\war3map.j"};
  parts[3].name = members[0].c_str();
  if (!read_text(members[0].c_str(), &parts[3].text)) {
    parts[3].name = members[1].c_str();
    if (!read_text(members[1].c_str(), &parts[3].text)) {
      bool there = game.gi.AccessAsset && (game.gi.AccessAsset(members[0].c_str(), ASSET_EXISTS, nullptr) ||
                                           game.gi.AccessAsset(members[1].c_str(), ASSET_EXISTS, nullptr));
      if (there)
        fprintf(stderr,
                "G_ScriptLoad: %s: its war3map.j was not read (the file system's line above says why); the map runs "
                "without a script\n",
                map);
      else
        fprintf(stderr, "G_ScriptLoad: %s has no war3map.j; the map runs without a script\n", map);
      parts[3].text.clear();
    }
  }

  game.first_neutral = G_MAX_CLIENTS;
  for (const part_t &part : parts) {
    int32_t first = G_ScriptFirstNeutral(part.text.data(), part.text.size());
    if (first < game.first_neutral) game.first_neutral = first;
  }

  install_host(jh_build_natives(game_natives(), "this game"));
  runtime_errors = 0;
  state = jass_newstate();
  if (!state) return false;
  bool map_script = !parts[3].text.empty();
  for (part_t &part : parts) {
    if (part.text.empty()) continue;
    if (!run_text(part.name, part.text, part.mode)) {
      G_ScriptShutdown();
      return false;
    }
    std::string().swap(part.text);  // loaded: its memory goes back before the next
  }
  if (!jass_hasfunction(state, "main")) {
    if (map_script) fprintf(stderr, "G_ScriptLoad: %s has no main function\n", map);
    return true;
  }
  jass_startcoroutinebyname(state, "main");
  jass_runevents(state);
  drop_results();
  return true;
}

// The neutral players' numbers as the game's scripts declare them
// ("constant integer PLAYER_NEUTRAL_PASSIVE = 15", or "=
// GetPlayerNeutralPassive()", the answer of that native); a constant given
// by another call or out of range names none.
int32_t G_ScriptFirstNeutral(const char *text, size_t size) {
  static const char *const names[] = {"PLAYER_NEUTRAL_AGGRESSIVE", "PLAYER_NEUTRAL_PASSIVE",
                                      "bj_PLAYER_NEUTRAL_VICTIM", "bj_PLAYER_NEUTRAL_EXTRA"};
  int32_t first = G_MAX_CLIENTS;
  std::string_view all(text, size);
  for (const char *name : names) {
    size_t length = strlen(name);
    for (size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + length)) {
      size_t p = at + length;
      if (at > 0 && (isalnum(static_cast<unsigned char>(all[at - 1])) || all[at - 1] == '_')) continue;
      while (p < size && (all[p] == ' ' || all[p] == '\t')) p++;
      if (p >= size || all[p] != '=') continue;
      p++;
      while (p < size && (all[p] == ' ' || all[p] == '\t')) p++;
      int32_t value = 0;
      size_t digits = 0, call = p;
      for (; p < size && isdigit(static_cast<unsigned char>(all[p])) && digits < 3; p++, digits++)
        value = value * 10 + (all[p] - '0');
      bool ends = p >= size || !(isalnum(static_cast<unsigned char>(all[p])) || all[p] == '_' || all[p] == '(');
      if (!digits) {
        while (call < size && (isalnum(static_cast<unsigned char>(all[call])) || all[call] == '_')) call++;
        std::string native(all.substr(p, call - p));
        while (call < size && (all[call] == ' ' || all[call] == '\t')) call++;
        if (call + 1 < size && all[call] == '(' && all[call + 1] == ')' && jh_player_constant(native.c_str(), &value))
          digits = 1, ends = true;
      }
      if (digits && ends && value < first) first = value;
    }
  }
  return first;
}

// The texts are copied into strings: out of memory fails the load with a
// line, never the server.
bool G_ScriptLoad(const char *map) {
  G_ScriptShutdown();
  try {
    return load_scripts(map);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "G_ScriptLoad: %s: out of memory loading the scripts\n", map);
    G_ScriptShutdown();
    return false;
  }
}

void G_ScriptFrame() {
  if (!state) return;
  G_TimersFire(state, G_Now());
  jass_runevents(state);
  drop_results();
  if (jass_rterror_pending(state)) jass_rterror_clear(state);
}

jass_state_t *G_ScriptState() { return state; }

void G_ScriptShutdown() {
  if (state) jass_close(state);
  state = nullptr;
  G_TimersFree();
  std::vector<void *> functions;
  game.handles.ForEach(GH_FUNCTION, [&](void *f, int32_t) { functions.push_back(f); });
  for (void *f : functions) game.handles.Remove(f);
}
