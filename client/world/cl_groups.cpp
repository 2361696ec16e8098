// The ten control groups of the local player: assigned, extended and
// recalled with "group", and kept beside a save as "<save>.groups", a
// 2612-byte "CRG1" file.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

static const uint8_t GROUPS_MAGIC[4] = {'C', 'R', 'G', '1'};
constexpr int32_t GROUP_FOCUS_MS = 500;

void CL_ControlGroupsReset() {
  memset(cl.groups, 0, sizeof(cl.groups));
  memset(cl.group_counts, 0, sizeof(cl.group_counts));
  cl.last_group = CONTROL_GROUPS;
  cl.last_group_time = 0;
}

void CL_ControlGroupsInit() { Cmd_AddCommand("group", CL_Group_f); }

void CL_ControlGroupAppendUnique(uint32_t group, const uint32_t *numbers, uint32_t count) {
  if (group >= CONTROL_GROUPS) return;
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  uint32_t &have = cl.group_counts[group];
  for (uint32_t i = 0; i < count && have < limit; i++) {
    bool present = false;
    for (uint32_t j = 0; j < have && !present; j++) present = cl.groups[group][j] == numbers[i];
    if (!present) cl.groups[group][have++] = numbers[i];
  }
}

// The mean place of the group's units that are on the map; false when none
// qualifies (an empty mean would send the camera nowhere).
static bool group_centre(uint32_t group, float *x, float *y) {
  double sum_x = 0, sum_y = 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < cl.group_counts[group]; i++) {
    uint32_t number = cl.groups[group][i];
    if (number >= static_cast<uint32_t>(MAX_CL_ENTITIES)) continue;
    const entity_state_t &state = cl.entities[number].current;
    if (!state.model || !((state.stats >> 8) & 0xff) || (state.flags & 0x80)) continue;
    sum_x += state.origin[0];
    sum_y += state.origin[1];
    n++;
  }
  if (!n) return false;
  *x = static_cast<float>(sum_x / n);
  *y = static_cast<float>(sum_y / n);
  return std::isfinite(*x) && std::isfinite(*y);
}

void CL_Group_f() {
  if (!CL_GameplayInputReady() || CL_WindowModalActive()) return;
  int argument = 1;
  enum { RECALL, ASSIGN, ADD } action = RECALL;
  if (strcasecmp(Cmd_Argv(1), "assign") == 0) {
    action = ASSIGN;
    argument = 2;
  } else if (strcasecmp(Cmd_Argv(1), "add") == 0) {
    action = ADD;
    argument = 2;
  }
  if (Cmd_Argc() <= 1) {
    Cmd_Eprintf("group [assign|add] <0-9>\n");
    return;
  }
  const char *digit = Cmd_Argv(argument);
  if (!(digit[0] >= '0' && digit[0] <= '9' && digit[1] == 0)) {
    Cmd_Eprintf("group: %s is not a group number (0-9)\n", digit);
    return;
  }
  uint32_t group = static_cast<uint32_t>(digit[0] - '0');
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  char note[64];
  switch (action) {
    case ASSIGN: {
      uint32_t count = cl.selection_count < limit ? cl.selection_count : limit;
      memcpy(cl.groups[group], cl.selection, count * sizeof(uint32_t));
      cl.group_counts[group] = count;
      if (count) {
        snprintf(note, sizeof(note), "Control Group %u Created", group);
        SCR_ShowLocalNotification(note);
      }
      cl.last_group = CONTROL_GROUPS;
      return;
    }
    case ADD:
      CL_ControlGroupAppendUnique(group, cl.selection, cl.selection_count);
      if (cl.selection_count) {
        snprintf(note, sizeof(note), "Control Group %u Updated", group);
        SCR_ShowLocalNotification(note);
      }
      cl.last_group = CONTROL_GROUPS;
      return;
    case RECALL: break;
  }
  if (!cl.group_counts[group]) {
    cl.last_group = CONTROL_GROUPS;
    return;
  }
  uint32_t numbers[MAX_SELECTION];
  uint32_t count = cl.group_counts[group];
  memcpy(numbers, cl.groups[group], count * sizeof(uint32_t));
  CL_ApplySelection(numbers, count);
  bool again = cl.last_group == group && cl.time - cl.last_group_time <= GROUP_FOCUS_MS && cl.time >= cl.last_group_time;
  float x, y;
  if (again && Cvar_Integer("cl_group_focus", 1) && group_centre(group, &x, &y)) CL_SetCameraPosition(x, y);
  cl.last_group = group;
  cl.last_group_time = cl.time;
}

static void put_u32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16),
  p[3] = static_cast<uint8_t>(v >> 24);
}

static uint32_t get_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void CL_ControlGroupsImage(uint8_t out[GROUPS_FILE_SIZE]) {
  memset(out, 0, GROUPS_FILE_SIZE);
  memcpy(out, GROUPS_MAGIC, 4);
  put_u32(out + 4, CONTROL_GROUPS);
  put_u32(out + 8, MAX_SELECTION);
  for (int g = 0; g < CONTROL_GROUPS; g++) {
    uint32_t count = cl.group_counts[g] < MAX_SELECTION ? cl.group_counts[g] : MAX_SELECTION;
    put_u32(out + 12 + 4 * g, count);
    for (uint32_t i = 0; i < count; i++) put_u32(out + 52 + (g * MAX_SELECTION + i) * 4, cl.groups[g][i]);
  }
}

bool CL_ControlGroupsDecode(const uint8_t *data, size_t size, uint32_t groups[CONTROL_GROUPS][MAX_SELECTION],
                            uint32_t counts[CONTROL_GROUPS]) {
  if (!data || size != GROUPS_FILE_SIZE || memcmp(data, GROUPS_MAGIC, 4) != 0 ||
      get_u32(data + 4) != CONTROL_GROUPS || get_u32(data + 8) != MAX_SELECTION)
    return false;
  uint32_t g_counts[CONTROL_GROUPS];
  for (int g = 0; g < CONTROL_GROUPS; g++) {
    g_counts[g] = get_u32(data + 12 + 4 * g);
    if (g_counts[g] > MAX_SELECTION) return false;
    for (uint32_t i = 0; i < g_counts[g]; i++) {
      uint32_t number = get_u32(data + 52 + (g * MAX_SELECTION + i) * 4);
      if (number < 1 || number > 32767) return false;
    }
  }
  for (int g = 0; g < CONTROL_GROUPS; g++) {
    counts[g] = g_counts[g];
    for (uint32_t i = 0; i < MAX_SELECTION; i++)
      groups[g][i] = i < g_counts[g] ? get_u32(data + 52 + (g * MAX_SELECTION + i) * 4) : 0;
  }
  return true;
}

// The groups file of a save: false for a name that is not one plain file
// name or a path that does not fit.
static bool groups_path(const char *name, char *out, size_t size) {
  if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strpbrk(name, "/\\:*?\"<>|")) return false;
  char save[256];
  FS_SavePath(name, save, sizeof(save));
  if (!save[0]) return false;
  // The temporary name, one suffix longer, must fit too.
  if (strlen(save) + strlen(".groups") + strlen(".tmp") >= 256) return false;
  snprintf(out, size, "%s.groups", save);
  return true;
}

bool CL_ControlGroupsSave(const char *name) {
  char path[256];
  if (!groups_path(name, path, sizeof(path))) return false;
  uint8_t image[GROUPS_FILE_SIZE];
  CL_ControlGroupsImage(image);
  return CL_ReplaceFile(path, ".tmp", image, sizeof(image));
}

bool CL_ControlGroupsLoad(const char *name) {
  CL_ControlGroupsReset();
  char path[256];
  if (!groups_path(name, path, sizeof(path))) return false;
  size_t size;
  uint8_t *data = CL_ReadSmallFile(path, GROUPS_FILE_SIZE, &size);
  bool ok = CL_ControlGroupsDecode(data, size, cl.groups, cl.group_counts);
  free(data);
  return ok;
}
