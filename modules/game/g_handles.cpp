// The ids of the game's objects, as scripts see them (GetHandleId and the
// return bug) and saves name them.
#include "modules/game/g_local.h"

int32_t g_handle_table_t::Add(void *object, uint8_t kind) {
  Remove(object);  // an address a stale handle was taken for
  int32_t id;
  if (!free_.empty()) {
    id = *free_.begin();
    free_.erase(free_.begin());
  } else {
    id = G_HANDLE_BASE + static_cast<int32_t>(entries_.size());
    entries_.push_back({});
  }
  entries_[static_cast<size_t>(id - G_HANDLE_BASE)] = {object, kind};
  ids_[object] = id;
  return id;
}

bool g_handle_table_t::AddAt(void *object, uint8_t kind, int32_t id) {
  if (!object || kind == GH_NONE || id < G_HANDLE_BASE || id - G_HANDLE_BASE >= G_HANDLE_SPAN || ids_.count(object))
    return false;
  size_t at = static_cast<size_t>(id - G_HANDLE_BASE);
  if (at < entries_.size() && entries_[at].kind != GH_NONE) return false;
  while (entries_.size() <= at) {
    free_.insert(G_HANDLE_BASE + static_cast<int32_t>(entries_.size()));
    entries_.push_back({});
  }
  free_.erase(id);
  entries_[at] = {object, kind};
  ids_[object] = id;
  return true;
}

void g_handle_table_t::Remove(const void *object) {
  auto found = object ? ids_.find(object) : ids_.end();
  if (found == ids_.end()) return;
  int32_t id = found->second;
  ids_.erase(found);
  entries_[static_cast<size_t>(id - G_HANDLE_BASE)] = {};
  free_.insert(id);
}

int32_t g_handle_table_t::IdOf(const void *object) const {
  auto found = object ? ids_.find(object) : ids_.end();
  return found == ids_.end() ? 0 : found->second;
}

uint8_t g_handle_table_t::KindOf(const void *object) const {
  int32_t id = IdOf(object);
  return id ? entries_[static_cast<size_t>(id - G_HANDLE_BASE)].kind : static_cast<uint8_t>(GH_NONE);
}

void *g_handle_table_t::Object(int32_t id, uint8_t kind) const {
  if (id < G_HANDLE_BASE || static_cast<size_t>(id - G_HANDLE_BASE) >= entries_.size()) return nullptr;
  const entry_t &e = entries_[static_cast<size_t>(id - G_HANDLE_BASE)];
  return e.kind != GH_NONE && (kind == GH_NONE || e.kind == kind) ? e.object : nullptr;
}

void g_handle_table_t::Reset() {
  entries_.clear();
  ids_.clear();
  free_.clear();
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) Add(&game.players[slot], GH_PLAYER);
}
