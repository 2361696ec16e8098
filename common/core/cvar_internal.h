// What the cvar files share among themselves.
#pragma once

#include <cstddef>

#include "common/core/cvar.h"
#include "common/core/recursive_lock.h"

struct cvar_alias_t {
  cvar_alias_t *next;
  char *name;
  cvar_t *target;
};

extern cvar_alias_t *cvar_aliases;
extern recursive_lock_t cvar_lock;

cvar_t *Cvar_FindVariableOnly(const char *name);
cvar_alias_t *Cvar_FindAlias(const char *name);

// The length of the "seta" line the configuration writer gives a value; a
// value whose line is longer than the command buffer runs does not read
// back, so it is refused when an archived variable is set.
size_t Cvar_ConfigLineLength(const char *name, const char *value);
// Says so and is false when an archived variable may not take this value.
bool Cvar_ArchivedValueFits(const char *name, const char *value);

// Runs a configuration file as Cvar_LoadConfig does, telling a file that is
// not there from one that is there but was not run (which was said).
enum cvar_config_result_t { CONFIG_QUEUED, CONFIG_MISSING, CONFIG_REFUSED };
cvar_config_result_t Cvar_RunConfig(const char *path);
