// Console variables: named strings with float and integer readings, read and
// set from any thread under one recursive lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t CVAR_ARCHIVE = 1;
constexpr uint32_t CVAR_UI = 2;

extern "C" {
// The menu module reads these records, so the layout is fixed.
struct cvar_t {
  cvar_t *next;
  char *name;
  char *string;
  float value;
  int32_t integer;
  uint32_t flags;
  uint8_t modified;
  const char *description;
};
static_assert(offsetof(cvar_t, next) == 0);
static_assert(offsetof(cvar_t, name) == 8);
static_assert(offsetof(cvar_t, string) == 16);
static_assert(offsetof(cvar_t, value) == 24);
static_assert(offsetof(cvar_t, integer) == 28);
static_assert(offsetof(cvar_t, flags) == 32);
static_assert(offsetof(cvar_t, modified) == 36);
static_assert(offsetof(cvar_t, description) == 40);
static_assert(sizeof(cvar_t) == 48);
}

extern cvar_t *cvar_vars;

void Cvar_Init();
void Cvar_Shutdown();
bool Cvar_ValidName(const char *name);
cvar_t *Cvar_Find(const char *name);
cvar_t *Cvar_Get(const char *name, const char *default_value, uint32_t flags);
cvar_t *Cvar_GetD(const char *name, const char *default_value, uint32_t flags, const char *description);
cvar_t *Cvar_Set(const char *name, const char *value);
cvar_t *Cvar_SetValue(const char *name, float number);
const char *Cvar_String(const char *name, const char *default_value);
int32_t Cvar_Integer(const char *name, int32_t default_value);
float Cvar_Value(const char *name, float default_value);
uint32_t Cvar_Flags(const char *name);
void Cvar_SetConcurrent(bool on);
void Cvar_ReleaseRetired();
uint32_t Cvar_RetiredCount();
void Cvar_ForEachVariable(void (*callback)(const char *name, void *user), void *user);
int Cvar_CompleteVariable(const char *text, char *buffer, size_t size, bool list);
bool Cvar_Command();
bool Cvar_LoadConfig(const char *path);
bool Cvar_WriteConfig(const char *path);
// What the configuration file holds before its "seta" lines (the key
// bindings): the layer that owns it hands its writer in at start-up.
void Cvar_SetConfigPrologue(void (*writer)(FILE *file));
// Writes a value in double quotes with a backslash before each double quote
// and backslash, so the command buffer and the tokenizer read it back whole.
void Cvar_WriteQuoted(FILE *file, const char *value);
void Cvar_ApplyConfigCommandLine(int argc, char **argv);
void Cvar_ApplyCommandLine(int argc, char **argv);
bool Cvar_ApplyBooleanCommandLineFlag(const char *name);
void Cvar_EndConfig();
void Cvar_RegisterCommands();
void Cvar_RegisterEngineVariables();
bool Cvar_AliasWindowOpen();
void Cvar_SetAliasWindow(bool open);
