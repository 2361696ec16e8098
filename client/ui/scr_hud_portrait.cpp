// Portraits: one model rendered into a frame's rectangle, with the
// authored camera of a 68-byte payload when there is one.
#include <cmath>
#include <cstring>

#include "client/ui/layout.h"
#include "common/api/shared.h"

static bool finite_rect(const ui_rect_t &r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

static void camera_matrices(const ui_portrait_camera_t &camera, const ui_rect_t &rect, refdef_t *scene) {
  const canvas_t *canvas = CL_Canvas();
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  double dw = static_cast<uint32_t>(size), dh = static_cast<uint32_t>(size >> 32);
  if (!dw || !dh) {
    dw = canvas->pixel_width;
    dh = canvas->pixel_height;
  }
  double across = dw * (rect.w / canvas->width), down = dh * (rect.h / 0.6);
  float aspect = across > 0.0 && down > 0.0 ? static_cast<float>(across / down) : 1.0f;
  float zoom = camera.zoom > 0.0f ? camera.zoom : 1.0f;
  float half_h = std::tan(3.14159265358979f * camera.fov / 360.0f) / zoom, half_w = aspect * half_h;
  static const float up[3] = {0.0f, 0.0f, 1.0f};
  float view[16], projection[16], model[16];
  Matrix4_lookAt(view, camera.eye, camera.target, up);
  if (camera.projection == PORTRAIT_ORTHOGRAPHIC)
    Matrix4_ortho(projection, -half_w, half_w, -half_h, half_h, camera.near_plane, camera.far_plane);
  else
    Matrix4_perspective(projection, camera.fov, aspect, camera.near_plane, camera.far_plane);
  float offset[3] = {half_w * camera.offset_x, camera.offset_y, half_h * camera.offset_z};
  Matrix4_identity(model);
  Matrix4_translate(model, model, offset);
  Matrix4_scale(model, model, camera.scale);
  Matrix4_multiply(projection, view, scene->view_projection);
  Matrix4_multiply(scene->view_projection, model, scene->view_projection);
  Matrix4_identity(scene->light_matrix);
  Matrix4_identity(scene->extra_matrix);
}

bool SCR_LayoutPortraitScene(const ui_frame_t *frame, const ui_rect_t *rect, render_entity_t *entity, refdef_t *scene) {
  uint32_t index = frame->tex.index[0];
  if (index >= static_cast<uint32_t>(MAX_MODELS)) return false;
  // A portrait of no size would divide by zero in its aspect.
  if (!finite_rect(*rect) || !(rect->w > 0.0f) || !(rect->h > 0.0f)) return false;
  const canvas_t *canvas = CL_Canvas();
  if (!(canvas->width > 0.0f)) return false;
  r_handle_t model = cl.portrait_handles[index] ? cl.portrait_handles[index] : cl.model_handles[index];
  if (!model || !re.SetupModelEntity) return false;
  *entity = render_entity_t{};
  const char *animation = frame->text && frame->text[0] ? frame->text : "Portrait";
  if (!re.SetupModelEntity(entity, model, animation)) return false;
  entity->stats = frame->stat;
  entity->flags = 0x860;
  entity->scale = 1.0f;
  bool unnamed_window = layout_current_window && !layout_current_window_camera_namespace;
  entity->camera_id = unnamed_window ? 0 : SCR_LayoutCameraId(SCR_LayoutCameraNamespace(), frame->number);
  *scene = refdef_t{};
  scene->entities = entity;
  scene->num_entities = 1;
  ui_rect_t viewport{rect->x / canvas->width, (0.6f - rect->y - rect->h) / 0.6f, rect->w / canvas->width,
                     rect->h / 0.6f};
  scene->viewport[0] = scene->viewport[1] = viewport;
  scene->render_flags = 0x6d;
  ui_portrait_camera_t camera;
  if (frame->payloadLength == sizeof(camera) && SCR_PayloadBytes(frame, 0, &camera, sizeof(camera))) {
    scene->render_flags = 0x1d;
    camera_matrices(camera, *rect, scene);
  }
  return true;
}

void SCR_LayoutDrawPortrait(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (!re.RenderFrame) return;
  static render_entity_t entity;
  static refdef_t scene;
  if (SCR_LayoutPortraitScene(frame, rect, &entity, &scene)) re.RenderFrame(&scene);
}
