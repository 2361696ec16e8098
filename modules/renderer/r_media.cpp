// Media of the stand-in renderer: images decoded from the game files when
// SDL_image can read them (TGA, PNG, BMP; anything else is drawn as a
// labelled box), models and fonts kept by name only.
#include <SDL_image.h>

#include <cstring>

#include "modules/renderer/r_local.h"
#include "modules/renderer/r_record.h"

template <typename T>
static r_handle_t take_slot(std::vector<T> &table, T entry) {
  for (size_t i = 0; i < table.size(); i++)
    if (!table[i].used) {
      table[i] = entry;
      return i + 1;
    }
  table.push_back(entry);
  return table.size();
}

r_image_t *R_Image(r_handle_t handle) {
  if (handle == 0 || handle > r.images.size() || !r.images[handle - 1].used) return nullptr;
  return &r.images[handle - 1];
}

r_model_t *R_Model(r_handle_t handle) {
  if (handle == 0 || handle > r.models.size() || !r.models[handle - 1].used) return nullptr;
  return &r.models[handle - 1];
}

static SDL_Surface *decode_image(const char *name) {
  if (!r.ri.FS_ReadFileQ3 || !r.ri.FS_FreeFile) return nullptr;
  void *data = nullptr;
  int length = r.ri.FS_ReadFileQ3(name, &data);
  if (length <= 0 || !data) return nullptr;
  const char *dot = strrchr(name, '.');
  SDL_RWops *stream = SDL_RWFromConstMem(data, length);
  SDL_Surface *decoded = stream ? IMG_LoadTyped_RW(stream, 1, dot ? dot + 1 : "") : nullptr;
  r.ri.FS_FreeFile(data);
  if (!decoded) return nullptr;
  SDL_Surface *converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  return converted;
}

static r_handle_t R_RegisterImage(const char *name) {
  if (!name || !*name) return 0;
  r_image_t image;
  image.name = name;
  image.surface = decode_image(name);
  if (image.surface) {
    image.width = static_cast<uint32_t>(image.surface->w);
    image.height = static_cast<uint32_t>(image.surface->h);
    image.opaque = R_SurfaceOpaque(image.surface);
  }
  image.used = true;
  r_handle_t handle = take_slot(r.images, image);
  R_Record(5, "RegisterImage", "%s -> %llu%s", name, static_cast<unsigned long long>(handle),
           image.surface ? "" : " (box)");
  return handle;
}

bool R_SurfaceOpaque(SDL_Surface *surface) {
  if (surface->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_LockSurface(surface) != 0) return false;
  bool opaque = true;
  for (int y = 0; y < surface->h && opaque; y++) {
    const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(surface->pixels) +
                                                         static_cast<size_t>(y) * surface->pitch);
    for (int x = 0; x < surface->w && opaque; x++) opaque = row[x] >> 24 == 0xff;
  }
  SDL_UnlockSurface(surface);
  return opaque;
}

SDL_Texture *R_ImageTexture(r_image_t *image) {
  if (!image || !image->surface || !r.renderer) return nullptr;
  if (!image->texture) {
    image->texture = SDL_CreateTextureFromSurface(r.renderer, image->surface);
    if (image->texture) SDL_SetTextureBlendMode(image->texture, SDL_BLENDMODE_BLEND);
  }
  return image->texture;
}

static bool R_ImageSize(r_handle_t handle, uint32_t *width, uint32_t *height) {
  r_image_t *image = R_Image(handle);
  if (!image || !image->surface) return false;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return true;
}

static void release_image(r_image_t &image) {
  if (image.texture) SDL_DestroyTexture(image.texture);
  if (image.surface) SDL_FreeSurface(image.surface);
  image = r_image_t{};
}

static void R_ReleaseImage(r_handle_t handle) {
  R_Record(19, "ReleaseImage", "%llu", static_cast<unsigned long long>(handle));
  if (r_image_t *image = R_Image(handle)) release_image(*image);
}

static r_handle_t R_RegisterModel(const char *name) {
  if (!name || !*name) return 0;
  r_handle_t handle = take_slot(r.models, r_model_t{name, true});
  R_Record(7, "RegisterModel", "%s -> %llu", name, static_cast<unsigned long long>(handle));
  return handle;
}

static void R_ReleaseModel(r_handle_t handle) {
  R_Record(20, "ReleaseModel", "%llu", static_cast<unsigned long long>(handle));
  if (r_model_t *model = R_Model(handle)) *model = r_model_t{};
}

static r_handle_t R_RegisterFont(const char *name, uint32_t size) {
  if (!name || !*name) return 0;
  r.fonts.push_back({name, size});
  R_Record(8, "RegisterFont", "%s %u -> %zu", name, size, r.fonts.size());
  return r.fonts.size();
}

void R_DropTextures() {
  for (r_image_t &image : r.images) {
    if (image.texture) SDL_DestroyTexture(image.texture);
    image.texture = nullptr;
  }
  if (r.terrain_texture) SDL_DestroyTexture(r.terrain_texture);
  r.terrain_texture = nullptr;
  R_DropTerrainView();
  if (r.raw_frame) SDL_DestroyTexture(r.raw_frame);
  r.raw_frame = nullptr;
}

void R_FreeMedia() {
  for (r_image_t &image : r.images) release_image(image);
  r.images.clear();
  r.models.clear();
  r.fonts.clear();
}

static bool R_SetupModelEntity(render_entity_t *entity, r_handle_t model, const char *animation) {
  R_Record(40, "SetupModelEntity", "%llu %s", static_cast<unsigned long long>(model), animation ? animation : "");
  if (!entity || !R_Model(model)) return false;
  entity->model = model;
  entity->animation = animation;
  entity->scale = 1.0f;
  entity->visible = 1;
  return true;
}

// Stand-in models have one second of every animation and no cameras.
static uint32_t R_ModelSequenceDuration(r_handle_t model, const char *) { return R_Model(model) ? 1000 : 0; }

static bool R_ModelCinematicInfo(r_handle_t model, r_cinematic_info_t *info) {
  if (info) *info = r_cinematic_info_t{};
  R_Record(44, "ModelCinematicInfo", "%llu", static_cast<unsigned long long>(model));
  return false;
}

static void R_ReleaseCameraEvents(uint64_t) {}

void R_FillSlotsMedia(renderer_api_t *api) {
  api->RegisterImage = R_RegisterImage;
  api->ImageSize = R_ImageSize;
  api->ReleaseImage = R_ReleaseImage;
  api->RegisterModel = R_RegisterModel;
  api->ReleaseModel = R_ReleaseModel;
  api->RegisterFont = R_RegisterFont;
  api->SetupModelEntity = R_SetupModelEntity;
  api->ModelSequenceDuration = R_ModelSequenceDuration;
  api->ModelCinematicInfo = R_ModelCinematicInfo;
  api->ReleaseCameraEvents = R_ReleaseCameraEvents;
}
