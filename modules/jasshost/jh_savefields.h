// The fields of a script host's save payload: a little-endian writer and a
// reader that never reads past its bytes, and the timer and trigger records
// every host keeps, written alike by each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jh_clock.h"

struct jh_writer_t {
  std::string bytes;
  void u8(uint8_t v);
  void u32(uint32_t v);
  void f32(float v);
  void text(const char *s);  // u32 length, then the bytes (no NUL)
};

// Every read past the end (or a text over its limit) gives zero or empty
// and sets bad; later reads keep failing.
struct jh_reader_t {
  std::string_view bytes;
  size_t at = 0;
  bool bad = false;
  explicit jh_reader_t(std::string_view b) : bytes(b) {}
  bool take(void *out, size_t n);
  uint8_t u8();
  uint32_t u32();
  float f32();
  std::string text(uint32_t limit = 0x1000000);
  size_t left() const { return bytes.size() - at; }
};

// How a host names what timers and triggers refer to. The default function
// codec writes a script function by name (u8 0: none, 1: by name).
struct jh_record_names_t {
  std::function<void(jh_writer_t &, const jass_function_t *)> put_function;
  std::function<jass_function_t *(jh_reader_t &, bool *ok)> get_function;
  std::function<uint32_t(const jh_trigger_t *)> trigger_id;
};
void jh_put_function_name(jh_writer_t &out, const jass_function_t *function);
// The function of that name in the state; ok is cleared for a name it lacks.
jass_function_t *jh_get_function_name(jh_reader_t &in, jass_state_t *state, bool *ok);

// A timer: what is left of it is kept (from now), not when it is due. The
// triggers it fires come back as ids, for the host to resolve once every
// record exists.
void jh_write_timer(jh_writer_t &out, const jh_timer_t &timer, uint32_t now, const jh_record_names_t &names);
bool jh_read_timer(jh_reader_t &in, jh_timer_t *timer, uint32_t now, const jh_record_names_t &names,
                   uint32_t *event_trigger, std::vector<uint32_t> *expire_triggers);

// A trigger with its actions and conditions (new nodes the trigger owns).
void jh_write_trigger(jh_writer_t &out, const jh_trigger_t &trigger, const jh_record_names_t &names);
bool jh_read_trigger(jh_reader_t &in, jh_trigger_t *trigger, const jh_record_names_t &names, uint32_t limit);
