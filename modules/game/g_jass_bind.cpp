// The script runtime is loaded by name (libjass.so beside this module), not
// linked: the game is the runtime's host, the engine never is. Each runtime
// function this module calls is resolved once, and a local function of the
// same name forwards to it, so the natives are written against jass.h as
// any host's are. The forwarders are hidden: nothing outside this module
// sees them.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"

#define G_JASS_FUNCTIONS(X)                                                                                        \
  X(void, jass_sethost, (const jass_host_t *host), (host))                                                          \
  X(jass_state_t *, jass_newstate, (void), ())                                                                      \
  X(void, jass_close, (jass_state_t * state), (state))                                                             \
  X(int, jass_dobuffer, (jass_state_t * state, char *text), (state, text))                                         \
  X(int, jass_dobuffer_ex, (jass_state_t * state, char *text, uint32_t mode), (state, text, mode))                 \
  X(jass_state_t *, jass_getroot, (jass_state_t * state), (state))                                                 \
  X(int, jass_pushlocalplayer, (jass_state_t * state), (state))                                                    \
  X(int, jass_resume, (jass_state_t * state, jass_coroutine_t *thread), (state, thread))                          \
  X(int, jass_evaluatetrigger, (jass_state_t * state, jass_trigger_t *trigger, void *unit), (state, trigger, unit)) \
  X(int, jass_hasfunction, (jass_state_t * state, const char *name), (state, name))                                \
  X(jass_coroutine_t *, jass_startcoroutinebyname, (jass_state_t * state, const char *name), (state, name))        \
  X(jass_coroutine_t *, jass_startcoroutine, (jass_state_t * state, const jass_context_t *context), (state, context)) \
  X(void, jass_runevents, (jass_state_t * state), (state))                                                         \
  X(int, jass_top, (jass_state_t * state), (state))                                                                \
  X(int, jass_popboolean, (jass_state_t * state), (state))                                                         \
  X(int, jass_rterror_pending, (jass_state_t * state), (state))                                                    \
  X(const char *, jass_rterror_message, (jass_state_t * state), (state))                                           \
  X(void, jass_rterror_clear, (jass_state_t * state), (state))                                                     \
  X(void, jass_cleansource, (char *text), (text))                                                                  \
  X(const char *, parse_token, (jass_parser_t * cursor), (cursor))                                                 \
  X(const char *, peek_token, (jass_parser_t * cursor), (cursor))                                                  \
  X(int32_t, jass_checkinteger, (jass_state_t * state, int index), (state, index))                                 \
  X(float, jass_checknumber, (jass_state_t * state, int index), (state, index))                                    \
  X(int, jass_checkboolean, (jass_state_t * state, int index), (state, index))                                     \
  X(const char *, jass_checkstring, (jass_state_t * state, int index), (state, index))                             \
  X(jass_function_t *, jass_checkcode, (jass_state_t * state, int index), (state, index))                          \
  X(void *, jass_checkhandle, (jass_state_t * state, int index, const char *type), (state, index, type))           \
  X(void, jass_invalidateownedhandle, (jass_state_t * state, int index, const char *type), (state, index, type)) \
  X(int, jass_pushnull, (jass_state_t * state), (state))                                                           \
  X(int, jass_pushinteger, (jass_state_t * state, int32_t value), (state, value))                                  \
  X(int, jass_pushnumber, (jass_state_t * state, float value), (state, value))                                     \
  X(int, jass_pushboolean, (jass_state_t * state, int value), (state, value))                                      \
  X(int, jass_pushstring, (jass_state_t * state, const char *text), (state, text))                                 \
  X(int, jass_pushstringlen, (jass_state_t * state, const char *text, uint32_t length), (state, text, length))     \
  X(int, jass_pushnullhandle, (jass_state_t * state, const char *type), (state, type))                             \
  X(int, jass_pushlighthandle, (jass_state_t * state, void *object, const char *type), (state, object, type))      \
  X(jass_context_t *, jass_getcontext, (jass_state_t * state), (state))                                            \
  X(jass_function_t *, jass_functionbyname, (jass_state_t * state, const char *name), (state, name))               \
  X(const char *, jass_functionname, (const jass_function_t *function), (function))                               \
  X(int, jass_writesnapshot, (jass_state_t * state, jass_snapshot_io_t *io), (state, io))                         \
  X(int, jass_readsnapshot, (jass_state_t * state, jass_snapshot_io_t *io), (state, io))                                            \
  X(void, jass_sleep, (jass_state_t * state, uint32_t ms), (state, ms))                                            \
  X(void, jass_executetrigger, (jass_state_t * state, jass_trigger_t *trigger, void *unit), (state, trigger, unit)) \
  X(int, jass_calltriggerevent, (jass_state_t * state, jass_trigger_t *trigger, const jass_event_t *event),         \
    (state, trigger, event))                                                                                       \
  X(int, jass_calltriggerwithtimer, (jass_state_t * state, jass_trigger_t *trigger, void *timer), (state, trigger, timer))

namespace {
struct runtime_t {
#define G_JASS_POINTER(ret, name, params, args) ret(*name) params;
  G_JASS_FUNCTIONS(G_JASS_POINTER)
#undef G_JASS_POINTER
};
runtime_t runtime;
void *library;

// libjass.so from the folder this module was loaded from, else by name.
void *open_library() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&G_JassOpen), &info) && info.dli_fname) {
    const char *slash = strrchr(info.dli_fname, '/');
    if (slash) {
      char path[4096];
      snprintf(path, sizeof(path), "%.*s/libjass.so", static_cast<int>(slash - info.dli_fname), info.dli_fname);
      if (void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return handle;
    }
  }
  return dlopen("libjass.so", RTLD_NOW | RTLD_LOCAL);
}
}  // namespace

extern "C" {
#define G_JASS_FORWARD(ret, name, params, args) \
  __attribute__((visibility("hidden"))) ret name params { return runtime.name args; }
G_JASS_FUNCTIONS(G_JASS_FORWARD)
#undef G_JASS_FORWARD
}

bool G_JassOpen() {
  if (library) return true;
  void *handle = open_library();
  if (!handle) {
    fprintf(stderr, "G_JassOpen: cannot load the script runtime: %s\n", dlerror());
    return false;
  }
  runtime_t found{};
  bool complete = true;
#define G_JASS_RESOLVE(ret, name, params, args)                                    \
  found.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name));             \
  if (!found.name) {                                                              \
    fprintf(stderr, "G_JassOpen: the script runtime has no %s\n", #name);         \
    complete = false;                                                             \
  }
  G_JASS_FUNCTIONS(G_JASS_RESOLVE)
#undef G_JASS_RESOLVE
  if (!complete) {
    dlclose(handle);
    return false;
  }
  runtime = found;
  library = handle;
  // The host kit's natives read their usual arguments against these.
  jh_set_base_types(static_cast<const jass_type_t *>(dlsym(handle, "jass_types")));
  return true;
}
