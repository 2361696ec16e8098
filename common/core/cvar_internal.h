// What the cvar files share among themselves.
#pragma once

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
