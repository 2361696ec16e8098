// The tree evaluator: declarations when a program loads, statements and
// expressions when a function is called, and the one call mechanism shared
// by script functions, natives and operators.
#include <stdio.h>
#include <string.h>

#include "jdo_prep.h"

int jass_thread_yielded(jass_state_t *state) {
  jass_state_t *root = jass_root(state);
  return root && root->running && root->running->yielded;
}

// While a program's declarations run (set around them by the load): their
// initialisers run once, and each declaration forgets what the tables of
// remembered sites and literals hold, so those are neither asked nor
// written then (a load lays none of their pages). A function an
// initialiser calls remembers as any does.
bool jass_declaring;

static void ready_sites(void);
static bool sites_ready;

static jass_var_t *find_local(jass_state_t *state, const char *name) {
  if (!name || !state->framebase) return nullptr;
  for (jass_var_t *var = state->framebase->locals; var; var = var->next)
    if (var->name && var->name[0] == name[0] && !strcmp(var->name, name)) return var;
  return nullptr;
}

// The global a name resolves to, remembered per token like call sites
// (locals are still searched first on every use).
struct global_site {
  const jass_token_t *token;
  const jass_state_t *state;
  uint32_t generation;
  jass_var_t *var;
};

static global_site global_sites[4096];
static uint32_t global_generation = 1;

static jass_var_t *find_global_for(jass_state_t *state, const jass_token_t *token, const char *name) {
  if (!token || jass_declaring) return jass_findglobal(state, name);
  global_site *site = &global_sites[((uintptr_t)token >> 4) & 4095u];
  if (site->token != token || site->state != state || site->generation != global_generation) {
    if (!sites_ready) ready_sites();
    site->token = token;
    site->state = state;
    site->generation = global_generation;
    site->var = jass_findglobal(state, name);
  }
  return site->var;
}

// The local a token names in the call whose locals start at a given head,
// remembered until a new local is added there (the head moves) or locals
// are freed anywhere (a later list could start at the same address).
struct local_site {
  const jass_token_t *token;
  const jass_var_t *head;
  uint32_t generation;
  jass_var_t *var;
};

static local_site local_sites[4096];

static jass_var_t *find_local_for(jass_state_t *state, const jass_token_t *token, const char *name) {
  if (!token || !state->framebase || jass_declaring) return find_local(state, name);
  local_site *site = &local_sites[((uintptr_t)token >> 4) & 4095u];
  const jass_var_t *head = state->framebase->locals;
  if (site->token != token || site->head != head || site->generation != jass_locals_generation) {
    if (!sites_ready) ready_sites();
    site->token = token;
    site->head = head;
    site->generation = jass_locals_generation;
    site->var = find_local(state, name);
  }
  return site->var;
}

static jass_var_t *find_variable(jass_state_t *state, const char *name, int *is_global,
                                 const jass_token_t *token = nullptr) {
  *is_global = 0;
  if (jass_var_t *local = find_local_for(state, token, name)) return local;
  *is_global = 1;
  return find_global_for(state, token, name);
}

int32_t jass_popinteger(jass_state_t *state) {
  if (state->count == 0) return 0;
  jass_value_t *top = &state->stack[state->count - 1];
  int32_t value = 0;
  if (top->data && top->type && jass_basetype(top->type) == JT_INTEGER) value = *(const int32_t *)top->data;
  jass_droptop(state);
  return value;
}

// Evaluates an expression that must give exactly one value; anything else
// leaves a null in its place. Returns 1 when the value is the expression's.
int jass_evaltop(jass_state_t *state, jass_token_t *token) {
  uint32_t base = state->count;
  jass_dotoken(state, token);
  if (state->count == base + 1) return 1;
  jass_dropto(state, base);
  jass_pushnull(state);
  return 0;
}

// ---------------------------------------------------------------------------
// Expressions

// Literals read once: the value of a literal token never changes while the
// token lives, and freed trees forget every entry.
static uint32_t literal_generation = 1;

struct literal_t {
  const jass_token_t *token;
  uint32_t generation;
  uint32_t bits;
};

static literal_t literals[2048];

static literal_t *literal_of(const jass_token_t *token) {
  static literal_t once;  // a declaration's, read where it is made
  literal_t *entry = jass_declaring ? &once : &literals[((uintptr_t)token >> 4) & 2047u];
  if (entry->token == token && entry->generation == literal_generation) return entry;
  entry->token = nullptr;
  return entry;
}

int VM_EvalInteger(jass_state_t *state, jass_token_t *token) {
  literal_t *entry = literal_of(token);
  if (!entry->token) {
    int32_t value = 0;
    jass_read_integer(token->text, &value);
    entry->token = token;
    entry->generation = literal_generation;
    entry->bits = (uint32_t)value;
  }
  return jass_pushinteger(state, (int32_t)entry->bits);
}

int VM_EvalReal(jass_state_t *state, jass_token_t *token) {
  literal_t *entry = literal_of(token);
  if (!entry->token) {
    float value = token->text ? (float)jass_strtod(token->text, nullptr) : 0.0f;
    entry->token = token;
    entry->generation = literal_generation;
    memcpy(&entry->bits, &value, 4);
  }
  float value;
  memcpy(&value, &entry->bits, 4);
  return jass_pushnumber(state, value);
}

// A literal's escapes are undone here, where it is read, and nowhere else:
// no push or operator changes a string's bytes.
// The entry keeps the literal's length as written and whether it holds a
// backslash: one without is pushed as it stands.
static const uint32_t literal_escaped = 0x80000000u;

int VM_EvalString(jass_state_t *state, jass_token_t *token) {
  if (!token->text) return jass_pushstring(state, nullptr);
  literal_t *entry = literal_of(token);
  if (!entry->token) {
    uint32_t length = jass_strlen32(token->text);  // a token's text is far below the top bit
    entry->token = token;
    entry->generation = literal_generation;
    entry->bits = length | (memchr(token->text, '\\', length) ? literal_escaped : 0);
  }
  if (!jass_pushtext(state, token->text, entry->bits & ~literal_escaped)) return 0;
  void *text = state->stack[state->count - 1].data;
  if (text && (entry->bits & literal_escaped)) jass_setstringlength(text, jass_unescape((char *)text));
  return 1;
}

int VM_EvalBoolean(jass_state_t *state, jass_token_t *token) {
  return jass_pushboolean(state, token->text && !strcmp(token->text, "true"));
}

int VM_EvalFourCC(jass_state_t *state, jass_token_t *token) {
  uint32_t value = 0;
  const char *text = token->text ? token->text : "";
  for (int i = 0; i < 4 && text[i]; i++) value = (value << 8) | (unsigned char)text[i];
  return jass_pushinteger(state, (int32_t)value);
}

int VM_EvalIdentifier(jass_state_t *state, jass_token_t *token) {
  if (token->flags & TOKEN_FUNCREF) return jass_pushfunction(state, jass_findfunction(state, token->text));
  int is_global;
  jass_var_t *var = find_variable(state, token->text, &is_global, token);
  if (!var) return jass_pushnull(state);
  return jass_pushvalue(state, &var->value);
}

// The index as one integer; an index with lanes inside a lane reads that
// lane, and where no single value can be had it reads as 0.
static int32_t read_index(jass_state_t *state, jass_token_t *index, int nested) {
  jass_evaltop(state, index);
  jass_value_t *top = &state->stack[state->count - 1];
  if (top->lanes) {
    int lane = jass_current_lane();
    if (lane >= 0 && !top->lanes[lane].lanes) {
      jass_value_t plain = top->lanes[lane];
      int32_t value = plain.data && plain.type && jass_basetype(plain.type) == JT_INTEGER ? *(int32_t *)plain.data : 0;
      jass_droptop(state);
      return value;
    }
    if (nested) jass_perplayerlimit("array index", jass_limit_index);
    jass_droptop(state);
    return 0;
  }
  return jass_popinteger(state);
}

// The first index of an access or an element assignment, evaluated once (a
// call in it runs once). False when it has lanes and no lane is current:
// the value is dropped and the whole access runs once per player.
static bool first_index(jass_state_t *state, jass_token_t *index, int32_t *out) {
  if (jass_current_lane() >= 0) {
    *out = read_index(state, index, 0);
    return true;
  }
  jass_evaltop(state, index);
  if (state->stack[state->count - 1].lanes) {
    jass_droptop(state);
    return false;
  }
  *out = jass_popinteger(state);
  return true;
}

static int per_lane(jass_state_t *state, jass_token_t *token, int (*fn)(jass_state_t *, jass_token_t *)) {
  uint32_t target_slot = state->count;
  if (!jass_pushslot(state)) return 0;
  void *saved = currentplayer;
  int filled = 0;
  for (int slot = 0; slot < JASS_LANES; slot++) {
    if (!jass_enterlane(slot)) continue;
    uint32_t base = state->count;
    fn(state, token);
    if (state->count > base) {
      jass_poplane(state, &state->stack[target_slot], slot);
      filled = 1;
    }
    jass_dropto(state, base);
  }
  currentplayer = saved;
  if (!filled) {
    jass_dropto(state, target_slot);
    return 0;
  }
  jass_finishlanes(state, target_slot, target_slot);
  return 1;
}

int32_t jass_boundedindex(jass_state_t *state, const char *array, int32_t index) {
  if (index < 0 || index >= JASS_ARRAY_SIZE)
    jass_rterrorf(state, "array index %d of %s is outside 0 to %d in %s", (int)index, array ? array : "?",
                  JASS_ARRAY_SIZE - 1, jass_errorfunctionname(state));
  return index;
}

static int array_at(jass_state_t *state, jass_token_t *token, int32_t index) {
  int is_global;
  jass_var_t *var = find_variable(state, token->text, &is_global, token);
  if (!var) return jass_pushnull(state);
  jass_element_t *element = jass_findelement(state, &var->value, jass_boundedindex(state, token->text, index));
  for (jass_token_t *d = token->body; d; d = d->body) {
    int32_t next = jass_boundedindex(state, token->text, read_index(state, d->index, 1));
    element = element ? jass_findelement(state, &element->value, next) : nullptr;
  }
  if (element) return jass_pushvalue(state, &element->value);
  // Scripts loop until the first element never set reads 0: it is no null.
  return jass_pushzero(state, var->value.type);
}

// Inside one player's lane: the index reads that lane.
static int eval_array_plain(jass_state_t *state, jass_token_t *token) {
  return array_at(state, token, read_index(state, token->index, 0));
}

int VM_EvalArrayAccess(jass_state_t *state, jass_token_t *token) {
  int32_t index;
  if (!first_index(state, token->index, &index)) return jass_access_each_lane(state, token);
  return array_at(state, token, index);
}

int jass_access_each_lane(jass_state_t *state, jass_token_t *token) { return per_lane(state, token, eval_array_plain); }

static void swap_integer(jass_value_t *v, int always) {
  if (v->lanes) {
    for (int i = 0; i < JASS_LANES; i++) swap_integer(&v->lanes[i], always);
    return;
  }
  if (!v->data || !v->type || jass_basetype(v->type) != JT_INTEGER) return;
  int32_t *p = (int32_t *)v->data;
  if (always || (uint32_t)*p > 0xffffffu) *p = jass_rawcode_swap(*p);
}

static void swap_arguments(jass_state_t *state, uint32_t function_slot, int n, int32_t mask, int32_t rawmask) {
  // Only the marked arguments, lowest first: most natives with a mark have
  // it on their result alone (bit 31), which is not an argument's.
  for (uint32_t marked = ((uint32_t)mask | (uint32_t)rawmask) & 0x7fffffffu; marked; marked &= marked - 1) {
    int bit = __builtin_ctz(marked);
    uint32_t m = 1u << bit;
    if (bit + 1 > n || function_slot + 1 + (uint32_t)bit >= state->count) continue;
    swap_integer(&state->stack[function_slot + 1 + (uint32_t)bit], ((uint32_t)mask & m) != 0);
  }
}

int32_t jass_rawcode_swap(int32_t value) { return (int32_t)__builtin_bswap32((uint32_t)value); }

// Arguments with lanes inside one player's lane give that lane. The copy
// is of a value already made (and paid for), so it charges no work: the
// work limit cannot cut it short while only this function holds it.
static void arguments_to_lane(jass_state_t *state, uint32_t first, uint32_t count) {
  int lane = jass_current_lane();
  for (uint32_t i = first; i < first + count && i < state->count; i++) {
    jass_value_t *a = &state->stack[i];
    if (!a->lanes) continue;
    jass_value_t copy = {};
    copy.type = a->type;
    jass_copy(nullptr, &copy, &a->lanes[lane]);
    jass_setnull(a);
    *a = copy;
  }
}

static int push_arguments(jass_state_t *state, jass_token_t *args) {
  int n = 0;
  for (jass_token_t *a = args; a; a = a->next, n++) {
    uint32_t before = state->count;
    jass_dotoken(state, a);
    if (state->count == before) jass_pushnull(state);
  }
  return n;
}

static uint32_t call_generation = 1;

void jass_forget_call_sites(void) {
  call_generation++;
  literal_generation++;
  global_generation++;
}

struct call_site {
  const jass_token_t *token;
  const jass_state_t *state;
  uint32_t generation;
  uint8_t comment;
  jass_function_t *function;
  jass_cfunction_t fn;
  void *block;  // the root's block holding fn, for the pushed value
  const jass_rawcode_swap_t *swap;
};

static call_site call_sites[4096];

// Laid at once when a site is first remembered, before its first write.
static void ready_sites(void) {
  sites_ready = true;
  jass_pages_ready(call_sites, sizeof(call_sites));
  jass_pages_ready(local_sites, sizeof(local_sites));
  jass_pages_ready(global_sites, sizeof(global_sites));
}

// The site of a call; a declaration's is filled afresh each time, and read
// before its arguments are evaluated.
static call_site *resolve_call(jass_state_t *state, const jass_token_t *token) {
  static call_site once;
  call_site *site = &once;
  if (!jass_declaring) {
    site = &call_sites[((uintptr_t)token >> 4) & 4095u];
    if (site->token == token && site->state == state && site->generation == call_generation) return site;
    if (!sites_ready) ready_sites();
  }
  const char *name = token->text;
  site->token = token;
  site->state = state;
  site->generation = call_generation;
  site->comment = name && !strcmp(name, "CommentString") && token->args;
  site->function = jass_findfunction(state, name);
  site->fn = site->function ? nullptr : find_cfunction(name);
  site->block = site->fn ? jass_cfunction_block(state, site->fn) : nullptr;
  site->swap = (site->fn && name && (name[0] != '_' || name[1] != '_')) ? jass_findswap(name) : nullptr;
  return site;
}

static inline int plain_integer(const jass_value_t *v) {
  return v->data && !v->info && !v->lanes && !v->elements && !v->locals &&
         (v->type == &jass_types[JT_INTEGER] || (v->type && jass_basetype(v->type) == JT_INTEGER));
}

// Arithmetic and comparison of two plain integers give what the operator
// itself would, without the call: the first operand's block carries the
// result. Anything else (a division by zero among them) takes the call.
static int integer_operator(jass_state_t *state, jass_cfunction_t fn, uint32_t base) {
  jass_value_t *a = &state->stack[base + 1], *b = &state->stack[base + 2];
  if (!plain_integer(a) || !plain_integer(b)) return 0;
  uint32_t x = *(const uint32_t *)a->data, y = *(const uint32_t *)b->data;
  int32_t sx = (int32_t)x, sy = (int32_t)y;
  uint32_t result;
  int boolean = 0;
  if (fn == __add) {
    result = x + y;
  } else if (fn == __sub) {
    result = x - y;
  } else if (fn == __mul) {
    result = x * y;
  } else if (fn == __div) {
    if (sy == 0) return 0;
    result = sy == -1 ? 0u - x : (uint32_t)(sx / sy);
  } else {
    boolean = 1;
    if (fn == __lt)
      result = sx < sy;
    else if (fn == __le)
      result = sx <= sy;
    else if (fn == __gt)
      result = sx > sy;
    else if (fn == __ge)
      result = sx >= sy;
    else if (fn == __eq)
      result = x == y;
    else if (fn == __ne)
      result = x != y;
    else
      return 0;
  }
  void *block = a->data;
  a->data = nullptr;
  jass_setnull(b);
  jass_value_t *slot = &state->stack[base];  // the operator's own value: nothing to release
  memset(slot, 0, sizeof(*slot));
  slot->data = block;
  if (boolean) {
    slot->type = &jass_types[JT_BOOLEAN];
    memset(block, 0, 4);
    *(uint8_t *)block = (uint8_t)result;
  } else {
    slot->type = &jass_types[JT_INTEGER];
    *(uint32_t *)block = result;
  }
  state->count = base + 1;
  return 1;
}

int VM_EvalCall(jass_state_t *state, jass_token_t *token) {
  const char *name = token->text;
  const call_site *site = resolve_call(state, token);
  if (site->comment) {
    fprintf(stdout, "%s\n", token->args->text ? token->args->text : "");
    return 0;
  }
  jass_function_t *function = site->function;
  jass_cfunction_t fn = site->fn;
  const jass_rawcode_swap_t *swap = site->swap;  // the arguments' calls may take the site over
  uint32_t base = state->count;
  if (function) {
    if (function->isnative && !function->native) {
      jass_missingcall(state, "unimplemented native", name);
      return 0;
    }
    if (!jass_pushfunction(state, function)) return 0;
    push_arguments(state, token->args);
    return jass_finish_call(state, function, nullptr, nullptr, base, name);
  }
  if (!fn) {
    jass_missingcall(state, "unknown function", name);
    return 0;
  }
  jass_value_t *callee = jass_pushslot(state);
  if (!callee) return 0;
  callee->type = &jass_types[JT_CFUNCTION];
  callee->data = site->block ? site->block : jass_cfunction_block(state, fn);
  push_arguments(state, token->args);
  return jass_finish_call(state, nullptr, fn, swap, base, name);
}

int jass_finish_call(jass_state_t *state, jass_function_t *function, jass_cfunction_t fn,
                     const jass_rawcode_swap_t *swap, uint32_t base, const char *name) {
  int n = (int)(state->count - base - 1);
  if (function) {
    if (function->isnative && jass_haslanes(state, base + 1, (uint32_t)n)) {
      if (jass_current_lane() >= 0) {
        arguments_to_lane(state, base + 1, (uint32_t)n);
        jass_call(state, n);
      } else {
        jass_callperplayer(state, base, n, name);
      }
    } else {
      jass_call(state, n);
    }
    return (int)(state->count - base);
  }
  if (n == 2 && !swap && integer_operator(state, fn, base)) return 1;
  if (swap) swap_arguments(state, base, n, swap->mask, swap->rawmask);
  if (jass_haslanes(state, base + 1, (uint32_t)n)) {
    if (jass_current_lane() >= 0) {
      arguments_to_lane(state, base + 1, (uint32_t)n);
      jass_call(state, n);
    } else {
      jass_callperplayer(state, base, n, name);
    }
  } else {
    jass_call(state, n);
  }
  if (swap && state->count > base && (((uint32_t)swap->mask | (uint32_t)swap->rawmask) & 0x80000000u))
    swap_integer(&state->stack[state->count - 1], ((uint32_t)swap->mask & 0x80000000u) != 0);
  return (int)(state->count - base);
}

static int VM_EvalLogic(jass_state_t *state, jass_token_t *token) {
  int is_or = token->text && !strcmp(token->text, "__or");
  jass_token_t *left = token->args;
  jass_token_t *right = left ? left->next : nullptr;
  uint32_t base = state->count;
  jass_dotoken(state, left);
  uint32_t mask = state->count > base ? jass_truthmask(state, &state->stack[state->count - 1]) : 0;
  jass_dropto(state, base);
  if (is_or && mask == JASS_LANE_MASK) return jass_pushboolean(state, 1);
  if (!is_or && mask == 0) return jass_pushboolean(state, 0);
  jass_dotoken(state, right);
  uint32_t right_mask = state->count > base ? jass_truthmask(state, &state->stack[state->count - 1]) : 0;
  jass_dropto(state, base);
  uint32_t combined = is_or ? (mask | right_mask) : (mask & right_mask);
  if (combined == 0 || combined == JASS_LANE_MASK) return jass_pushboolean(state, combined != 0);
  uint32_t before = state->count;
  jass_push_mask(state, combined);
  return (int)(state->count - before);
}

void jass_push_mask(jass_state_t *state, uint32_t mask) {
  jass_value_t *slot = jass_pushslot(state);
  if (!slot) return;
  slot->type = &jass_types[JT_BOOLEAN];
  auto *lanes = (jass_value_t *)jass_alloc(sizeof(jass_value_t) * JASS_LANES);
  if (!lanes) return;
  slot->lanes = lanes;
  for (int i = 0; i < JASS_LANES; i++) {
    lanes[i].type = &jass_types[JT_BOOLEAN];
    auto *byte = (uint8_t *)jass_allocdata(state, 1);
    if (byte) *byte = (mask >> i) & 1u;
    lanes[i].data = byte;
  }
  jass_collapse(slot);
}

int jass_dotoken(jass_state_t *state, jass_token_t *token) {
  if (!token) return 0;
  jass_stack_guard(state);
  jass_work(state, 1);
  switch (token->kind) {
    case INTEGER:
      return VM_EvalInteger(state, token);
    case REAL:
      return VM_EvalReal(state, token);
    case STRING:
      return VM_EvalString(state, token);
    case BOOLEAN:
      return VM_EvalBoolean(state, token);
    case IDENTIFIER:
      return VM_EvalIdentifier(state, token);
    case ARRAYACCESS:
      return VM_EvalArrayAccess(state, token);
    case FOURCC:
      return VM_EvalFourCC(state, token);
    case CALL:
      return VM_EvalCall(state, token);
    case LOGIC:
      return VM_EvalLogic(state, token);
    default:
      fprintf(stderr, "Can't evaluate expression token of type %d\n", (int)token->kind);
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Calls

// A number or boolean argument a script function has taken into its local
// leaves its place empty, as prepared and flat code, which keep such
// arguments in registers, leave it: a native called from the body sees the
// same below its frame in every evaluator.
static void leave_taken(jass_value_t *arg) {
  const jass_type_t *t = arg->type;
  if (arg->lanes || arg->elements || arg->info ||
      (t != &jass_types[JT_INTEGER] && t != &jass_types[JT_REAL] && t != &jass_types[JT_BOOLEAN]))
    return;
  jass_setnull(arg);
  arg->type = nullptr;
}

int jass_call_impl(jass_state_t *state, int n) {
  jass_stack_guard(state);
  jass_state_t *root = jass_root(state);
  if (n < 0 || (uint32_t)n + 1 > state->count) {
    jass_rterror(state, "call without a function value");
    return 0;
  }
  uint32_t fslot = state->count - (uint32_t)n - 1;
  jass_value_t *f = &state->stack[fslot];
  jass_value_t *savedbase = state->framebase;
  state->framebase = f;
  int results = 0;
  int base = f->type ? jass_basetype(f->type) : -1;
  if (base == JT_CFUNCTION) {
    jass_cfunction_t fn = jass_cfunctionof(f);
    results = fn ? fn(state, nullptr) : 0;
  } else if (base == JT_CODE && f->data) {
    auto *function = (jass_function_t *)f->data;
    if (function->isnative) {
      if (!function->native) {
        jass_missingcall(state, "unimplemented native", function->name);
      } else {
        if (function->mask || function->rawmask) swap_arguments(state, fslot, n, function->mask, function->rawmask);
        const char *saved = root->currentnative;
        root->currentnative = function->name;
        uint32_t before = state->count;
        results = function->native(state, function->name);
        root->currentnative = saved;
        if (results > 0 && state->count > before &&
            (((uint32_t)function->mask | (uint32_t)function->rawmask) & 0x80000000u)) {
          int32_t clamp = results;
          if ((uint32_t)clamp > state->count - fslot - 1) clamp = (int32_t)(state->count - fslot - 1);
          swap_integer(&state->stack[state->count - (uint32_t)clamp], ((uint32_t)function->mask & 0x80000000u) != 0);
        }
      }
    } else {
      bool declared = jass_declaring;
      jass_declaring = false;  // a function an initialiser calls remembers its sites
      // Flat code where it can take the call, as prepared code's calls do.
      jass_proto *proto = jass_prepared(state, function);
      int flat = jass_flat_enter(state, proto, fslot, (uint32_t)n);
      if (flat >= 0) {
        jass_declaring = declared;
        state->framebase = savedbase;
        return flat;
      }
      // The slot owns each parameter as soon as it is made, so an error
      // while an argument is converted leaves nothing unowned.
      f->locals = nullptr;
      jass_var_t **tail = &f->locals;
      int k = 1;
      for (jass_param_t *p = function->params; p; p = p->next, k++) {
        jass_var_t *var = jass_newvar();
        if (!var) break;
        var->name = p->name;
        var->value.type = p->type;
        *tail = var;
        tail = &var->next;
        // The arguments are released after the call: their blocks move over.
        if (k <= n) {
          jass_value_t *arg = &state->stack[fslot + (uint32_t)k];
          jass_take(state, &var->value, arg);
          leave_taken(arg);
        }
      }
      f->perplayer = jass_current_lane() >= 0;
      f->mustreturn = 0;
      f->exit = 0;
      f->returnmark = -1;
      jass_function_t *saved = root->currentfunction;
      root->currentfunction = function;
      jass_run_body(state, function, proto, f);
      jass_declaring = declared;
      root->currentfunction = saved;
      if (f->returnmark >= 0 && (uint32_t)f->returnmark <= state->count)
        results = (int)(state->count - (uint32_t)f->returnmark);
    }
  } else if (f->data && base != JT_HANDLE && base != -1) {
    jass_rterror(state, "attempt to call a value that is no function");
  }
  state->framebase = savedbase;
  if (state->count <= fslot) return 0;  // the callee took its own slot
  uint32_t available = state->count - fslot - 1;
  if (results < 0) results = 0;
  if ((uint32_t)results > available) results = (int)available;
  uint32_t first = state->count - (uint32_t)results;
  for (uint32_t i = fslot; i < first; i++) jass_setnull(&state->stack[i]);
  if (results) memmove(&state->stack[fslot], &state->stack[first], sizeof(jass_value_t) * (uint32_t)results);
  state->count = fslot + (uint32_t)results;
  return results;
}

struct call_args {
  int n;
  int results;
};

static void call_body(jass_state_t *state, void *arg) {
  auto *a = (call_args *)arg;
  a->results = jass_call_impl(state, a->n);
}

int jass_call(jass_state_t *state, int n) {
  jass_state_t *root = jass_root(state);
  if (!root) return 0;
  if (root->running || root->protected_) return jass_call_impl(state, n);
  if (n < 0 || (uint32_t)n + 1 > state->count) {
    jass_record_error(state, "call without a function value");
    return 0;
  }
  call_args a = {n, 0};
  uint32_t keep = state->count - (uint32_t)n - 1;
  if (!jass_protected_run(state, call_body, &a, keep)) return 0;
  return a.results;
}

int jass_callbyname(jass_state_t *state, const char *name, int as_thread) {
  if (!state) return 0;
  jass_function_t *function = jass_findfunction(state, name);
  if (!function) {
    jass_missingcall(state, "unknown function", name);
    return 0;
  }
  if (as_thread) return jass_startcoroutinebyname(state, name) != nullptr;
  if (!jass_pushfunction(state, function)) return 0;
  return jass_call(state, 0);
}

// ---------------------------------------------------------------------------
// Statements

void jass_run_statement(jass_state_t *state, jass_token_t *t) {
  switch (t->kind) {
    case TYPEDEF:
      eval_TYPEDEF(state, t);
      break;
    case FUNCTION:
      eval_FUNCTION(state, t);
      break;
    case VARDECL:
      jass_makevar(state, t, &state->framebase->locals);
      break;
    case GLOBAL:
      eval_GLOBAL(state, t);
      break;
    case CALL:
      eval_CALL(state, t);
      break;
    case IF:
      eval_IF(state, t);
      break;
    case SET:
      eval_SET(state, t);
      break;
    case LOOP:
      eval_LOOP(state, t);
      break;
    default:
      fprintf(stderr, "Can't evaluate token of type %d\n", (int)t->kind);
      break;
  }
}

int jass_condition_true(jass_state_t *state, jass_token_t *condition) {
  uint32_t base = state->count;
  jass_dotoken(state, condition);
  int truth = state->count > base ? jass_toboolean(state, -1) : 0;
  jass_dropto(state, base);
  return truth;
}

void eval_TOKENS(jass_state_t *state, jass_token_t *list) {
  if (!state) return;
  jass_stack_guard(state);
  jass_state_t *root = jass_root(state);
  jass_value_t *frame = state->framebase;
  for (jass_token_t *t = list; t; t = t->next) {
    if (frame->mustreturn || frame->exit || jass_thread_yielded(state)) break;
    jass_work(state, 1);
    if (t->kind == RETURN) {
      jass_setreturn(state);
      jass_doreturn(state, t->body, root->currentfunction);
      continue;
    }
    if (t->kind == EXITWHEN) {
      if (jass_condition_true(state, t->condition)) {
        frame->exit = 1;
        break;
      }
      continue;
    }
    jass_run_statement(state, t);
    if (jass_thread_yielded(state)) {
      jass_misplaced_wait(state, t);
      break;
    }
  }
}

void eval_CALL(jass_state_t *state, jass_token_t *token) {
  uint32_t base = state->count;
  jass_dotoken(state, token);
  jass_dropto(state, base);
}

void eval_IF(jass_state_t *state, jass_token_t *token) {
  for (jass_token_t *branch = token; branch; branch = branch->else_) {
    if (!branch->condition) {
      eval_TOKENS(state, branch->body);
      return;
    }
    uint32_t base = state->count;
    jass_dotoken(state, branch->condition);
    uint32_t mask = state->count > base ? jass_truthmask(state, &state->stack[state->count - 1]) : 0;
    jass_dropto(state, base);
    if (mask == JASS_LANE_MASK) {
      eval_TOKENS(state, branch->body);
      return;
    }
    if (mask == 0) continue;
    jass_runperplayerif(state, branch, mask);
    return;
  }
}

void eval_LOOP(jass_state_t *state, jass_token_t *token) {
  jass_state_t *root = jass_root(state);
  jass_value_t *frame = state->framebase;
  for (uint32_t pass = 0; pass < JASS_LOOP_LIMIT; pass++) {
    jass_work(state, 1);
    for (jass_token_t *t = token->body; t; t = t->next) {
      if (frame->mustreturn || jass_thread_yielded(state)) return;
      jass_work(state, 1);
      if (frame->exit) {
        frame->exit = 0;
        return;
      }
      if (t->kind == RETURN) {
        jass_setreturn(state);
        jass_doreturn(state, t->body, root->currentfunction);
        return;
      }
      if (t->kind == EXITWHEN) {
        if (jass_condition_true(state, t->condition)) return;
        continue;
      }
      jass_run_statement(state, t);
      if (jass_thread_yielded(state)) {
        jass_misplaced_wait(state, t);
        return;
      }
      if (frame->exit) {
        frame->exit = 0;
        return;
      }
    }
  }
  jass_rterrorf(state, "loop iteration limit reached in %s; thread ended like retail's op limit",
                jass_errorfunctionname(state));
}

void jass_report_global(const char *name, float old_value, const jass_value_t *value) {
  if (!jass_host.GlobalChanged || !value->type) return;
  int base = jass_basetype(value->type);
  if (base == JT_INTEGER || base == JT_REAL) jass_host.GlobalChanged(name, old_value, jass_numbervalue(value));
}

static void set_plain(jass_state_t *state, jass_token_t *token) { eval_SET(state, token); }

void eval_SET(jass_state_t *state, jass_token_t *token) {
  int is_global;
  jass_var_t *var = find_variable(state, token->text2, &is_global, token);
  if (!var) {
    fprintf(stderr, "Can't find variable %s\n", token->text2 ? token->text2 : "(null)");
    return;
  }
  int shared = is_global || !state->framebase->perplayer;
  uint32_t base = state->count;
  if (!token->index) {
    if (token->text) {
      // A compound assignment: the operator over the old and the new value.
      jass_cfunction_t fn = find_cfunction(token->text);
      if (!fn) {
        jass_missingcall(state, "unknown function", token->text);
        return;
      }
      jass_pushcfunction(state, fn);
      jass_pushvalue(state, &var->value);
      jass_evaltop(state, token->value);
      jass_call(state, 2);
    } else {
      jass_dotoken(state, token->value);
    }
    if (state->count == base) return;
    bool reported = is_global && jass_reports_globals();
    float old_value = reported ? jass_numbervalue(&var->value) : 0.0f;
    jass_assign_temporary(state, &var->value, &state->stack[state->count - 1], shared);
    jass_dropto(state, base);
    if (reported) jass_report_global(var->name, old_value, &var->value);
    return;
  }
  int32_t index;
  if (!first_index(state, token->index, &index)) {
    per_lane(state, token, [](jass_state_t *s, jass_token_t *t) {
      set_plain(s, t);
      return 0;
    });
    return;
  }
  jass_boundedindex(state, token->text2, index);
  int32_t nested[8];
  int depth = 0;
  for (jass_token_t *d = token->body; d; d = d->body) {
    int32_t next = jass_boundedindex(state, token->text2, read_index(state, d->index, 1));
    if (depth < 8) nested[depth++] = next;
  }
  // The value first, then the element: the value's code may replace the
  // whole variable, which would free an element found before.
  jass_evaltop(state, token->value);
  jass_element_t *element = jass_makeelement(state, &var->value, index);
  for (int i = 0; i < depth && element; i++) {
    jass_element_t *inner = jass_makeelement(state, &element->value, nested[i]);
    if (inner) inner->value.type = var->value.type;
    element = inner;
  }
  if (element) jass_assign_temporary(state, &element->value, &state->stack[state->count - 1], shared);
  if (element && element->value.lanes) jass_element_lanes = 1;
  jass_dropto(state, base);
}

// ---------------------------------------------------------------------------
// Declarations

// The types named while a program's declarations run, by the name's
// pointer: a load keeps each text once, so a type name is one pointer
// wherever the program writes it, and its texts outlive the run. A slot
// answers for the list of types it was filled from.
struct named_types {
  static const uint32_t SLOTS = 64;
  const char *name[SLOTS];
  jass_type_t *type[SLOTS];
  const jass_type_t *head[SLOTS];
};

static jass_type_t *declared_type(jass_state_t *state, const char *name, named_types *named) {
  if (!named || !name) return find_type(state, name);
  uint32_t i = (uint32_t)((uintptr_t)name >> 3) & (named_types::SLOTS - 1);  // texts lie 8 bytes apart at least
  if (named->name[i] == name && named->head[i] == state->types) return named->type[i];
  jass_type_t *type = find_type(state, name);
  named->name[i] = name;
  named->head[i] = state->types;
  named->type[i] = type;
  return type;
}

// The initialiser runs before the record exists, so it cannot read the
// variable it declares. A new record is linked at the head of `list` (a
// global into its bucket too) before the value moves in: an error while the
// value is converted leaves it owned.
static jass_var_t *make_var(jass_state_t *state, jass_token_t *token, jass_var_t **list, named_types *named) {
  uint32_t base = state->count;
  int has_value = 0;
  if (token->value) {
    jass_dotoken(state, token->value);
    has_value = state->count > base;
  }
  jass_var_t *var = nullptr;
  if (token->kind == VARDECL && state->framebase) {
    // Declaring a local again (in a loop, say) re-initialises it rather than
    // growing the call's list each pass.
    for (jass_var_t *v = state->framebase->locals; v; v = v->next) {
      if (v->name && token->text2 && !strcmp(v->name, token->text2)) {
        jass_setnull(&v->value);
        var = v;
        break;
      }
    }
  }
  if (!var) {
    var = token->kind == GLOBAL ? (jass_var_t *)jass_decl_record(sizeof(jass_var_t)) : jass_newvar();
    if (!var) {
      jass_dropto(state, base);
      return nullptr;
    }
    var->name = token->text2;
    var->next = *list;
    *list = var;
    if (token->kind == GLOBAL) {
      jass_forget_call_sites();  // a new global may hide one a token remembers
      jass_declared(state);
      uint32_t h = jass_name_hash(var->name ? var->name : "");
      var->hashnext = state->globalbuckets[h];
      state->globalbuckets[h] = var;
    }
  }
  var->value.type = declared_type(state, token->text, named);
  var->value.constant = (token->flags & TOKEN_CONSTANT) ? 1 : 0;
  var->value.array = (token->flags & TOKEN_ARRAY) ? 1 : 0;
  if (has_value) jass_take(state, &var->value, &state->stack[state->count - 1]);
  jass_dropto(state, base);
  return var;
}

jass_var_t *jass_makevar(jass_state_t *state, jass_token_t *token, jass_var_t **list) {
  return make_var(state, token, list, nullptr);
}

void eval_GLOBAL(jass_state_t *state, jass_token_t *token) { make_var(state, token, &state->globals, nullptr); }

static void declare_function(jass_state_t *state, jass_token_t *token, named_types *named) {
  jass_forget_call_sites();
  jass_declared(state);
  // The parameters live right after the function's record: they go with it.
  uint64_t count = 0;
  for (jass_token_t *p = token->args; p; p = p->next) count++;
  uint64_t size = sizeof(jass_function_t) + count * sizeof(jass_param_t);
  auto *function = size < UINT32_MAX ? (jass_function_t *)jass_decl_record((uint32_t)size) : nullptr;
  if (!function) return;
  function->name = token->text;
  function->body = token->body;
  function->isnative = (token->flags & TOKEN_NATIVE) ? 1 : 0;
  function->returntype = declared_type(state, token->text2, named);
  jass_param_t **tail = &function->params;
  auto *params = (jass_param_t *)(function + 1);
  uint64_t made = 0;
  for (jass_token_t *p = token->args; p && made < count; p = p->next) {
    jass_param_t *param = &params[made++];
    param->type = declared_type(state, p->text, named);
    param->name = p->text2;
    *tail = param;
    tail = &param->next;
  }
  if (function->isnative && function->name) {
    if (const jass_native_t *n = jass_findnative(function->name))
      function->native = n->func;
    else
      function->native = jass_native_fallback();
    if (function->native) {
      if (const jass_rawcode_swap_t *swap = jass_findswap(function->name)) {
        function->mask = swap->mask;
        function->rawmask = swap->rawmask;
      }
    }
  }
  function->next = state->functions;
  state->functions = function;
  uint32_t h = jass_name_hash(function->name ? function->name : "");
  function->hashnext = state->functionbuckets[h];
  state->functionbuckets[h] = function;
}

void eval_FUNCTION(jass_state_t *state, jass_token_t *token) { declare_function(state, token, nullptr); }

void eval_TYPEDEF(jass_state_t *state, jass_token_t *token) {
  auto *type = (jass_type_t *)jass_alloc(sizeof(jass_type_t));
  if (!type) return;
  jass_declared(state);
  type->name = token->text;
  type->parent = find_type(state, token->text2);
  type->next = state->types;
  state->types = type;
  jass_type_added(type);
}

void jass_runprogram(jass_state_t *state, void *tokens) {
  named_types named = {};
  for (auto *t = (jass_token_t *)tokens; t; t = t->next) {
    switch (t->kind) {
      case TYPEDEF:
        eval_TYPEDEF(state, t);
        break;
      case GLOBAL:
        make_var(state, t, &state->globals, &named);
        break;
      case FUNCTION:
        declare_function(state, t, &named);
        break;
      default:
        fprintf(stderr, "Can't evaluate token of type %d\n", (int)t->kind);
        break;
    }
  }
}
