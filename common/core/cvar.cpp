// The cvar store: records, aliases, the lock and retired strings.
#include "common/core/cvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar_internal.h"
#include "common/core/recursive_lock.h"

cvar_t *cvar_vars;
cvar_alias_t *cvar_aliases;
recursive_lock_t cvar_lock;

static bool cvar_concurrent;
static char **retired;
static uint32_t retired_count;
static uint32_t retired_capacity;

static char *copy_string(const char *text) {
  size_t length = strlen(text);
  auto *copy = static_cast<char *>(malloc(length + 1));
  if (copy) memcpy(copy, text, length + 1);
  return copy;
}

bool Cvar_ValidName(const char *name) {
  if (!name || !*name) return false;
  for (const char *p = name; *p; p++)
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f' || *p == ';' || *p == '"')
      return false;
  return true;
}

cvar_t *Cvar_FindVariableOnly(const char *name) {
  for (cvar_t *var = cvar_vars; var; var = var->next)
    if (strcmp(var->name, name) == 0) return var;
  return nullptr;
}

cvar_alias_t *Cvar_FindAlias(const char *name) {
  for (cvar_alias_t *alias = cvar_aliases; alias; alias = alias->next)
    if (strcmp(alias->name, name) == 0) return alias;
  return nullptr;
}

cvar_t *Cvar_Find(const char *name) {
  if (!name) return nullptr;
  RecursiveLockGuard guard(cvar_lock);
  if (cvar_alias_t *alias = Cvar_FindAlias(name)) return alias->target;
  return Cvar_FindVariableOnly(name);
}

static void update_readings(cvar_t *var) {
  var->value = Com_ParseFloat(var->string);
  var->integer = Com_FloatToInt(var->value);
}

static bool refused_name(const char *name) { return name && strcmp(name, "r_module") == 0; }

cvar_t *Cvar_Get(const char *name, const char *default_value, uint32_t flags) {
  if (refused_name(name)) return nullptr;
  RecursiveLockGuard guard(cvar_lock);
  if (cvar_t *var = Cvar_Find(name)) {
    var->flags |= flags;
    return var;
  }
  if (!Cvar_ValidName(name)) {
    fprintf(stderr, "Cvar_Get: invalid cvar name \"%s\"\n", name ? name : "");
    return nullptr;
  }
  auto *var = static_cast<cvar_t *>(calloc(1, sizeof(cvar_t)));
  if (!var) return nullptr;
  var->name = copy_string(name);
  var->string = copy_string(default_value ? default_value : "");
  if (!var->name || !var->string) {
    free(var->name);
    free(var->string);
    free(var);
    return nullptr;
  }
  var->flags = flags;
  var->modified = 1;
  update_readings(var);
  var->next = cvar_vars;
  cvar_vars = var;
  return var;
}

cvar_t *Cvar_GetD(const char *name, const char *default_value, uint32_t flags, const char *description) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Get(name, default_value, flags);
  if (var) var->description = description;
  return var;
}

static void retire(char *old) {
  if (!cvar_concurrent) {
    free(old);
    return;
  }
  if (retired_count == retired_capacity) {
    uint32_t capacity = retired_capacity ? retired_capacity * 2 : 16;
    auto *grown = static_cast<char **>(realloc(retired, capacity * sizeof(char *)));
    if (!grown) {
      fprintf(stderr, "Cvar_Set: out of memory keeping a replaced value; it stays allocated\n");
      return;
    }
    retired = grown;
    retired_capacity = capacity;
  }
  retired[retired_count++] = old;
}

cvar_t *Cvar_Set(const char *name, const char *value) {
  if (refused_name(name)) return nullptr;
  if (!value) value = "";
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Get(name, value, 0);
  if (!var) return nullptr;
  if (strcmp(var->string, value) == 0) return var;
  if ((var->flags & CVAR_ARCHIVE) && !Cvar_ArchivedValueFits(var->name, value)) return var;
  char *copy = copy_string(value);
  if (!copy) return var;
  retire(var->string);
  var->string = copy;
  var->modified = 1;
  update_readings(var);
  return var;
}

cvar_t *Cvar_SetValue(const char *name, float number) {
  char text[64];
  Com_FormatC(text, sizeof(text), "%g", number);
  return Cvar_Set(name, text);
}

const char *Cvar_String(const char *name, const char *default_value) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Find(name);
  return var ? var->string : default_value;
}

int32_t Cvar_Integer(const char *name, int32_t default_value) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Find(name);
  return var ? var->integer : default_value;
}

float Cvar_Value(const char *name, float default_value) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Find(name);
  return var ? var->value : default_value;
}

uint32_t Cvar_Flags(const char *name) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Find(name);
  return var ? var->flags : 0;
}

void Cvar_SetConcurrent(bool on) {
  RecursiveLockGuard guard(cvar_lock);
  cvar_concurrent = on;
}

void Cvar_ReleaseRetired() {
  RecursiveLockGuard guard(cvar_lock);
  for (uint32_t i = 0; i < retired_count; i++) free(retired[i]);
  retired_count = 0;
}

uint32_t Cvar_RetiredCount() {
  RecursiveLockGuard guard(cvar_lock);
  return retired_count;
}

void Cvar_ForEachVariable(void (*callback)(const char *, void *), void *user) {
  RecursiveLockGuard guard(cvar_lock);
  for (cvar_t *var = cvar_vars; var; var = var->next) callback(var->name, user);
}

void Cvar_Shutdown() {
  RecursiveLockGuard guard(cvar_lock);
  Cvar_ReleaseRetired();
  free(retired);
  retired = nullptr;
  retired_capacity = 0;
  while (cvar_aliases) {
    cvar_alias_t *next = cvar_aliases->next;
    free(cvar_aliases->name);
    free(cvar_aliases);
    cvar_aliases = next;
  }
  while (cvar_vars) {
    cvar_t *next = cvar_vars->next;
    free(cvar_vars->name);
    free(cvar_vars->string);
    free(cvar_vars);
    cvar_vars = next;
  }
  cvar_concurrent = false;
}
