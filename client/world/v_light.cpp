// The scene's lighting from config strings (fog, colour, light and
// environment models) and the cinematic filter from the player state.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/world/cl_world.h"

r_handle_t V_ConfigLightModel(int slot) {
  if (slot < 0 || slot >= MAX_CONFIGSTRINGS) return 0;
  const char *text = cl.configstrings[slot];
  if (!text[0]) return 0;
  char *end = nullptr;
  long index = strtol(text, &end, 10);
  // A decimal model index and nothing else.
  if (*end || text[0] < '0' || text[0] > '9' || index < 1 || index >= MAX_MODELS) return 0;
  return cl.model_handles[index];
}

static float clamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

void V_UpdateEnvironmentLighting(bool world) {
  static bool fog_reported;
  refdef_t &refdef = *V_Refdef();
  refdef.light_models[0] = refdef.light_models[1] = refdef.environment_model = 0;
  refdef.scene_fog = r_scene_fog_t{};
  refdef.daytime = 0.0f;
  for (float &c : refdef.scene_color) c = 1.0f;
  if (!world) return;
  const char *fog = cl.configstrings[CS_SCENE_FOG];
  if (!fog[0]) {
    fog_reported = false;
  } else {
    int enabled = 0;
    float v[6];
    if (sscanf(fog, "%d %f %f %f %f %f %f", &enabled, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 7) {
      if (!fog_reported) fprintf(stderr, "CL: invalid scene fog configstring\n");
      fog_reported = true;
    } else {
      fog_reported = false;
      if (enabled > 0) {
        refdef.scene_fog.enabled = 1;
        refdef.scene_fog.values[0] = v[0];
        refdef.scene_fog.values[1] = v[1];
        refdef.scene_fog.values[2] = v[3];
        refdef.scene_fog.values[3] = v[4];
        refdef.scene_fog.density = v[5];
      }
    }
  }
  float color[4] = {1, 1, 1, 1};
  const char *scene = cl.configstrings[CS_SCENE_COLOR];
  if (scene[0] && sscanf(scene, "%f %f %f %f", &color[0], &color[1], &color[2], &color[3]) == 4)
    for (int i = 0; i < 4; i++) refdef.scene_color[i] = clamp01(color[i]);
  refdef.light_models[0] = V_ConfigLightModel(CS_LIGHT_MODELS);
  refdef.light_models[1] = V_ConfigLightModel(CS_LIGHT_MODELS + 1);
  refdef.environment_model = V_ConfigLightModel(CS_ENVIRONMENT_MODEL);
  refdef.daytime = static_cast<float>(cl.playerstate.stats[16]) / 65535.0f;
}

void SCR_SetupViewBlend(refdef_t *refdef, const player_state_t *player, const r_handle_t *images) {
  refdef->filter_image = 0;
  refdef->filter_color = 0;
  refdef->filter_blend = 2;
  refdef->filter_uv = ui_rect_t{0, 0, 1, 1};
  refdef->filter_wrap = 0;
  uint32_t color = static_cast<uint32_t>(player->cinefilter_color);
  if ((color >> 24) == 0) {
    float fade = player->cinefade;
    if (fade > 0.0f) {
      float alpha = fade * 255.0f;
      refdef->filter_color = static_cast<uint32_t>(alpha < 255.0f ? alpha : 255.0f) << 24;
    }
    return;
  }
  int32_t image = player->cinefilter_image;
  refdef->filter_image = image >= 1 && image < MAX_IMAGES ? images[image] : 0;
  refdef->filter_color = color;
  refdef->filter_blend = static_cast<uint32_t>(player->cinefilter_blendmode);
  const float *uv = player->cinefilter_uv;
  refdef->filter_uv = ui_rect_t{uv[0], uv[1], uv[2] - uv[0], uv[3] - uv[1]};
  refdef->filter_wrap = static_cast<uint32_t>(player->cinefilter_texmapflags) & 3;
}
