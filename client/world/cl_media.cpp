// Renderer handles of the config-string pools: registered while loading,
// kept in step with strings changed during a game, and looked up by name
// for the menu module.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/files/fs.h"

// Paths come from the server: one that would leave the game folders is
// never handed to the renderer or the sound system.
bool CL_MediaPathSafe(const char *path, const char *who) {
  if (FS_GamePathSafe(path)) return true;
  char shown[CONFIGSTRING_SIZE];
  snprintf(shown, sizeof(shown), "%s", path ? path : "");
  Com_CleanText(shown);
  fprintf(stderr, "%s: refusing the unsafe path \"%s\"\n", who, shown);
  return false;
}

static void release_model(r_handle_t *handle) {
  if (*handle && re.ReleaseModel) re.ReleaseModel(*handle);
  *handle = 0;
}

static void release_image(r_handle_t *handle) {
  if (*handle && re.ReleaseImage) re.ReleaseImage(*handle);
  *handle = 0;
}

// The portrait of "Units\Foo.mdx" is "Units\Foo_Portrait.mdx": the suffix
// goes before the first ".m".
static bool portrait_path(const char *path, char *out, size_t size) {
  const char *dot = strstr(path, ".m");
  if (!dot || dot - path > 255) return false;
  snprintf(out, size, "%.*s_Portrait%s", static_cast<int>(dot - path), path, dot);
  return true;
}

static void CL_RegisterOrderMarker(bool update, const char *old) {
  const char *path = cl.configstrings[CS_ORDER_MARKER];
  if (update && strcmp(path, old) == 0) return;
  release_model(&cl.order_marker_model);
  if (!path[0] || !re.RegisterModel || !CL_MediaPathSafe(path, "CL_RegisterOrderMarker")) return;
  cl.order_marker_model = re.RegisterModel(path);
  if (!cl.order_marker_model) fprintf(stderr, "CL_RegisterOrderMarker: failed to load %s\n", path);
}

static void CL_RegisterModelConfigString(int index, bool update, const char *old) {
  int slot = index - CS_MODELS;
  const char *path = cl.configstrings[index];
  r_handle_t &model = cl.model_handles[slot];
  if (update) {
    if (strcmp(path, old) == 0) return;
    release_model(&model);
  } else if (model) {
    return;
  }
  release_model(&cl.portrait_handles[slot]);
  if (!path[0] || !re.RegisterModel || !CL_MediaPathSafe(path, "CL_RegisterModelConfigString")) return;
  model = re.RegisterModel(path);
  if (!model) fprintf(stderr, "CL_RegisterModelConfigString: failed to load %s\n", path);
  char portrait[CONFIGSTRING_SIZE + 16];
  if (portrait_path(path, portrait, sizeof(portrait)) && FS_FileExists(portrait))
    cl.portrait_handles[slot] = re.RegisterModel(portrait);
}

static void CL_RegisterImageConfigString(int index, bool update, const char *old) {
  const char *path = cl.configstrings[index];
  r_handle_t &image = cl.image_handles[index - CS_IMAGES];
  if (update) {
    if (strcmp(path, old) == 0) return;
    release_image(&image);
  } else if (image) {
    return;
  }
  if (path[0] && re.RegisterImage && CL_MediaPathSafe(path, "CL_RegisterImageConfigString"))
    image = re.RegisterImage(path);
}

static void CL_RegisterFontConfigString(int index) {
  r_handle_t &font = cl.font_handles[index - CS_FONTS];
  const char *text = cl.configstrings[index];
  if (font || !text[0] || !re.RegisterFont) return;
  char name[CONFIGSTRING_SIZE];
  snprintf(name, sizeof(name), "%s", text);
  uint32_t size = 16;
  if (char *comma = strchr(name, ',')) {
    *comma = 0;
    size = static_cast<uint32_t>(strtoul(comma + 1, nullptr, 10));
  }
  if (CL_MediaPathSafe(name, "CL_RegisterFontConfigString")) font = re.RegisterFont(name, size);
}

static void CL_UpdateMinimapModel() {
  release_model(&cl.minimap_model);
  const char *path = cl.configstrings[CS_MINIMAP_MODEL];
  if (!path[0] || !re.RegisterModel || !CL_MediaPathSafe(path, "CL_UpdateMinimapModel")) return;
  cl.minimap_model = re.RegisterModel(path);
  if (!cl.minimap_model) fprintf(stderr, "CL_UpdateMinimapModel: failed to load %s\n", path);
}

void CL_RegisterSoundPath(const char *path) {
  if (CL_MediaPathSafe(path, "CL_RegisterSound")) S_RegisterSound(path);
}

static void register_slot(int index, bool update, const char *old) {
  if (index == CS_ORDER_MARKER)
    CL_RegisterOrderMarker(update, old);
  else if (index > CS_MODELS && index < CS_MODELS + MAX_MODELS)
    CL_RegisterModelConfigString(index, update, old);
  else if (index > CS_IMAGES && index < CS_IMAGES + MAX_IMAGES)
    CL_RegisterImageConfigString(index, update, old);
  else if (index > CS_SOUNDS && index < CS_SOUNDS + MAX_SOUNDS) {
    if (update && cl.configstrings[index][0]) CL_RegisterSoundPath(cl.configstrings[index]);
  } else if (index > CS_FONTS && index < CS_FONTS + MAX_FONTS)
    CL_RegisterFontConfigString(index);
}

void CL_RegisterConfigString(int index) { register_slot(index, false, ""); }

void CL_UpdateConfigString(int index, const char *old_value) {
  register_slot(index, true, old_value);
  if (index == CS_MINIMAP_MODEL && strcmp(cl.configstrings[index], old_value) != 0) CL_UpdateMinimapModel();
}

// Lookups by name for the menu module. What a lookup registered is
// remembered beside the handle, so asking again for the same name finds it
// instead of filling the table; a server entry of that name is found too.
struct menu_media_t {
  char name[CONFIGSTRING_SIZE];
  r_handle_t handle;  // the handle registered for the name; a cleared table drops it
};
static menu_media_t menu_models[MAX_MODELS], menu_images[MAX_IMAGES], menu_fonts[MAX_FONTS];

static int find_or_register(int start, int count, r_handle_t *handles, menu_media_t *remembered, const char *text,
                            r_handle_t (*registrar)(const char *, uint32_t), const char *name, uint32_t size) {
  for (int i = 1; i < count; i++) {
    if (!handles[i]) continue;
    if (remembered[i].handle == handles[i] && strcmp(remembered[i].name, text) == 0) return i;
    if (strcmp(cl.configstrings[start + i], text) == 0) return i;
  }
  if (!registrar || !CL_MediaPathSafe(name, "CL_MenuMedia")) return 0;
  for (int i = 1; i < count; i++) {
    if (handles[i]) continue;
    handles[i] = registrar(name, size);
    if (!handles[i]) return 0;
    remembered[i].handle = handles[i];
    snprintf(remembered[i].name, sizeof(remembered[i].name), "%s", text);
    return i;
  }
  return 0;
}

static r_handle_t register_model(const char *name, uint32_t) { return re.RegisterModel(name); }
static r_handle_t register_image(const char *name, uint32_t) { return re.RegisterImage(name); }
static r_handle_t register_font(const char *name, uint32_t size) { return re.RegisterFont(name, size); }

int CL_ModelIndex(const char *name) {
  if (!name || !*name) return 0;
  return find_or_register(CS_MODELS, MAX_MODELS, cl.model_handles, menu_models, name,
                          re.RegisterModel ? register_model : nullptr, name, 0);
}

int CL_ImageIndex(const char *name) {
  if (!name || !*name) return 0;
  return find_or_register(CS_IMAGES, MAX_IMAGES, cl.image_handles, menu_images, name,
                          re.RegisterImage ? register_image : nullptr, name, 0);
}

int CL_FontIndex(const char *name, uint32_t size) {
  if (!name || !*name) return 0;
  char text[CONFIGSTRING_SIZE];
  snprintf(text, sizeof(text), "%s,%u", name, size);
  return find_or_register(CS_FONTS, MAX_FONTS, cl.font_handles, menu_fonts, text,
                          re.RegisterFont ? register_font : nullptr, name, size);
}
