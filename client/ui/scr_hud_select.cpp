// The multiple-selection grid (portrait cells with health and mana bars)
// and the build queue with the progress of its current item. Every cell
// and item is read only as far as the payload holds it, every entity
// number and image index checked against its table.

#include "client/ui/layout.h"

static const ui_rect_t FULL_UV{0, 0, 1, 1};

// The grid's header, with its count cut to the cells the payload holds.
bool SCR_MultiselectHeader(const ui_frame_t *frame, ui_multiselect_payload_t *grid) {
  if (!SCR_PayloadBytes(frame, 0, grid, sizeof(*grid))) return false;
  uint32_t cells = (frame->payloadLength - sizeof(*grid)) / sizeof(ui_multiselect_cell_t);
  if (grid->count > cells) grid->count = static_cast<uint16_t>(cells);
  return true;
}

ui_multiselect_cell_t SCR_MultiselectCell(const ui_frame_t *frame, uint32_t i) {
  ui_multiselect_cell_t cell{};
  SCR_PayloadBytes(frame, sizeof(ui_multiselect_payload_t) + sizeof(cell) * i, &cell, sizeof(cell));
  return cell;
}

static ui_rect_t cell_rect(const ui_rect_t &first, const ui_multiselect_payload_t &grid, uint32_t columns,
                           uint32_t i) {
  uint32_t column = i % columns, row = i / columns;
  return ui_rect_t{first.x + static_cast<float>(column) * grid.step_x, first.y + static_cast<float>(row) * grid.step_y,
                   first.w, first.h};
}

uint32_t SCR_LayoutMultiselectEntityAt(ui_frame_t *frame, float x, float y) {
  ui_multiselect_payload_t grid;
  if (!SCR_MultiselectHeader(frame, &grid) || !grid.columns) return 0;
  const ui_rect_t first = *SCR_LayoutRect(frame);
  for (uint32_t i = 0; i < grid.count; i++)
    if (Rect_contains(cell_rect(first, grid, grid.columns, i), x, y)) return SCR_MultiselectCell(frame, i).entity;
  return 0;
}

static void draw_image(uint16_t index, const ui_rect_t &rect, uint32_t color) {
  r_handle_t image = SCR_ImageHandle(index);
  if (image && re.DrawImage) re.DrawImage(image, rect, FULL_UV, color);
}

void SCR_LayoutDrawMultiSelect(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  ui_multiselect_payload_t grid;
  if (!SCR_MultiselectHeader(frame, &grid)) return;
  uint32_t columns = grid.columns ? grid.columns : 1;
  for (uint32_t i = 0; i < grid.count; i++) {
    ui_multiselect_cell_t cell = SCR_MultiselectCell(frame, i);
    uint16_t portrait = cell.portrait, entity = cell.entity;
    ui_rect_t r = cell_rect(*rect, grid, columns, i);
    if (cell.flags & MULTISELECT_HIGHLIGHTED)
      draw_image(grid.highlight_image, ui_rect_t{r.x - 0.185f * r.w, r.y - 0.1f * r.h, 1.37f * r.w, 1.75f * r.h},
                 0xff00ffff);
    draw_image(portrait, r, frame->color);
    // A cell past the entity table shows its portrait alone.
    if (entity >= MAX_CL_ENTITIES) continue;
    uint32_t stats = static_cast<uint32_t>(cl.entities[entity].current.stats);
    float health = static_cast<float>((stats >> 8) & 0xff) / 255.0f,
          mana = static_cast<float>((stats >> 16) & 0xff) / 255.0f;
    draw_image(grid.health_image, ui_rect_t{r.x, r.y + 1.02f * r.h, r.w * health, 0.175f * r.h},
               SCR_HealthFractionColor(health));
    draw_image(grid.mana_image, ui_rect_t{r.x, r.y + 1.02f * r.h + 0.195f * r.h, r.w * mana, 0.175f * r.h}, 0xffffff00);
  }
}

static uint32_t queue_items(const ui_frame_t *frame) {
  ui_buildqueue_payload_t queue;
  if (!SCR_PayloadBytes(frame, 0, &queue, sizeof(queue))) return 0;
  uint32_t room = (frame->payloadLength - sizeof(queue)) / sizeof(ui_buildqueue_item_t);
  return queue.count < room ? queue.count : room;
}

static ui_buildqueue_item_t queue_item(const ui_frame_t *frame, uint32_t i) {
  ui_buildqueue_item_t item{};
  SCR_PayloadBytes(frame, sizeof(ui_buildqueue_payload_t) + sizeof(item) * i, &item, sizeof(item));
  return item;
}

static uint32_t now() { return static_cast<uint32_t>(cl.time); }
static bool ahead(uint32_t end) { return end > now(); }

static float item_progress(const ui_buildqueue_item_t &item) {
  if (item.flags & BUILDQUEUE_FIXED_PROGRESS) {
    float p = item.progress;
    return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
  }
  if (item.end_ms == item.start_ms) return 1.0f;
  if (now() <= item.start_ms) return 0.0f;
  float p = static_cast<float>(now() - item.start_ms) / static_cast<float>(item.end_ms - item.start_ms);
  return p < 1.0f ? p : 1.0f;
}

static ui_frame_t *named_frame(uint32_t number) { return number && number < num_frames ? &frames[number] : nullptr; }

void SCR_LayoutUpdateBuildQueue(ui_frame_t *frame, const ui_rect_t *) {
  uint32_t count = queue_items(frame);
  if (!count) return;
  ui_buildqueue_payload_t queue;
  SCR_PayloadBytes(frame, 0, &queue, sizeof(queue));
  ui_frame_t *icon = named_frame(queue.icon_frame), *bar = named_frame(queue.bar_frame);
  ui_buildqueue_item_t first = queue_item(frame, 0);
  const ui_buildqueue_item_t *current = nullptr;
  float progress = 0.0f;
  ui_buildqueue_item_t chosen;
  if (first.start_ms == 0 && first.end_ms == 0) {
    chosen = first;
    current = &chosen;
  } else {
    for (uint32_t i = 0; i < count && !current; i++) {
      ui_buildqueue_item_t item = queue_item(frame, i);
      if (!(item.flags & BUILDQUEUE_FIXED_PROGRESS) && !ahead(item.end_ms)) continue;
      chosen = item;
      current = &chosen;
      progress = item_progress(item);
    }
  }
  if (!current) return;
  if (bar) bar->value = progress;
  if (icon) icon->tex.index[0] = current->image;
}

void SCR_LayoutDrawBuildQueue(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  uint32_t count = queue_items(frame);
  if (!count) return;
  float step = SCR_PayloadFloat(frame, offsetof(ui_buildqueue_payload_t, step_x));
  ui_rect_t at = *rect;
  ui_buildqueue_item_t first = queue_item(frame, 0);
  uint32_t from;
  if (first.start_ms == 0 && first.end_ms == 0) {
    from = 1;
  } else {
    // The first item still running is the current one; the row shows those
    // after it.
    uint32_t current = count;
    for (uint32_t i = 0; i < count && current == count; i++)
      if (ahead(queue_item(frame, i).end_ms)) current = i;
    from = current + 1;
  }
  for (uint32_t i = from; i < count; i++) {
    ui_buildqueue_item_t item = queue_item(frame, i);
    if (!(first.start_ms == 0 && first.end_ms == 0) && !ahead(item.end_ms)) continue;
    r_handle_t image = SCR_ImageHandle(item.image);
    if (!image || !re.DrawImage) continue;
    re.DrawImage(image, at, FULL_UV, frame->color);
    at.x += step;
  }
}
