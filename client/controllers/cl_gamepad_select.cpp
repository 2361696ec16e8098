// The selections the controller makes: adding to or taking from the
// selection, the units of one type in view, the selectable units in view
// and the focused subgroup of the selection panel. Every result goes to
// the game as one selection of at most 63 units.
#include <algorithm>
#include <vector>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "client/world/cl_world.h"

constexpr uint32_t SELECT_MAX = MAX_SELECTION - 1;  // 63
constexpr uint32_t RECT_MAX = 32768;

static bool contains(const uint32_t *list, uint32_t count, uint32_t number) {
  return std::find(list, list + count, number) != list + count;
}

static void apply(const std::vector<uint32_t> &numbers) {
  uint32_t count = static_cast<uint32_t>(std::min<size_t>(numbers.size(), SELECT_MAX));
  CL_ApplySelectionCandidates(numbers.data(), count);
}

static uint32_t selection_count() { return std::min<uint32_t>(cl.selection_count, MAX_SELECTION); }

void CL_GamepadSelectChange(const uint32_t *list, uint32_t count, int mode) {
  count = std::min(count, SELECT_MAX);
  std::vector<uint32_t> result;
  if (mode < 0) {
    for (uint32_t i = 0; i < selection_count(); i++)
      if (!contains(list, count, cl.selection[i])) result.push_back(cl.selection[i]);
    apply(result);
    return;
  }
  if (mode > 0) result.assign(cl.selection, cl.selection + selection_count());
  for (uint32_t i = 0; i < count; i++)
    if (std::find(result.begin(), result.end(), list[i]) == result.end()) result.push_back(list[i]);
  apply(result);
}

void CL_GamepadRemoveFromSelection(uint32_t entity) { CL_GamepadSelectChange(&entity, 1, -1); }

// The entities the renderer finds inside the world view's rectangle.
static std::vector<uint32_t> entities_in_view() {
  float view[4];
  if (!re.EntitiesInRect || !CL_GamepadWorldView(view)) return {};
  std::vector<uint32_t> numbers(RECT_MAX);
  uint32_t found = re.EntitiesInRect(ui_rect_t{view[0], view[1], view[2], view[3]}, numbers.data(), RECT_MAX);
  numbers.resize(std::min(found, RECT_MAX));
  return numbers;
}

static const entity_state_t *state_of(uint32_t number) {
  if (number < 1 || number >= static_cast<uint32_t>(MAX_CL_ENTITIES)) return nullptr;
  return &cl.entities[number].current;
}

void CL_GamepadSameType(int mode) {
  uint32_t picked = re.PickEntity ? re.PickEntity(mouse.x, mouse.y) : 0;
  const entity_state_t *state = state_of(picked);
  if (!state || !state->class_id) return;
  int32_t class_id = state->class_id;
  std::vector<uint32_t> list;
  for (uint32_t number : entities_in_view()) {
    const entity_state_t *other = state_of(number);
    if (other && other->class_id == class_id && list.size() < SELECT_MAX) list.push_back(number);
  }
  CL_GamepadSelectChange(list.data(), static_cast<uint32_t>(list.size()), mode);
}

void CL_GamepadSelectVisible(bool all) {
  std::vector<uint32_t> list;
  for (uint32_t number : entities_in_view()) {
    const entity_state_t *state = state_of(number);
    if (!state) continue;
    uint32_t flags = static_cast<uint32_t>(state->flags);
    if ((flags & 0x10000) && !(flags & 0x400) && (all || !(flags & 0x400000))) list.push_back(number);
  }
  apply(list);
}

void CL_GamepadSelectFocusedSubgroup() {
  uint32_t list[SELECT_MAX];
  uint32_t count = SCR_GamepadFocusedSubgroup(list, SELECT_MAX);
  if (count) CL_ApplySelectionCandidates(list, count);
}

bool CL_GamepadStickAtRest() { return gamepad.stick[0] == 0.0f && gamepad.stick[1] == 0.0f; }
