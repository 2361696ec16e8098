// The game's timers and triggers: the records the shared clock natives work
// on, kept here until the script state closes (a script may hold a handle
// to a destroyed one), and checked against these lists whenever a script
// hands one back.
#include <algorithm>
#include <memory>
#include <vector>

#include "modules/game/g_local.h"

namespace {
g_clock_records_t records;

template <typename T>
T *at_place(const std::vector<std::unique_ptr<T>> &list, uint32_t id, uint32_t base) {
  if (id < base || id - base >= list.size()) return nullptr;
  return list[id - base].get();
}

uint32_t now() { return G_Now(); }
jh_timer_t *new_timer() { return records.NewTimer(); }
jh_trigger_t *new_trigger() { return records.NewTrigger(); }
jh_timer_t *find_timer(void *handle) { return records.Timer(handle); }
jh_trigger_t *find_trigger(void *handle) { return records.Trigger(handle); }

int push_marker(jass_state_t *state, uint32_t kind, const char *type) {
  return jass_pushlighthandle(state, records.NewMarker(kind), type);
}
}  // namespace

void g_clock_records_t::Clear() {
  for (const auto &trigger : triggers)
    for (jass_triggerfunc_t *node : trigger->nodes) delete node;
  timers.clear();
  timer_order.clear();
  triggers.clear();
  markers.clear();
  ids.clear();
}

jh_timer_t *g_clock_records_t::NewTimer() {
  timers.push_back(std::make_unique<jh_timer_t>());
  timer_order.push_back(timers.back().get());
  ids[timers.back().get()] = G_TIMER_IDS + static_cast<uint32_t>(timers.size() - 1);
  return timers.back().get();
}

jh_trigger_t *g_clock_records_t::NewTrigger() {
  triggers.push_back(std::make_unique<jh_trigger_t>());
  ids[triggers.back().get()] = G_TRIGGER_IDS + static_cast<uint32_t>(triggers.size() - 1);
  return triggers.back().get();
}

uint32_t *g_clock_records_t::NewMarker(uint32_t kind) {
  markers.push_back(std::make_unique<uint32_t>(kind));
  ids[markers.back().get()] = G_MARKER_IDS + static_cast<uint32_t>(markers.size() - 1);
  return markers.back().get();
}

uint32_t g_clock_records_t::IdOf(const void *handle) const {
  auto found = handle ? ids.find(handle) : ids.end();
  return found == ids.end() ? 0 : found->second;
}

void *g_clock_records_t::ById(uint32_t id) const {
  if (void *timer = at_place(timers, id, G_TIMER_IDS)) return timer;
  if (void *trigger = at_place(triggers, id, G_TRIGGER_IDS)) return trigger;
  return at_place(markers, id, G_MARKER_IDS);
}

jh_timer_t *g_clock_records_t::Timer(const void *handle) const {
  return at_place(timers, IdOf(handle), G_TIMER_IDS);
}

jh_trigger_t *g_clock_records_t::Trigger(const void *handle) const {
  return at_place(triggers, IdOf(handle), G_TRIGGER_IDS);
}

g_clock_records_t &G_ClockRecords() { return records; }

void G_ClockRecordsReplace(g_clock_records_t &incoming) {
  std::swap(records.timers, incoming.timers);
  std::swap(records.timer_order, incoming.timer_order);
  std::swap(records.triggers, incoming.triggers);
  std::swap(records.markers, incoming.markers);
  std::swap(records.ids, incoming.ids);
}

void G_TimersInstall() {
  jh_clock_host_t clock = {now, new_timer, new_trigger, find_timer, find_trigger, push_marker, nullptr};
  jh_clock_install(&clock);
}

void G_TimersFire(jass_state_t *state, uint32_t time) { jh_fire_due_timers(state, records.timer_order, time); }

int G_TimerValid(void *timer, uint32_t serial) { return jh_timer_current(records.Timer(timer), serial); }

void G_TimersFree() { records.Clear(); }
