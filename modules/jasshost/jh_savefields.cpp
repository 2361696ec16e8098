// Save payload fields and the clock records: see jh_savefields.h.
#include "jh_savefields.h"

#include <cstring>
#include <initializer_list>

void jh_writer_t::u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }

void jh_writer_t::u32(uint32_t v) {
  for (int i = 0; i < 4; i++) bytes.push_back(static_cast<char>(v >> (8 * i)));
}

void jh_writer_t::f32(float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  u32(bits);
}

void jh_writer_t::text(const char *s) {
  uint32_t n = s ? static_cast<uint32_t>(strlen(s)) : 0;
  u32(n);
  bytes.append(s ? s : "", n);
}

bool jh_reader_t::take(void *out, size_t n) {
  if (bad || left() < n) {
    bad = true;
    memset(out, 0, n);
    return false;
  }
  memcpy(out, bytes.data() + at, n);
  at += n;
  return true;
}

uint8_t jh_reader_t::u8() {
  uint8_t v = 0;
  take(&v, 1);
  return v;
}

uint32_t jh_reader_t::u32() {
  uint8_t b[4];
  take(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

float jh_reader_t::f32() {
  uint32_t bits = u32();
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

std::string jh_reader_t::text(uint32_t limit) {
  uint32_t n = u32();
  if (bad || n > limit || left() < n) {
    bad = true;
    return "";
  }
  std::string s(bytes.substr(at, n));
  at += n;
  return s;
}

void jh_put_function_name(jh_writer_t &out, const jass_function_t *function) {
  if (!function) {
    out.u8(0);
    return;
  }
  out.u8(1);
  out.text(jass_functionname(function));
}

jass_function_t *jh_get_function_name(jh_reader_t &in, jass_state_t *state, bool *ok) {
  switch (in.u8()) {
    case 0:
      if (in.bad) *ok = false;
      return nullptr;
    case 1: {
      std::string name = in.text();
      jass_function_t *function = in.bad ? nullptr : jass_functionbyname(state, name.c_str());
      if (!function) *ok = false;
      return function;
    }
    default:
      *ok = false;
      return nullptr;
  }
}

void jh_write_timer(jh_writer_t &out, const jh_timer_t &t, uint32_t now, const jh_record_names_t &names) {
  out.u8(t.running);
  out.u8(t.periodic);
  out.u8(t.destroyed);
  out.u32(t.jass.serial);
  out.u32(t.running && t.due > now ? t.due - now : 0);
  out.u32(t.period);
  out.u32(t.paused_left);
  names.put_function(out, t.handler);
  out.u32(t.event_trigger ? names.trigger_id(t.event_trigger) : 0);
  out.u32(static_cast<uint32_t>(t.expire_triggers.size()));
  for (const jh_trigger_t *x : t.expire_triggers) out.u32(names.trigger_id(x));
}

bool jh_read_timer(jh_reader_t &in, jh_timer_t *t, uint32_t now, const jh_record_names_t &names,
                   uint32_t *event_trigger, std::vector<uint32_t> *expire_triggers) {
  bool ok = true;
  t->running = in.u8() != 0;
  t->periodic = in.u8() != 0;
  t->destroyed = in.u8() != 0;
  t->jass.serial = in.u32();
  t->due = now + in.u32();
  t->period = in.u32();
  t->paused_left = in.u32();
  t->handler = names.get_function(in, &ok);
  *event_trigger = in.u32();
  uint32_t count = in.u32();
  if (in.bad || count > in.left() / 4) return false;
  for (uint32_t i = 0; i < count; i++) expire_triggers->push_back(in.u32());
  return ok && !in.bad;
}

void jh_write_trigger(jh_writer_t &out, const jh_trigger_t &t, const jh_record_names_t &names) {
  out.u8(t.jass.disabled);
  out.u8(t.destroyed);
  out.u32(t.executions);
  for (const jass_triggerfunc_t *list : {t.jass.actions, t.jass.conditions}) {
    uint32_t count = 0;
    for (const jass_triggerfunc_t *node = list; node; node = node->next) count++;
    out.u32(count);
    for (const jass_triggerfunc_t *node = list; node; node = node->next) names.put_function(out, node->function);
  }
}

bool jh_read_trigger(jh_reader_t &in, jh_trigger_t *t, const jh_record_names_t &names, uint32_t limit) {
  bool ok = true;
  t->jass.disabled = in.u8() ? 1 : 0;
  t->destroyed = in.u8() != 0;
  t->executions = in.u32();
  for (jass_triggerfunc_t **list : {&t->jass.actions, &t->jass.conditions}) {
    uint32_t count = in.u32();
    if (in.bad || count > limit) return false;
    for (uint32_t k = 0; k < count && ok && !in.bad; k++) jh_trigger_append(t, list, names.get_function(in, &ok));
  }
  return ok && !in.bad;
}
