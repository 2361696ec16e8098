// The map's script in the runtime: the host record, the natives table (the
// game's own natives, and a stub giving the default value for every other
// native the scripts declare), loading common.j, Blizzard.j and war3map.j,
// running main as a script thread and its threads and timers every frame.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/game/g_local.h"

namespace {
jass_state_t *state;
std::vector<jass_native_t> natives;
std::map<std::string, std::string> declared;  // native name, return type
std::unordered_map<const void *, int32_t> handle_ids;
int32_t next_handle_id = 0x100000;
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
// from a handle still names it after a load.
int32_t host_handle_id(void *object) {
  uint32_t id = 0;
  if (G_EncodeHandle(nullptr, object, &id)) return static_cast<int32_t>(id);
  auto found = handle_ids.find(object);
  if (found != handle_ids.end()) return found->second;
  handle_ids[object] = next_handle_id;
  return next_handle_id++;
}

// A native the game does not give: the default value of its return type.
int n_stub(jass_state_t *s, const char *name) {
  auto found = name ? declared.find(name) : declared.end();
  return found == declared.end() ? 0 : jh_push_default(s, found->second);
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
// not read again, and a script of many megabytes is not held twice.
bool run_text(const char *name, std::string &text) {
  if (jass_dobuffer(state, text.data()) && !jass_rterror_pending(state)) return true;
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
  };
  part_t parts[3] = {{"Scripts\\common.j", {}}, {"Scripts\\Blizzard.j", {}}, {"war3map.j", {}}};
  if (!read_text(parts[0].name, &parts[0].text)) {
    parts[0].name = "the built-in common.j";
    parts[0].text = g_builtin_common;
  }
  if (!read_text(parts[1].name, &parts[1].text)) {
    parts[1].name = "the built-in Blizzard.j";
    parts[1].text = g_builtin_blizzard;
  }
  // The map's script is named by its path in the map, so every line about
  // it names the map.
  std::string members[2] = {std::string(map) + "\\war3map.j", std::string(map) + "\\Scripts\\war3map.j"};
  parts[2].name = members[0].c_str();
  if (!read_text(members[0].c_str(), &parts[2].text)) {
    parts[2].name = members[1].c_str();
    if (!read_text(members[1].c_str(), &parts[2].text)) {
      bool there = game.gi.AccessAsset && (game.gi.AccessAsset(members[0].c_str(), ASSET_EXISTS, nullptr) ||
                                           game.gi.AccessAsset(members[1].c_str(), ASSET_EXISTS, nullptr));
      if (there)
        fprintf(stderr,
                "G_ScriptLoad: %s: its war3map.j was not read (the file system's line above says why); the map runs "
                "without a script\n",
                map);
      else
        fprintf(stderr, "G_ScriptLoad: %s has no war3map.j; the map runs without a script\n", map);
      parts[2].text.clear();
    }
  }

  game.first_neutral = G_MAX_CLIENTS;
  for (const part_t &part : parts) {
    int32_t first = G_ScriptFirstNeutral(part.text.data(), part.text.size());
    if (first < game.first_neutral) game.first_neutral = first;
  }

  install_host(nullptr);
  declared.clear();
  for (const part_t &part : parts) jh_scan_natives(part.text.data(), part.text.size(), &declared);
  natives = jh_build_natives({g_unit_natives, g_save_natives, g_sound_natives, jh_conversion_natives, jh_string_natives,
                              jh_text_natives, jh_clock_natives},
                             declared, n_stub);
  install_host(natives.data());
  runtime_errors = 0;
  state = jass_newstate();
  if (!state) return false;
  bool map_script = !parts[2].text.empty();
  for (part_t &part : parts) {
    if (part.text.empty()) continue;
    if (!run_text(part.name, part.text)) {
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
// ("constant integer PLAYER_NEUTRAL_PASSIVE = 15"); a constant given by a
// call or out of range names none.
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
      size_t digits = 0;
      for (; p < size && isdigit(static_cast<unsigned char>(all[p])) && digits < 3; p++, digits++)
        value = value * 10 + (all[p] - '0');
      bool ends = p >= size || !(isalnum(static_cast<unsigned char>(all[p])) || all[p] == '_' || all[p] == '(');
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
  handle_ids.clear();
}
