// Saving a run: the host's own objects (players, units, triggers with their
// actions and conditions, timers with what is left of them, boolean
// expressions, event markers) beside the runtime's snapshot of the script
// state, the way the game module saves its own. Handles in the script state
// name host objects by the ids the host gave them, so loading recreates the
// objects under those ids first and then restores the script state. The
// file's header holds a checksum over all of it: a damaged save is refused
// before anything in it is read.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "jh_savefields.h"
#include "jh_savefile.h"
#include "jhost.h"

namespace jhost {

static const char kMagic[8] = {'J', 'H', 'O', 'S', 'T', 'S', 'A', 'V'};
// 1 had no header of its own; 2 gave locations and function handles ids;
// 3 keeps the clock's last timer serial.
static const uint32_t kVersion = 3;
static const uint32_t kLimit = 0x1000000;
static const size_t kFileLimit = 0x10000000;

// A reference to a function: none, a script function by name, or a boolean
// expression record by id.
static void put_function(jh_writer_t &out, const jass_function_t *f) {
  auto found = f ? host.boolexprs.find(f) : host.boolexprs.end();
  if (found == host.boolexprs.end()) {
    jh_put_function_name(out, f);
    return;
  }
  out.u8(2);
  const entry_t *e = Lookup(f);
  out.u32(e ? (uint32_t)e->id : 0);
}

static jass_function_t *get_function(jh_reader_t &in, bool *ok) {
  // A boolean expression record is named by its id; the rest as any host's.
  if (!in.bad && in.left() > 0 && (uint8_t)in.bytes[in.at] == 2) {
    in.u8();
    auto *f = static_cast<jass_function_t *>(ObjectById((int32_t)in.u32(), K_BOOLEXPR));
    if (!f) *ok = false;
    return f;
  }
  return jh_get_function_name(in, host.state, ok);
}

static const jh_record_names_t &record_names() {
  static const jh_record_names_t names = {
      put_function, get_function, [](const jh_trigger_t *t) { return (uint32_t)Lookup(t)->id; }};
  return names;
}

static int collect(void *user, void *buffer, uint32_t length) {
  static_cast<std::string *>(user)->append(static_cast<const char *>(buffer), length);
  return 1;
}

struct source_t {
  const std::string *bytes;
  size_t at;
};

static int feed(void *user, void *buffer, uint32_t length) {
  auto *s = static_cast<source_t *>(user);
  if (s->bytes->size() - s->at < length) return 0;
  memcpy(buffer, s->bytes->data() + s->at, length);
  s->at += length;
  return 1;
}

// ---------------------------------------------------------------------------
// Saving

bool SaveState(const std::string &path) {
  std::string script;
  jass_snapshot_io_t io = {&script, collect, nullptr};
  if (!jass_writesnapshot(host.state, &io)) {
    fprintf(stderr, "jhost: cannot save the script state\n");
    return false;
  }
  jh_writer_t out;
  out.u32(host.now);
  out.u32((uint32_t)host.next_id);
  out.u32(host.live_slots);
  out.u32(host.state->handlecounter);
  out.u32(jh_clock_last_serial());
  uint32_t count = 0;
  for (auto &o : host.objects)
    if (o.first != K_PLAYER) count++;
  out.u32(count);
  for (auto &o : host.objects) {
    if (o.first == K_PLAYER) continue;
    const entry_t *e = Lookup(o.second);
    out.u32(o.first);
    out.u32((uint32_t)e->id);
    switch (o.first) {
      case K_UNIT: {
        auto *u = static_cast<unit_t *>(o.second);
        const entry_t *owner = u->jass.owner ? Lookup(u->jass.owner) : nullptr;
        out.u32(owner ? (uint32_t)owner->id : 0);
        out.u8(u->jass.ownerslot);
        out.u32((uint32_t)u->type_id);
        out.f32(u->x);
        out.f32(u->y);
        break;
      }
      case K_TRIGGER:
        jh_write_trigger(out, *static_cast<trigger_t *>(o.second), record_names());
        break;
      case K_TIMER:
        jh_write_timer(out, *static_cast<game_timer_t *>(o.second), host.now, record_names());
        break;
      case K_BOOLEXPR: {
        const boolexpr_t &b = host.boolexprs[static_cast<jass_function_t *>(o.second)];
        out.u8((uint8_t)b.op);
        put_function(out, b.left);
        put_function(out, b.right);
        break;
      }
      case K_FUNCTION:
        out.text(jass_functionname(static_cast<jass_function_t *>(o.second)));
        break;
      default:
        break;  // markers: their id is all they are
    }
  }
  out.u32((uint32_t)script.size());
  out.bytes += script;
  if (out.bytes.size() > kFileLimit) {
    fprintf(stderr, "jhost: the state is too large to save\n");
    return false;
  }
  if (!jh_save_write(path, jh_save_frame(kMagic, kVersion, out.bytes))) {
    fprintf(stderr, "jhost: cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loading

static bool load_objects(jh_reader_t &in) {
  uint32_t count = in.u32();
  if (in.bad || count > kLimit) return false;
  struct pending_timer {
    game_timer_t *timer;
    uint32_t trigger;
    std::vector<uint32_t> expire;
  };
  std::vector<pending_timer> timers;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok && !in.bad; i++) {
    uint32_t kind = in.u32();
    auto id = (int32_t)in.u32();
    if (in.bad || ObjectById(id, 0)) return false;
    switch (kind) {
      case K_UNIT: {
        auto owner = (int32_t)in.u32();
        auto *u = NewObject<unit_t>(K_UNIT, id);
        u->jass.owner = owner ? ObjectById(owner, K_PLAYER) : nullptr;
        if (owner && !u->jass.owner) ok = false;
        u->jass.ownerslot = in.u8();
        u->type_id = (int32_t)in.u32();
        u->x = in.f32();
        u->y = in.f32();
        break;
      }
      case K_TRIGGER:
        if (!jh_read_trigger(in, NewObject<trigger_t>(K_TRIGGER, id), record_names(), kLimit)) return false;
        break;
      case K_TIMER: {
        auto *t = NewObject<game_timer_t>(K_TIMER, id);
        pending_timer p = {t, 0, {}};
        if (!jh_read_timer(in, t, host.now, record_names(), &p.trigger, &p.expire)) return false;
        timers.push_back(p);
        break;
      }
      case K_BOOLEXPR: {
        char op = (char)in.u8();
        jass_function_t *left = get_function(in, &ok);
        jass_function_t *right = get_function(in, &ok);
        jass_function_t *record = jass_makeboolexpr(op, left, right);
        if (!record) return false;
        Register(K_BOOLEXPR, record, id);
        host.boolexprs[record] = {record, op, left, right};
        break;
      }
      case K_FUNCTION: {
        std::string name = in.text();
        jass_function_t *f = in.bad ? nullptr : jass_functionbyname(host.state, name.c_str());
        if (!f || Lookup(f)) return false;
        Register(K_FUNCTION, f, id);
        break;
      }
      case K_EVENT:
      case K_ACTION:
      case K_CONDITION: {
        auto *marker = NewObject<int32_t>(kind, id);
        *marker = id;
        break;
      }
      default:
        return false;
    }
  }
  // Triggers may come after the timers that fire them. Timers run in the
  // order they were made.
  for (pending_timer &p : timers) {
    if (p.trigger) {
      p.timer->event_trigger = static_cast<trigger_t *>(ObjectById((int32_t)p.trigger, K_TRIGGER));
      if (!p.timer->event_trigger)
        ok = false;
      else
        p.timer->event_trigger->event_timers.push_back(p.timer);
    }
    for (uint32_t x : p.expire) {
      auto *t = static_cast<trigger_t *>(ObjectById((int32_t)x, K_TRIGGER));
      if (!t) {
        ok = false;
      } else {
        p.timer->expire_triggers.push_back(t);
        t->watched.push_back(p.timer);
      }
    }
    jh_clock_adopt(p.timer);
  }
  return ok && !in.bad;
}

bool LoadState(const std::string &path) {
  std::string bytes;
  uint32_t version = 0;
  jh_save_status_t status = jh_save_read(path, kMagic, kVersion, kFileLimit, &bytes, &version);
  if (status == JH_SAVE_UNREADABLE) {
    fprintf(stderr, "jhost: cannot read %s\n", path.c_str());
    return false;
  }
  if (status == JH_SAVE_FOREIGN) {
    fprintf(stderr, "jhost: %s is no jhost save\n", path.c_str());
    return false;
  }
  if (status == JH_SAVE_VERSION) {
    fprintf(stderr, "jhost: %s was saved in format %u; this jhost reads format %u\n", path.c_str(), version,
            kVersion);
    return false;
  }
  if (status != JH_SAVE_OK) {
    fprintf(stderr, "jhost: %s %s\n", path.c_str(), jh_save_status_text(status));
    return false;
  }
  jh_reader_t in{bytes};
  uint32_t now = in.u32();
  auto next_id = (int32_t)in.u32();
  uint32_t live_slots = in.u32();
  uint32_t handles = in.u32();
  uint32_t last_serial = in.u32();
  if (in.bad) {
    fprintf(stderr, "jhost: %s is damaged\n", path.c_str());
    return false;
  }
  RetireObjects();
  host.now = now;
  host.live_slots = live_slots & 0x0fffffffu;
  if (!load_objects(in)) {
    fprintf(stderr, "jhost: %s is damaged (its host objects)\n", path.c_str());
    return false;
  }
  host.next_id = next_id;
  jh_clock_set_last_serial(last_serial);
  uint32_t length = in.u32();
  if (in.bad || bytes.size() - in.at != length) {
    fprintf(stderr, "jhost: %s is damaged (its script state)\n", path.c_str());
    return false;
  }
  std::string script = bytes.substr(in.at);
  source_t source = {&script, 0};
  jass_snapshot_io_t io = {&source, feed, nullptr};
  if (!jass_readsnapshot(host.state, &io)) {
    fprintf(stderr, "jhost: %s: the script state cannot be restored\n", path.c_str());
    return false;
  }
  // Blocks made from here on get the ids they would have had.
  if (handles > host.state->handlecounter) host.state->handlecounter = handles;
  return true;
}

}  // namespace jhost
