// Saved games: the game's own state (map, clock, units, the script's timers,
// triggers and event markers) beside the runtime's snapshot of the script
// state, in one file whose header holds a checksum over all of it. A file
// that is not whole is refused before anything in it is read, and a read
// that fails at any point leaves the running game as it was: everything is
// decoded into new records first, the script state is restored against
// those, and only then do they replace the old ones.
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "jh_savefields.h"
#include "jh_savefile.h"
#include "modules/game/g_local.h"

namespace {
const char kMagic[8] = {'G', 'V', 'N', 'G', 'S', 'A', 'V', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kFileLimit = 0x10000000;
constexpr uint32_t kUnitIds = 0x10000, kPlayerIds = 0x1000;

struct saved_unit_t {
  int32_t number, owner, type_id;
  float x, y, angle;
  bool moving, wander;
  float target[2];
  float speed;
};

// A save decoded, not yet in place.
struct staged_t {
  std::string map;
  uint32_t time = 0, random = 0;
  game_bounds_t bounds{};
  std::vector<saved_unit_t> units;
  std::vector<bool> unit_at;  // by edict number
  g_clock_records_t records;
  std::string script;
};
staged_t *decoding;  // what DecodeHandle resolves against while a save is read
std::string pending_save;

const jh_record_names_t &record_names() {
  static const jh_record_names_t names = {
      jh_put_function_name,
      [](jh_reader_t &in, bool *ok) { return jh_get_function_name(in, G_ScriptState(), ok); },
      [](const jh_trigger_t *t) { return G_ClockRecords().IdOf(t); }};
  return names;
}

int collect(void *user, void *buffer, uint32_t length) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), length);
  return 1;
}

struct feed_t {
  const std::string *bytes;
  size_t at;
};

int feed(void *user, void *buffer, uint32_t length) {
  auto *f = static_cast<feed_t *>(user);
  if (f->bytes->size() - f->at < length) return 0;
  memcpy(buffer, f->bytes->data() + f->at, length);
  f->at += length;
  return 1;
}

// The payload of a whole file, or a line saying why there is none.
bool read_payload(const char *who, const char *path, std::string *payload) {
  uint32_t version = 0;
  jh_save_status_t status = jh_save_read(path, kMagic, kVersion, kFileLimit, payload, &version);
  if (status == JH_SAVE_OK) return true;
  if (status == JH_SAVE_VERSION)
    fprintf(stderr, "%s: %s was saved in format %u; this game reads format %u\n", who, path, version, kVersion);
  else if (status == JH_SAVE_FOREIGN)
    fprintf(stderr, "%s: %s is no saved game of this game\n", who, path);
  else
    fprintf(stderr, "%s: %s %s\n", who, path, jh_save_status_text(status));
  return false;
}

// Positions and speeds a unit moves by: a NaN would spread into every
// snapshot.
bool finite_all(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void write_units(jh_writer_t &out) {
  std::vector<const g_edict_t *> units;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++)
    if (game.edicts[i].kind == G_UNIT) units.push_back(&game.edicts[i]);
  out.u32(static_cast<uint32_t>(units.size()));
  for (const g_edict_t *u : units) {
    out.u32(static_cast<uint32_t>(G_EdictIndex(u)));
    out.u32(u->e.s.player);
    out.u32(static_cast<uint32_t>(u->type_id));
    out.f32(u->e.s.origin[0]);
    out.f32(u->e.s.origin[1]);
    out.f32(u->e.s.angle);
    out.u8(u->moving);
    out.u8(u->wander);
    out.f32(u->target[0]);
    out.f32(u->target[1]);
    out.f32(u->speed);
  }
}

bool read_units(jh_reader_t &in, staged_t *s) {
  uint32_t count = in.u32();
  if (in.bad || count > static_cast<uint32_t>(game.max_edicts)) return false;
  s->unit_at.assign(static_cast<size_t>(game.max_edicts), false);
  for (uint32_t i = 0; i < count && !in.bad; i++) {
    saved_unit_t u{};
    u.number = static_cast<int32_t>(in.u32());
    u.owner = static_cast<int32_t>(in.u32());
    u.type_id = static_cast<int32_t>(in.u32());
    u.x = in.f32();
    u.y = in.f32();
    u.angle = in.f32();
    u.moving = in.u8() != 0;
    u.wander = in.u8() != 0;
    u.target[0] = in.f32();
    u.target[1] = in.f32();
    u.speed = in.f32();
    if (u.number <= G_MAX_CLIENTS || u.number >= game.max_edicts || s->unit_at[static_cast<size_t>(u.number)] ||
        u.owner < 0 || u.owner >= G_MAX_CLIENTS || !finite_all({u.x, u.y, u.angle, u.target[0], u.target[1], u.speed}) ||
        u.speed < 0)
      return false;
    s->unit_at[static_cast<size_t>(u.number)] = true;
    s->units.push_back(u);
  }
  return !in.bad;
}

void write_records(jh_writer_t &out) {
  const g_clock_records_t &r = G_ClockRecords();
  out.u32(static_cast<uint32_t>(r.timers.size()));
  for (const auto &t : r.timers) jh_write_timer(out, *t, G_Now(), record_names());
  out.u32(static_cast<uint32_t>(r.triggers.size()));
  for (const auto &t : r.triggers) jh_write_trigger(out, *t, record_names());
  out.u32(static_cast<uint32_t>(r.markers.size()));
  for (const auto &m : r.markers) out.u32(*m);
}

jh_trigger_t *staged_trigger(const staged_t &s, uint32_t id) {
  if (id < G_TRIGGER_IDS || id - G_TRIGGER_IDS >= s.records.triggers.size()) return nullptr;
  return s.records.triggers[id - G_TRIGGER_IDS].get();
}

bool read_records(jh_reader_t &in, staged_t *s) {
  struct links_t {
    uint32_t event_trigger = 0;
    std::vector<uint32_t> expire;
  };
  uint32_t count = in.u32();
  if (in.bad || count > in.left() / 16 || count > G_RECORD_ID_SPAN) return false;
  std::vector<links_t> links(count);
  for (uint32_t i = 0; i < count; i++) {
    jh_timer_t *t = s->records.NewTimer();
    if (!jh_read_timer(in, t, s->time, record_names(), &links[i].event_trigger, &links[i].expire)) return false;
  }
  uint32_t triggers = in.u32();
  if (in.bad || triggers > in.left() / 14 || triggers > G_RECORD_ID_SPAN) return false;
  for (uint32_t i = 0; i < triggers; i++)
    if (!jh_read_trigger(in, s->records.NewTrigger(), record_names(), static_cast<uint32_t>(in.left())))
      return false;
  // Triggers come after the timers that fire them.
  for (uint32_t i = 0; i < count; i++) {
    jh_timer_t *t = s->records.timers[i].get();
    if (links[i].event_trigger && !(t->event_trigger = staged_trigger(*s, links[i].event_trigger))) return false;
    for (uint32_t id : links[i].expire) {
      jh_trigger_t *x = staged_trigger(*s, id);
      if (!x) return false;
      t->expire_triggers.push_back(x);
    }
  }
  uint32_t markers = in.u32();
  if (in.bad || markers > in.left() / 4 || markers > G_RECORD_ID_SPAN) return false;
  for (uint32_t i = 0; i < markers; i++) s->records.NewMarker(in.u32());
  return !in.bad;
}

bool decode(const std::string &payload, staged_t *s) {
  jh_reader_t in(payload);
  s->map = in.text(255);
  s->time = in.u32();
  s->random = in.u32();
  s->bounds.mins[0] = in.f32();
  s->bounds.mins[1] = in.f32();
  s->bounds.maxs[0] = in.f32();
  s->bounds.maxs[1] = in.f32();
  const game_bounds_t &b = s->bounds;
  if (in.bad || !finite_all({b.mins[0], b.mins[1], b.maxs[0], b.maxs[1]}) || !read_units(in, s) ||
      !read_records(in, s))
    return false;
  uint32_t length = in.u32();
  if (in.bad || in.left() != length) return false;
  s->script.assign(payload, in.at, length);
  return true;
}

// Puts a decoded save in place of the running game; nothing here can fail.
void apply(staged_t *s) {
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++)
    if (game.edicts[i].kind == G_UNIT) G_RemoveUnit(&game.edicts[i]);
  for (const saved_unit_t &u : s->units) {
    g_edict_t *unit = G_RestoreUnit(u.number, u.owner, u.type_id, u.x, u.y);
    if (!unit) continue;
    unit->e.s.angle = u.angle;
    unit->moving = u.moving;
    unit->wander = u.wander;
    unit->target[0] = u.target[0];
    unit->target[1] = u.target[1];
    unit->speed = u.speed;
    if (game.gi.LinkEntity) game.gi.LinkEntity(&unit->e);
  }
  G_ClockRecordsReplace(s->records);
  game.random_state = s->random ? s->random : 0x2545f491u;
  game.bounds = s->bounds;
}

// The kind of object an id names, for the type a handle was saved under.
bool id_fits_type(const char *type, uint32_t id) {
  bool unit = id >= kUnitIds && id < kUnitIds + 0x10000;
  bool player = id >= kPlayerIds && id < kPlayerIds + G_MAX_CLIENTS;
  bool timer = id >= G_TIMER_IDS && id < G_TIMER_IDS + G_RECORD_ID_SPAN;
  bool trigger = id >= G_TRIGGER_IDS && id < G_TRIGGER_IDS + G_RECORD_ID_SPAN;
  if (!type) return true;
  if (!strcmp(type, "unit")) return unit;
  if (!strcmp(type, "player")) return player;
  if (!strcmp(type, "timer")) return timer;
  if (!strcmp(type, "trigger")) return trigger;
  return true;
}

int n_SaveGame(jass_state_t *state, const char *) {
  const char *name = jass_checkstring(state, 1);
  if (name) pending_save = name;
  return 0;
}
}  // namespace

const jh_native_t g_save_natives[] = {
    {"SaveGame", n_SaveGame, "takes string saveFileName returns nothing"},
    {nullptr, nullptr, nullptr},
};

int G_EncodeHandle(const char *, void *object, uint32_t *id) {
  if (g_edict_t *unit = G_UnitFromHandle(object)) {
    *id = kUnitIds + static_cast<uint32_t>(G_EdictIndex(unit));
    return 1;
  }
  if (g_player_t *player = G_PlayerFromHandle(object)) {
    *id = kPlayerIds + static_cast<uint32_t>(player->slot);
    return 1;
  }
  uint32_t record = G_ClockRecords().IdOf(object);
  if (!record) return 0;
  *id = record;
  return 1;
}

void *G_DecodeHandle(const char *type, uint32_t id) {
  if (!id_fits_type(type, id)) return nullptr;
  if (id >= kPlayerIds && id < kPlayerIds + G_MAX_CLIENTS) return &game.players[id - kPlayerIds];
  if (id >= kUnitIds && id < kUnitIds + 0x10000) {
    uint32_t number = id - kUnitIds;
    if (number >= static_cast<uint32_t>(game.max_edicts)) return nullptr;
    bool exists = decoding ? static_cast<bool>(decoding->unit_at[number]) : game.edicts[number].kind == G_UNIT;
    return exists ? &game.edicts[number] : nullptr;
  }
  return decoding ? decoding->records.ById(id) : G_ClockRecords().ById(id);
}

bool G_WriteGame(const char *path) {
  if (!path || !game.spawned) {
    fprintf(stderr, "G_WriteGame: no game is running\n");
    return false;
  }
  std::string script;
  if (jass_state_t *state = G_ScriptState()) {
    jass_snapshot_io_t io = {&script, collect, nullptr};
    if (!jass_writesnapshot(state, &io)) {
      fprintf(stderr, "G_WriteGame: the script state cannot be saved\n");
      return false;
    }
  }
  jh_writer_t out;
  out.text(game.map);
  out.u32(G_Now());
  out.u32(game.random_state);
  out.f32(game.bounds.mins[0]);
  out.f32(game.bounds.mins[1]);
  out.f32(game.bounds.maxs[0]);
  out.f32(game.bounds.maxs[1]);
  write_units(out);
  write_records(out);
  out.u32(static_cast<uint32_t>(script.size()));
  out.bytes += script;
  if (out.bytes.size() > kFileLimit) {
    fprintf(stderr, "G_WriteGame: the game is too large to save\n");
    return false;
  }
  // The old save stays until the new one is whole on disk.
  if (!jh_save_write(path, jh_save_frame(kMagic, kVersion, out.bytes))) {
    int error = errno;
    fprintf(stderr, "G_WriteGame: cannot write %s: %s\n", path, strerror(error));
    // The server tells whoever asked for the save, with errno's reason.
    errno = error;
    return false;
  }
  return true;
}

bool G_ReadGame(const char *path) {
  std::string payload;
  if (!path || !read_payload("G_ReadGame", path, &payload)) return false;
  staged_t staged;
  if (!decode(payload, &staged)) {
    fprintf(stderr, "G_ReadGame: %s is damaged (its game state)\n", path);
    return false;
  }
  if (!game.spawned || strcasecmp(staged.map.c_str(), game.map) != 0) {
    fprintf(stderr, "G_ReadGame: %s was saved on %s, not on %s\n", path, staged.map.c_str(), game.map);
    return false;
  }
  jass_state_t *state = G_ScriptState();
  if (!state != staged.script.empty()) {
    fprintf(stderr, "G_ReadGame: %s does not hold this map's script state\n", path);
    return false;
  }
  uint32_t time = G_Now();
  // Sleeping threads wake by the saved clock.
  if (game.gi.SetGameTime) game.gi.SetGameTime(staged.time);
  if (state) {
    decoding = &staged;
    feed_t source = {&staged.script, 0};
    jass_snapshot_io_t io = {&source, feed, nullptr};
    bool restored = jass_readsnapshot(state, &io);
    decoding = nullptr;
    if (!restored) {
      if (game.gi.SetGameTime) game.gi.SetGameTime(time);
      fprintf(stderr, "G_ReadGame: %s: the script state cannot be restored\n", path);
      return false;
    }
  }
  apply(&staged);
  pending_save.clear();
  return true;
}

bool G_SaveMapIdentity(const char *path, char *out, size_t size) {
  std::string payload;
  if (!path || !out || !size || !read_payload("G_SaveMapIdentity", path, &payload)) return false;
  jh_reader_t in(payload);
  std::string map = in.text(255);
  if (in.bad || map.empty() || map.size() >= size) return false;
  memcpy(out, map.c_str(), map.size() + 1);
  return true;
}

bool G_SaveEvent(int phase, const char *name) {
  char line[320];
  if (phase == SAVE_EVENT_SAVED)
    snprintf(line, sizeof(line), "Game saved: %s", name ? name : "");
  else if (phase == SAVE_EVENT_LOADED || phase == SAVE_EVENT_SCRIPT_LOADED)
    snprintf(line, sizeof(line), "Game loaded: %s", name ? name : "");
  else
    return true;
  G_PrintToAll(line);
  return true;
}

void G_SaveFrame() {
  if (pending_save.empty() || !game.gi.RequestSession) return;
  std::string name;
  name.swap(pending_save);
  game.gi.RequestSession(SESSION_SAVE, name.c_str());
}
