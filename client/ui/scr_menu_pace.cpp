// How often the start menu is drawn. While the menu module owns the whole
// screen (no world, movie, loading layout, console or notification), a
// frame is drawn when something may have changed it (an event reached the
// program, what owns the screen changed, a screenshot is wanted) and
// otherwise a few times a second, for what changes without an event (LAN
// replies, lobby lines, commands, the FPS counter). The window keeps the
// last frame in between, so the picture is the same for a fraction of the
// processor.
#include <SDL.h>

#include <atomic>

#include "client/sound/sound.h"
#include "client/ui/scr_screen.h"

namespace {

constexpr uint32_t kIdleRedrawMs = 250;

std::atomic<uint32_t> events_seen{0};
bool watching = false;
bool force_next = true;
bool drawn_before = false;  // the last frame drawn was a menu frame
uint32_t drawn_events = 0, drawn_at = 0;
int drawn_state = -1;

// Counts every event SDL queues, whoever reads it, but the marker SDL puts
// in at each poll, which tells nothing.
int count_event(void *, SDL_Event *event) {
  if (event->type != SDL_POLLSENTINEL) events_seen.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

bool menu_owns_screen() {
  if (CL_MovieActive() || cls.state == CLS_ACTIVE || cl.playerstate.client_ui_state == 1) return false;
  if (cls.key_dest == key_console || SCR_LocalNotification()[0]) return false;
  return true;
}

}  // namespace

void SCR_ForceFrame() { force_next = true; }

bool SCR_FrameDue(uint32_t now) {
  if (!watching) {
    watching = true;
    SDL_AddEventWatch(count_event, nullptr);
  }
  if (!menu_owns_screen()) {
    drawn_before = false;
    return true;
  }
  uint32_t events = events_seen.load(std::memory_order_relaxed);
  int state = static_cast<int>(cls.state) | static_cast<int>(cls.key_dest) << 4;
  bool due = force_next || !drawn_before || cl_screenshot_pending || events != drawn_events || state != drawn_state ||
             now - drawn_at >= kIdleRedrawMs;
  if (!due) return false;
  force_next = false;
  drawn_before = true;
  drawn_events = events;
  drawn_state = state;
  drawn_at = now;
  return true;
}
