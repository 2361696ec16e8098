// The ids of the game's objects, as scripts see them (GetHandleId and the
// return bug) and saves name them. Free ids are kept as ranges: a save may
// name any id in the span, and the ids below it that nobody holds are free
// without a record each.
#include "modules/game/g_local.h"

namespace {
constexpr int32_t kEnd = G_HANDLE_BASE + G_HANDLE_SPAN;
}

g_handle_table_t::g_handle_table_t() { free_[G_HANDLE_BASE] = kEnd; }

// Takes an id out of the free range that holds it (there must be one).
void g_handle_table_t::Take(int32_t id) {
  auto range = std::prev(free_.upper_bound(id));
  int32_t start = range->first, end = range->second;
  free_.erase(range);
  if (start < id) free_[start] = id;
  if (id + 1 < end) free_[id + 1] = end;
}

bool g_handle_table_t::IsFree(int32_t id) const {
  auto range = free_.upper_bound(id);
  if (range == free_.begin()) return false;
  --range;
  return id >= range->first && id < range->second;
}

int32_t g_handle_table_t::Add(void *object, uint8_t kind) {
  Remove(object);  // an address a stale handle was taken for
  if (!object || kind == GH_NONE || free_.empty()) return 0;
  int32_t id = free_.begin()->first;
  Take(id);
  entries_[id] = {object, kind};
  ids_[object] = id;
  return id;
}

bool g_handle_table_t::AddAt(void *object, uint8_t kind, int32_t id) {
  if (!object || kind == GH_NONE || id < G_HANDLE_BASE || id >= kEnd || ids_.count(object) || !IsFree(id))
    return false;
  Take(id);
  entries_[id] = {object, kind};
  ids_[object] = id;
  return true;
}

void g_handle_table_t::Remove(const void *object) {
  auto found = object ? ids_.find(object) : ids_.end();
  if (found == ids_.end()) return;
  int32_t id = found->second;
  ids_.erase(found);
  entries_.erase(id);
  // Back into the free ranges, joined with its neighbours.
  int32_t start = id, end = id + 1;
  auto after = free_.find(end);
  if (after != free_.end()) {
    end = after->second;
    free_.erase(after);
  }
  auto before = free_.lower_bound(id);
  if (before != free_.begin()) {
    --before;
    if (before->second == id) {
      start = before->first;
      free_.erase(before);
    }
  }
  free_[start] = end;
}

int32_t g_handle_table_t::IdOf(const void *object) const {
  auto found = object ? ids_.find(object) : ids_.end();
  return found == ids_.end() ? 0 : found->second;
}

uint8_t g_handle_table_t::KindOf(const void *object) const {
  auto found = entries_.find(IdOf(object));
  return found == entries_.end() ? static_cast<uint8_t>(GH_NONE) : found->second.kind;
}

void *g_handle_table_t::Object(int32_t id, uint8_t kind) const {
  auto found = entries_.find(id);
  if (found == entries_.end()) return nullptr;
  return kind == GH_NONE || found->second.kind == kind ? found->second.object : nullptr;
}

void g_handle_table_t::Reset() {
  entries_.clear();
  ids_.clear();
  free_.clear();
  free_[G_HANDLE_BASE] = kEnd;
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) Add(&game.players[slot], GH_PLAYER);
}
