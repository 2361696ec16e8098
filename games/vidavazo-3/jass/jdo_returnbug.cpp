// Handles returned as integers and integers returned as handles become real
// conversions: the host's id of the object, remembered per root under it.
#include <stdio.h>
#include <string.h>

#include "jdo_internal.h"

static jass_value_t *returnbug_table(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  if (!root->returnbug) {
    auto *table = (jass_value_t *)jass_alloc(sizeof(jass_value_t) * 256);
    if (!table) return nullptr;
    for (int i = 0; i < 256; i++) {
      table[i].type = &jass_types[JT_HANDLE];
      table[i].array = JASS_ARRAY_KEYED;
    }
    root->returnbug = table;
  }
  return root->returnbug;
}

void jass_freereturnbug(jass_value_t *table) {
  for (int i = 0; i < 256; i++) jass_setnull(&table[i]);
  jass_free(table);
}

void jass_forgetreturnbug(jass_state_t *state, const jass_value_t *handle) {
  jass_state_t *root = jass_root(state);
  if (!root->returnbug || !handle->data || !jass_host.HandleToInteger) return;
  int32_t id = jass_host.HandleToInteger(handle->data);
  if (id == 0) return;
  jass_value_t *bucket = &root->returnbug[(uint32_t)id & 0xffu];
  jass_element_t *e = jass_findelement(nullptr, bucket, id);
  if (e && e->value.data == handle->data) jass_removeelement(bucket, e);
}

int jass_doreturn(jass_state_t *state, jass_token_t *expression, jass_function_t *function) {
  uint32_t base = state->count;
  jass_dotoken(state, expression);
  return jass_finish_return(state, base, function);
}

// A value that differs per player converts lane by lane: each player's
// handle becomes that player's id, each player's id that player's handle.
// The result stays on the stack while the lanes convert, so a runtime error
// in any of them leaves nothing the stack cleanup does not free.
static int return_per_lane(jass_state_t *state, uint32_t base, jass_function_t *function) {
  uint32_t target_slot = state->count;
  if (!jass_pushslot(state)) return 1;
  for (int slot = 0; slot < JASS_LANES; slot++) {
    if (!jass_lane_live(slot)) continue;
    uint32_t lane_base = state->count;
    if (!jass_pushcopy(state, &state->stack[base].lanes[slot])) break;
    jass_finish_return(state, lane_base, function);
    jass_poplane(state, &state->stack[target_slot], slot);
    jass_dropto(state, lane_base);
  }
  jass_finishlanes(state, base, target_slot);
  return 1;
}

int jass_finish_return(jass_state_t *state, uint32_t base, jass_function_t *function) {
  if (!function || state->count != base + 1 || !function->returntype) return (int)(state->count - base);
  jass_value_t *v = &state->stack[state->count - 1];
  int want = jass_basetype(function->returntype);
  if (v->lanes && (want == JT_INTEGER || want == JT_HANDLE)) {
    int from = v->type ? jass_basetype(v->type) : JT_HANDLE;
    if ((want == JT_INTEGER && from == JT_HANDLE) || (want == JT_HANDLE && from == JT_INTEGER))
      return return_per_lane(state, base, function);
    return 1;
  }
  if (want == JT_INTEGER) {
    if (v->type && jass_basetype(v->type) != JT_HANDLE) return 1;
    int32_t id = 0;
    if (v->data) {
      if (!jass_host.HandleToInteger) {
        jass_rterrorf(state, "return bug in %s: the host gives handles no integer ids",
                      function->name ? function->name : "?");
        return (int)(state->count - base);
      }
      id = jass_host.HandleToInteger(v->data);
    }
    if (id != 0) {
      if (jass_value_t *table = returnbug_table(state)) {
        jass_value_t *bucket = &table[(uint32_t)id & 0xffu];
        jass_element_t *e = jass_makeelement(nullptr, bucket, id);
        if (e) {
          jass_setnull(&e->value);
          e->value.type = v->type;
          jass_copy(state, &e->value, v);
          if (e->value.info && e->value.info->type) e->value.type = e->value.info->type;
        }
      }
    }
    jass_droptop(state);
    jass_pushinteger(state, id);
    return 1;
  }
  if (want == JT_HANDLE) {
    if (!v->type || jass_basetype(v->type) != JT_INTEGER) return 1;
    int32_t id = v->data ? *(const int32_t *)v->data : 0;
    jass_droptop(state);
    if (id == 0) return jass_pushnull(state);
    jass_state_t *root = jass_root(state);
    jass_element_t *e = root->returnbug ? jass_findelement(nullptr, &root->returnbug[(uint32_t)id & 0xffu], id) : nullptr;
    if (e) return jass_pushcopy(state, &e->value);
    fprintf(stderr, "JASS return bug: no handle has id %d (%s)\n", id, function->name ? function->name : "?");
    return jass_pushnull(state);
  }
  return 1;
}
