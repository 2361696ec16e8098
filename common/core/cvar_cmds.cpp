// The console commands over variables: set, seta, cvarlist, exec,
// writeconfig, cvar_alias, and a variable's name typed as a command.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/core/cvar_internal.h"

static bool alias_window_open;

bool Cvar_AliasWindowOpen() { return alias_window_open; }
void Cvar_SetAliasWindow(bool open) { alias_window_open = open; }
void Cvar_EndConfig() { alias_window_open = false; }

bool Cvar_Command() {
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *var = Cvar_Find(Cmd_Argv(0));
  if (!var) return false;
  if (Cmd_Argc() == 1) {
    if (var->description)
      Cmd_Printf("\"%s\" is \"%s\"  \xE2\x80\x94 %s\n", var->name, var->string, var->description);
    else
      Cmd_Printf("\"%s\" is \"%s\"\n", var->name, var->string);
    return true;
  }
  Cvar_Set(var->name, Cmd_ArgsFrom(1));
  return true;
}

static void Cvar_Set_f() {
  if (Cmd_Argc() < 2) {
    Cmd_Eprintf("usage: set <name> <value>\n");
    return;
  }
  if (Cmd_Argc() == 2) {
    RecursiveLockGuard guard(cvar_lock);
    if (cvar_t *var = Cvar_Find(Cmd_Argv(1)))
      Cmd_Printf("\"%s\" is \"%s\"\n", Cmd_Argv(1), var->string);
    else
      Cmd_Printf("\"%s\" is undefined\n", Cmd_Argv(1));
    return;
  }
  Cvar_Set(Cmd_Argv(1), Cmd_ArgsFrom(2));
}

static void Cvar_Seta_f() {
  if (Cmd_Argc() < 3) {
    Cvar_Set_f();
    return;
  }
  RecursiveLockGuard guard(cvar_lock);
  if (!Cvar_ArchivedValueFits(Cmd_Argv(1), Cmd_ArgsFrom(2))) return;
  if (cvar_t *var = Cvar_Set(Cmd_Argv(1), Cmd_ArgsFrom(2))) var->flags |= CVAR_ARCHIVE;
}

static void Cvar_List_f() {
  RecursiveLockGuard guard(cvar_lock);
  unsigned count = 0;
  for (cvar_t *var = cvar_vars; var; var = var->next, count++) {
    char mark = (var->flags & CVAR_ARCHIVE) ? '*' : ' ';
    if (var->description)
      Cmd_Printf("%c %-28s \"%s\"  \xE2\x80\x94 %s\n", mark, var->name, var->string, var->description);
    else
      Cmd_Printf("%c %s \"%s\"\n", mark, var->name, var->string);
  }
  Cmd_Printf("%u cvars\n", count);
}

static void Cvar_Exec_f() {
  if (Cmd_Argc() != 2) {
    Cmd_Eprintf("usage: exec <filename>\n");
    return;
  }
  // A file that is there but was not run has had its own line.
  if (Cvar_RunConfig(Cmd_Argv(1)) == CONFIG_MISSING)
    Cmd_Eprintf("exec: %s is no game file and no disk file\n", Cmd_Argv(1));
}

static void Cvar_WriteConfig_f() {
  Cvar_WriteConfig(Cmd_Argc() > 1 ? Cmd_Argv(1) : "");
}

static void Cvar_Alias_f() {
  const char *old_name = Cmd_Argv(1);
  const char *canonical_name = Cmd_Argv(2);
  if (Cmd_Argc() != 3 || !Cvar_ValidName(old_name) || !Cvar_ValidName(canonical_name) ||
      strcmp(old_name, canonical_name) == 0) {
    Cmd_Eprintf("usage: cvar_alias <old-name> <canonical-name>\n");
    return;
  }
  RecursiveLockGuard guard(cvar_lock);
  cvar_t *canonical = Cvar_Find(canonical_name);
  if (!canonical) {
    Cmd_Eprintf("cvar_alias: define canonical cvar %s first\n", canonical_name);
    return;
  }
  if (cvar_alias_t *existing = Cvar_FindAlias(old_name)) {
    if (existing->target != canonical)
      Cmd_Eprintf("cvar_alias: %s already names %s\n", old_name, existing->target->name);
    return;
  }
  if (!alias_window_open) {
    Cmd_Eprintf("cvar_alias: declare %s in startup config before modules cache cvars\n", old_name);
    return;
  }
  cvar_t *old_var = Cvar_Find(old_name);
  if (old_var == canonical) {
    Cmd_Eprintf("cvar_alias: %s would replace its own canonical name\n", old_name);
    return;
  }
  auto *alias = static_cast<cvar_alias_t *>(calloc(1, sizeof(cvar_alias_t)));
  char *alias_name = strdup(old_name);
  if (!alias || !alias_name) {
    free(alias);
    free(alias_name);
    return;
  }
  if (old_var) {
    Cvar_Set(canonical->name, old_var->string);
    canonical->flags |= old_var->flags;
    for (cvar_alias_t *a = cvar_aliases; a; a = a->next)
      if (a->target == old_var) a->target = canonical;
    for (cvar_t **link = &cvar_vars; *link; link = &(*link)->next) {
      if (*link == old_var) {
        *link = old_var->next;
        break;
      }
    }
    free(old_var->name);
    free(old_var->string);
    free(old_var);
  }
  alias->name = alias_name;
  alias->target = canonical;
  alias->next = cvar_aliases;
  cvar_aliases = alias;
}

int Cvar_CompleteVariable(const char *text, char *buffer, size_t size, bool list) {
  if (buffer && size) buffer[0] = 0;
  cmd_completion_t completion{};
  completion.text = text ? text : "";
  completion.text_length = strlen(completion.text);
  completion.list = list;
  RecursiveLockGuard guard(cvar_lock);
  for (cvar_t *var = cvar_vars; var; var = var->next) {
    char listed[1200];
    if (var->description)
      snprintf(listed, sizeof(listed), "  %-28s \xE2\x80\x94 %s\n", var->name, var->description);
    else
      snprintf(listed, sizeof(listed), "  %s\n", var->name);
    Cmd_CompletionAdd(&completion, var->name, listed);
  }
  if (completion.count > 0 && buffer && size) snprintf(buffer, size, "%s", completion.prefix);
  return completion.count;
}

void Cvar_RegisterCommands() {
  Cmd_AddCommand("cvar_alias", Cvar_Alias_f);
  Cmd_AddCommand("set", Cvar_Set_f);
  Cmd_AddCommand("seta", Cvar_Seta_f);
  Cmd_AddCommand("cvarlist", Cvar_List_f);
  Cmd_AddCommand("exec", Cvar_Exec_f);
  Cmd_AddCommand("writeconfig", Cvar_WriteConfig_f);
}
