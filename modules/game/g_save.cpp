// Saved games: the game's own state (map, clock, units, the script's timers,
// triggers and event markers, each with its handle id) beside the runtime's
// snapshot of the script state, in one file whose header holds a checksum
// over all of it. A file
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
// 1 named units, players and records by ranges of their own; 2 by the
// handle ids scripts see.
constexpr uint32_t kVersion = 2;
constexpr size_t kFileLimit = 0x10000000;

struct saved_unit_t {
  int32_t id, number, owner, type_id;
  float x, y, angle;
  bool moving, wander;
  float target[2];
  float speed;
};

// A save decoded, not yet in place: its objects have the ids it names in a
// handle table of its own.
struct staged_t {
  std::string map;
  uint32_t time = 0, random = 0;
  game_bounds_t bounds{};
  std::vector<saved_unit_t> units;
  std::vector<bool> unit_at;  // by edict number
  g_handle_table_t handles;
  g_clock_records_t records;
  uint32_t last_serial = 0;
  std::string script;
  staged_t() {
    handles.Reset();
    records.handles = &handles;
  }
};
staged_t *decoding;  // what DecodeHandle resolves against while a save is read
std::string pending_save;

const jh_record_names_t &record_names() {
  static const jh_record_names_t names = {
      jh_put_function_name,
      [](jh_reader_t &in, bool *ok) { return jh_get_function_name(in, G_ScriptState(), ok); },
      [](const jh_trigger_t *t) { return static_cast<uint32_t>(game.handles.IdOf(t)); }};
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
    out.u32(static_cast<uint32_t>(game.handles.IdOf(u)));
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
    u.id = static_cast<int32_t>(in.u32());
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
        u.speed < 0 || !s->handles.AddAt(&game.edicts[u.number], GH_UNIT, u.id))
      return false;
    s->unit_at[static_cast<size_t>(u.number)] = true;
    s->units.push_back(u);
  }
  return !in.bad;
}

// Timers in the order they were made (those due at once fire in it), then
// triggers with the markers of their events, actions and conditions, then
// the script functions handed out as handles; each under its id.
void write_records(jh_writer_t &out) {
  const g_clock_records_t &r = G_ClockRecords();
  std::vector<jh_timer_t *> timers = r.TimersInOrder();
  out.u32(jh_clock_last_serial());
  out.u32(static_cast<uint32_t>(timers.size()));
  for (const jh_timer_t *t : timers) {
    out.u32(static_cast<uint32_t>(game.handles.IdOf(t)));
    jh_write_timer(out, *t, G_Now(), record_names());
  }
  out.u32(static_cast<uint32_t>(r.triggers.size()));
  for (const auto &[address, t] : r.triggers) {
    out.u32(static_cast<uint32_t>(game.handles.IdOf(t.get())));
    jh_write_trigger(out, *t, record_names());
    out.u32(static_cast<uint32_t>(t->markers.size()));
    for (const void *m : t->markers) {
      out.u32(static_cast<uint32_t>(game.handles.IdOf(m)));
      out.u32(*static_cast<const uint32_t *>(m));
    }
  }
  uint32_t functions = 0;
  game.handles.ForEach(GH_FUNCTION, [&](void *, int32_t) { functions++; });
  out.u32(functions);
  game.handles.ForEach(GH_FUNCTION, [&](void *f, int32_t id) {
    out.u32(static_cast<uint32_t>(id));
    out.text(jass_functionname(static_cast<const jass_function_t *>(f)));
  });
}

bool read_records(jh_reader_t &in, staged_t *s) {
  struct links_t {
    jh_timer_t *timer;
    uint32_t event_trigger = 0;
    std::vector<uint32_t> expire;
  };
  s->last_serial = in.u32();
  uint32_t count = in.u32();
  if (in.bad || count > in.left() / 20) return false;
  std::vector<links_t> links(count);
  for (uint32_t i = 0; i < count; i++) {
    jh_timer_t *t = s->records.RestoreTimer(static_cast<int32_t>(in.u32()));
    if (!t || !jh_read_timer(in, t, s->time, record_names(), &links[i].event_trigger, &links[i].expire)) return false;
    t->order = i;
    links[i].timer = t;
  }
  uint32_t triggers = in.u32();
  if (in.bad || triggers > in.left() / 18) return false;
  for (uint32_t i = 0; i < triggers; i++) {
    jh_trigger_t *t = s->records.RestoreTrigger(static_cast<int32_t>(in.u32()));
    if (!t || !jh_read_trigger(in, t, record_names(), static_cast<uint32_t>(in.left()))) return false;
    uint32_t markers = in.u32();
    if (in.bad || markers > in.left() / 8) return false;
    for (uint32_t k = 0; k < markers; k++) {
      int32_t id = static_cast<int32_t>(in.u32());
      uint32_t *m = s->records.RestoreMarker(id, in.u32());
      if (!m) return false;
      t->markers.push_back(m);
    }
  }
  // Triggers come after the timers that fire them.
  for (links_t &l : links) {
    auto trigger = [&](uint32_t id) { return static_cast<jh_trigger_t *>(s->handles.Object(static_cast<int32_t>(id), GH_TRIGGER)); };
    if (l.event_trigger) {
      if (!(l.timer->event_trigger = trigger(l.event_trigger))) return false;
      l.timer->event_trigger->event_timers.push_back(l.timer);
    }
    for (uint32_t id : l.expire) {
      jh_trigger_t *x = trigger(id);
      if (!x) return false;
      l.timer->expire_triggers.push_back(x);
      x->watched.push_back(l.timer);
    }
  }
  uint32_t functions = in.u32();
  if (in.bad || functions > in.left() / 8) return false;
  for (uint32_t i = 0; i < functions; i++) {
    int32_t id = static_cast<int32_t>(in.u32());
    std::string name = in.text(0x10000);
    jass_state_t *state = G_ScriptState();
    jass_function_t *f = in.bad || !state ? nullptr : jass_functionbyname(state, name.c_str());
    if (!f || f->isnative || !s->handles.AddAt(f, GH_FUNCTION, id)) return false;
  }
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
  jh_clock_set_last_serial(s->last_serial);
  std::swap(game.handles, s->handles);
  game.random_state = s->random ? s->random : 0x2545f491u;
  game.bounds = s->bounds;
}

// The kind of object a handle saved under a type must be.
uint8_t kind_for_type(const char *type) {
  if (!type) return GH_NONE;
  if (!strcmp(type, "unit")) return GH_UNIT;
  if (!strcmp(type, "player")) return GH_PLAYER;
  if (!strcmp(type, "timer")) return GH_TIMER;
  if (!strcmp(type, "trigger")) return GH_TRIGGER;
  return GH_NONE;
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
  int32_t known = game.handles.IdOf(object);
  if (!known) return jh_clock_dead_id(object, id);
  *id = static_cast<uint32_t>(known);
  return 1;
}

void *G_DecodeHandle(const char *type, uint32_t id) {
  uint8_t kind = kind_for_type(type);
  if (id < static_cast<uint32_t>(G_HANDLE_BASE)) {
    void *dead = jh_clock_dead_record(id);
    bool fits = kind == GH_NONE || (kind == GH_TIMER && id == JH_DEAD_TIMER) ||
                (kind == GH_TRIGGER && id == JH_DEAD_TRIGGER);
    return fits ? dead : nullptr;
  }
  const g_handle_table_t &handles = decoding ? decoding->handles : game.handles;
  return handles.Object(static_cast<int32_t>(id), kind);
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
