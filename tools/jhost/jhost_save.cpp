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

#include "jh_savefile.h"
#include "jhost.h"

namespace jhost {

static const char kMagic[8] = {'J', 'H', 'O', 'S', 'T', 'S', 'A', 'V'};
// 1 had no header of its own; 2 gave locations and function handles ids.
static const uint32_t kVersion = 2;
static const uint32_t kLimit = 0x1000000;
static const size_t kFileLimit = 0x10000000;

// ---------------------------------------------------------------------------
// Bytes

struct out_t {
  std::string bytes;
  void u8(uint8_t v) { bytes.push_back((char)v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back((char)(v >> (8 * i)));
  }
  void f32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    u32(bits);
  }
  void text(const char *s) {
    uint32_t n = s ? (uint32_t)strlen(s) : 0;
    u32(n);
    bytes.append(s ? s : "", n);
  }
};

struct in_t {
  const std::string &bytes;
  size_t at = 0;
  bool bad = false;
  bool take(void *out, size_t n) {
    if (bad || bytes.size() - at < n) {
      bad = true;
      return false;
    }
    memcpy(out, bytes.data() + at, n);
    at += n;
    return true;
  }
  uint8_t u8() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  uint32_t u32() {
    uint8_t b[4] = {};
    take(b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  float f32() {
    uint32_t bits = u32();
    float v;
    memcpy(&v, &bits, 4);
    return v;
  }
  std::string text() {
    uint32_t n = u32();
    if (bad || n > kLimit || bytes.size() - at < n) {
      bad = true;
      return "";
    }
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
  }
};

// A reference to a function: none, a script function by name, or a boolean
// expression record by id.
static void put_function(out_t &out, const jass_function_t *f) {
  if (!f) {
    out.u8(0);
    return;
  }
  auto found = host.boolexprs.find(f);
  if (found != host.boolexprs.end()) {
    out.u8(2);
    const entry_t *e = Lookup(f);
    out.u32(e ? (uint32_t)e->id : 0);
    return;
  }
  out.u8(1);
  out.text(jass_functionname(f));
}

static jass_function_t *get_function(in_t &in, bool *ok) {
  switch (in.u8()) {
    case 0:
      return nullptr;
    case 1: {
      std::string name = in.text();
      jass_function_t *f = in.bad ? nullptr : jass_functionbyname(host.state, name.c_str());
      if (!f) *ok = false;
      return f;
    }
    case 2: {
      auto *f = static_cast<jass_function_t *>(ObjectById((int32_t)in.u32(), K_BOOLEXPR));
      if (!f) *ok = false;
      return f;
    }
    default:
      *ok = false;
      return nullptr;
  }
}

static std::vector<jass_function_t *> list_of(const jass_triggerfunc_t *node) {
  std::vector<jass_function_t *> functions;
  for (; node; node = node->next) functions.push_back(node->function);
  return functions;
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
  out_t out;
  out.u32(host.now);
  out.u32((uint32_t)host.next_id);
  out.u32(host.live_slots);
  out.u32(host.state->handlecounter);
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
      case K_TRIGGER: {
        auto *t = static_cast<trigger_t *>(o.second);
        out.u8(t->jass.disabled);
        out.u8(t->destroyed);
        out.u32(t->executions);
        for (const jass_triggerfunc_t *list : {t->jass.actions, t->jass.conditions}) {
          std::vector<jass_function_t *> functions = list_of(list);
          out.u32((uint32_t)functions.size());
          for (jass_function_t *f : functions) put_function(out, f);
        }
        break;
      }
      case K_TIMER: {
        auto *t = static_cast<game_timer_t *>(o.second);
        out.u8(t->running);
        out.u8(t->periodic);
        out.u8(t->destroyed);
        out.u32(t->jass.serial);
        out.u32(t->running && t->due > host.now ? t->due - host.now : 0);
        out.u32(t->period);
        out.u32(t->paused_left);
        put_function(out, t->handler);
        const entry_t *trigger = t->event_trigger ? Lookup(t->event_trigger) : nullptr;
        out.u32(trigger ? (uint32_t)trigger->id : 0);
        out.u32((uint32_t)t->expire_triggers.size());
        for (trigger_t *x : t->expire_triggers) out.u32((uint32_t)Lookup(x)->id);
        break;
      }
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

static bool load_objects(in_t &in) {
  uint32_t count = in.u32();
  if (in.bad || count > kLimit) return false;
  struct pending_timer {
    game_timer_t *timer;
    int32_t trigger;
    std::vector<int32_t> expire;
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
      case K_TRIGGER: {
        auto *t = NewObject<trigger_t>(K_TRIGGER, id);
        t->jass.disabled = in.u8() ? 1 : 0;
        t->destroyed = in.u8() != 0;
        t->executions = in.u32();
        for (jass_triggerfunc_t **list : {&t->jass.actions, &t->jass.conditions}) {
          uint32_t n = in.u32();
          if (in.bad || n > kLimit) return false;
          jass_triggerfunc_t **tail = list;
          for (uint32_t k = 0; k < n && ok && !in.bad; k++) {
            auto *node = new jass_triggerfunc_t();
            t->nodes.push_back(node);
            node->function = get_function(in, &ok);
            *tail = node;
            tail = &node->next;
          }
        }
        break;
      }
      case K_TIMER: {
        auto *t = NewObject<game_timer_t>(K_TIMER, id);
        host.timers.push_back(t);
        t->running = in.u8() != 0;
        t->periodic = in.u8() != 0;
        t->destroyed = in.u8() != 0;
        t->jass.serial = in.u32();
        t->due = host.now + in.u32();
        t->period = in.u32();
        t->paused_left = in.u32();
        t->handler = get_function(in, &ok);
        pending_timer p = {t, (int32_t)in.u32(), {}};
        uint32_t n = in.u32();
        if (in.bad || n > kLimit) return false;
        for (uint32_t k = 0; k < n && !in.bad; k++) p.expire.push_back((int32_t)in.u32());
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
  // Triggers may come after the timers that fire them.
  for (pending_timer &p : timers) {
    if (p.trigger) {
      p.timer->event_trigger = static_cast<trigger_t *>(ObjectById(p.trigger, K_TRIGGER));
      if (!p.timer->event_trigger) ok = false;
    }
    for (int32_t x : p.expire) {
      auto *t = static_cast<trigger_t *>(ObjectById(x, K_TRIGGER));
      if (!t) ok = false;
      else p.timer->expire_triggers.push_back(t);
    }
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
  in_t in{bytes};
  uint32_t now = in.u32();
  auto next_id = (int32_t)in.u32();
  uint32_t live_slots = in.u32();
  uint32_t handles = in.u32();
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
