// The game's timers and triggers: the live records the shared clock
// natives work on, each with its id in the game's handle table, checked
// against these lists whenever a script hands one back. A destroyed one
// leaves them at once for the clock's graveyard.
#include <algorithm>
#include <memory>
#include <vector>

#include "modules/game/g_local.h"

namespace {
g_clock_records_t records;

template <typename T>
T *find(const std::unordered_map<const void *, std::unique_ptr<T>> &list, const void *handle) {
  auto found = handle ? list.find(handle) : list.end();
  return found == list.end() ? nullptr : found->second.get();
}

template <typename T>
T *keep(std::unordered_map<const void *, std::unique_ptr<T>> &list, std::unique_ptr<T> made) {
  T *record = made.get();
  list[record] = std::move(made);
  return record;
}

template <typename T>
void free_record(void *record) {
  delete static_cast<T *>(record);
}

// Out of its list and the handle table, into the graveyard.
template <typename T>
bool bury(std::unordered_map<const void *, std::unique_ptr<T>> &list, g_handle_table_t *handles, void *record,
          uint32_t kind) {
  auto found = list.find(record);
  if (found == list.end()) return false;
  if (handles) handles->Remove(record);
  jh_clock_bury(found->second.release(), kind, free_record<T>);
  list.erase(found);
  return true;
}

uint32_t now() { return G_Now(); }
jh_timer_t *new_timer() { return records.NewTimer(); }
jh_trigger_t *new_trigger() { return records.NewTrigger(); }
jh_timer_t *find_timer(void *handle) { return records.Timer(handle); }
jh_trigger_t *find_trigger(void *handle) { return records.Trigger(handle); }
void forget(void *record) { records.Forget(record); }

int push_marker(jass_state_t *state, jh_trigger_t *trigger, uint32_t kind, const char *type) {
  uint32_t *marker = records.NewMarker(kind);
  trigger->markers.push_back(marker);
  return jass_pushlighthandle(state, marker, type);
}
}  // namespace

void g_clock_records_t::Clear() {
  if (handles) {
    for (const auto &t : timers) handles->Remove(t.first);
    for (const auto &t : triggers) handles->Remove(t.first);
    for (const auto &m : markers) handles->Remove(m.first);
  }
  timers.clear();
  triggers.clear();
  markers.clear();
}

jh_timer_t *g_clock_records_t::NewTimer() {
  jh_timer_t *t = keep(timers, std::make_unique<jh_timer_t>());
  if (handles) handles->Add(t, GH_TIMER);
  return t;
}

jh_trigger_t *g_clock_records_t::NewTrigger() {
  jh_trigger_t *t = keep(triggers, std::make_unique<jh_trigger_t>());
  if (handles) handles->Add(t, GH_TRIGGER);
  return t;
}

uint32_t *g_clock_records_t::NewMarker(uint32_t kind) {
  uint32_t *m = keep(markers, std::make_unique<uint32_t>(kind));
  if (handles) handles->Add(m, GH_MARKER);
  return m;
}

jh_timer_t *g_clock_records_t::RestoreTimer(int32_t id) {
  auto made = std::make_unique<jh_timer_t>();
  if (!handles || !handles->AddAt(made.get(), GH_TIMER, id)) return nullptr;
  return keep(timers, std::move(made));
}

jh_trigger_t *g_clock_records_t::RestoreTrigger(int32_t id) {
  auto made = std::make_unique<jh_trigger_t>();
  if (!handles || !handles->AddAt(made.get(), GH_TRIGGER, id)) return nullptr;
  return keep(triggers, std::move(made));
}

uint32_t *g_clock_records_t::RestoreMarker(int32_t id, uint32_t kind) {
  auto made = std::make_unique<uint32_t>(kind);
  if (!handles || !handles->AddAt(made.get(), GH_MARKER, id)) return nullptr;
  return keep(markers, std::move(made));
}

void g_clock_records_t::Forget(void *record) {
  if (bury(timers, handles, record, JH_DEAD_TIMER) || bury(triggers, handles, record, JH_DEAD_TRIGGER)) return;
  auto found = markers.find(record);
  if (found != markers.end()) bury(markers, handles, record, *found->second);
}

jh_timer_t *g_clock_records_t::Timer(const void *handle) const { return find(timers, handle); }
jh_trigger_t *g_clock_records_t::Trigger(const void *handle) const { return find(triggers, handle); }

std::vector<jh_timer_t *> g_clock_records_t::TimersInOrder() const {
  std::vector<jh_timer_t *> list;
  for (const auto &t : timers) list.push_back(t.second.get());
  std::sort(list.begin(), list.end(), [](const jh_timer_t *a, const jh_timer_t *b) { return a->order < b->order; });
  return list;
}

g_clock_records_t &G_ClockRecords() { return records; }

void G_ClockRecordsReplace(g_clock_records_t &incoming) {
  // The old timers no longer run; the new ones run in the order they were
  // made.
  jh_clock_clear();
  std::swap(records.timers, incoming.timers);
  std::swap(records.triggers, incoming.triggers);
  std::swap(records.markers, incoming.markers);
  for (jh_timer_t *t : records.TimersInOrder()) jh_clock_adopt(t);
}

void G_TimersInstall() {
  records.handles = &game.handles;
  jh_clock_host_t clock = {now, new_timer, new_trigger, find_timer, find_trigger, push_marker, nullptr, forget};
  jh_clock_install(&clock);
}

void G_TimersFire(jass_state_t *state, uint32_t time) {
  jh_clock_sweep();  // no script runs here: what it destroyed may go
  jh_fire_due_timers(state, time);
}

int G_TimerValid(void *timer, uint32_t serial) { return jh_timer_current(records.Timer(timer), serial); }

void G_TimersFree() {
  records.Clear();
  jh_clock_clear();
}
