// The game's timers and triggers: the records the shared clock natives work
// on, kept here until the script state closes (a script may hold a handle
// to a destroyed one), and checked against these lists whenever a script
// hands one back.
#include <algorithm>
#include <memory>
#include <vector>

#include "modules/game/g_local.h"

namespace {
std::vector<std::unique_ptr<jh_timer_t>> timers;
std::vector<jh_timer_t *> timer_list;  // the same, in creation order, for firing
std::vector<std::unique_ptr<jh_trigger_t>> triggers;
std::vector<std::unique_ptr<uint32_t>> markers;

template <typename T>
T *find(const std::vector<std::unique_ptr<T>> &list, const void *handle) {
  for (const auto &item : list)
    if (item.get() == handle) return item.get();
  return nullptr;
}

uint32_t now() { return G_Now(); }

jh_timer_t *new_timer() {
  timers.push_back(std::make_unique<jh_timer_t>());
  timer_list.push_back(timers.back().get());
  return timers.back().get();
}

jh_trigger_t *new_trigger() {
  triggers.push_back(std::make_unique<jh_trigger_t>());
  return triggers.back().get();
}

jh_timer_t *find_timer(void *handle) { return find(timers, handle); }
jh_trigger_t *find_trigger(void *handle) { return find(triggers, handle); }

int push_marker(jass_state_t *state, uint32_t kind, const char *type) {
  markers.push_back(std::make_unique<uint32_t>(kind));
  return jass_pushlighthandle(state, markers.back().get(), type);
}
}  // namespace

void G_TimersInstall() {
  jh_clock_host_t clock = {now, new_timer, new_trigger, find_timer, find_trigger, push_marker};
  jh_clock_install(&clock);
}

void G_TimersFire(jass_state_t *state, uint32_t time) { jh_fire_due_timers(state, timer_list, time); }

int G_TimerValid(void *timer, uint32_t serial) { return jh_timer_current(find_timer(timer), serial); }

void G_TimersFree() {
  for (const auto &trigger : triggers)
    for (jass_triggerfunc_t *node : trigger->nodes) delete node;
  timers.clear();
  timer_list.clear();
  triggers.clear();
  markers.clear();
}
