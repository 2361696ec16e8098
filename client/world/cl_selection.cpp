// The local selection and its upload: the game learns what the player
// selected from a "select" command, and the client keeps its own copy for
// the HUD and the control groups.
#include <cstdio>
#include <cstring>

#include "client/world/cl_world.h"
#include "common/core/cvar.h"

int CL_SelectionLimit() {
  int limit = Cvar_Integer("cl_selection_limit", MAX_SELECTION);
  return limit < 1 ? 1 : limit > MAX_SELECTION ? MAX_SELECTION : limit;
}

void CL_ApplySelection(const uint32_t *numbers, uint32_t count) {
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  CL_ApplySelectionCandidates(numbers, count < limit ? count : limit);
}

void CL_ApplySelectionCandidates(const uint32_t *numbers, uint32_t count) {
  // The command carries at most 63 numbers.
  uint32_t kept = count < MAX_SELECTION - 1 ? count : MAX_SELECTION - 1;
  char text[16 + 12 * MAX_SELECTION];
  size_t length = static_cast<size_t>(snprintf(text, sizeof(text), "select"));
  if (!count) snprintf(text + length, sizeof(text) - length, " 0");
  for (uint32_t i = 0; i < kept; i++)
    length += static_cast<size_t>(snprintf(text + length, sizeof(text) - length, " %d", static_cast<int>(numbers[i])));
  CL_WriteUserCommand(text);
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  uint32_t local = kept < limit ? kept : limit;
  // The numbers may be the selection itself.
  memmove(cl.selection, numbers, local * sizeof(uint32_t));
  cl.selection_count = local;
}

void CL_QueueSelection(uint32_t entity) {
  for (uint32_t i = 0; i < cl.selection_count; i++)
    if (cl.selection[i] == entity) {
      memmove(cl.selection + i, cl.selection + i + 1, (cl.selection_count - i - 1) * sizeof(uint32_t));
      cl.selection_count--;
      return;
    }
  if (cl.selection_count < static_cast<uint32_t>(CL_SelectionLimit())) cl.selection[cl.selection_count++] = entity;
}

bool CL_GameBuildSameTypeSelection(const cl_same_type_request_t *request) {
  if (!request || !Cvar_Integer("cl_same_type_select", 0) || !request->buffer || request->size <= 1) return false;
  char *out = request->buffer;
  size_t size = request->size;
  int written = snprintf(out, size, "select %u sametype", request->clicked);
  size_t length = written < 0 ? 0 : static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
  int32_t clicked_class = request->clicked < static_cast<uint32_t>(MAX_CL_ENTITIES)
                              ? cl.entities[request->clicked].current.class_id
                              : 0;
  uint32_t most = request->limit < 61 ? request->limit : 61;
  uint32_t taken = 0;
  for (uint32_t i = 0; i < request->count && taken < most; i++) {
    uint32_t n = request->candidates[i];
    if (n == 0 || n == request->clicked || n > 32767 || cl.entities[n].current.class_id != clicked_class) continue;
    if (length + 12 >= size) break;
    length += static_cast<size_t>(snprintf(out + length, size - length, " %u", n));
    taken++;
  }
  return true;
}

const char *CL_GameOrderQueueReleaseCommand() { return "orderqueuerelease"; }
