// A stored window decoded into the frame store the layouts share, with its
// string offsets turned into pointers into its own string table, and the
// client-side state of the window (values, typed texts, list selections,
// bound variables, popups) laid over the frames the game sent.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/windows/cl_window.h"
#include "common/core/cvar.h"

static cl_window_t *prepared;

cl_window_t *CL_WindowPrepared() {
  return prepared && layout_current_window && layout_current == prepared->blob ? prepared : nullptr;
}

// Walks the records of a blob to its end marker; the position after it.
static bool skip_records(sizebuf_t *in) {
  for (;;) {
    if (MSG_Remaining(in) < LAYOUT_RECORD_HEADER) return false;
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(in));
    int number = static_cast<uint16_t>(MSG_ReadShort(in));
    if (mask == 0 && number == 0) return true;
    ui_frame_t scratch{};
    if (!MSG_ReadDeltaUIWindowFrame(in, &scratch, number, mask) || MSG_Remaining(in) < 1) return false;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(in));
    if (MSG_Remaining(in) < payload) return false;
    in->readcount += payload;
  }
}

static sizebuf_t blob_reader(const uint8_t *blob) {
  uint32_t length;
  memcpy(&length, blob, 4);
  sizebuf_t in{};
  in.data = const_cast<uint8_t *>(blob + 4);
  in.maxsize = in.cursize = length;
  return in;
}

bool SCR_WindowStringTable(const uint8_t *blob, const char **table, uint32_t *length) {
  if (!blob) return false;
  sizebuf_t in = blob_reader(blob);
  if (!skip_records(&in) || MSG_Remaining(&in) < 4) return false;
  uint32_t size = static_cast<uint32_t>(MSG_ReadLong(&in));
  if (!size || MSG_Remaining(&in) < size || in.data[in.readcount] != 0) return false;
  *table = reinterpret_cast<const char *>(in.data + in.readcount);
  *length = size;
  return true;
}

// An offset into the table as a pointer; none for 0 or an offset whose
// string does not end inside the table.
static const char *table_string(const char *offset, const char *table, uint32_t length) {
  uint32_t at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(offset));
  if (!at || at >= length || !memchr(table + at, 0, length - at)) return nullptr;
  return table + at;
}

void SCR_ClearWindow(const uint8_t *blob) {
  SCR_ClearLayer(nullptr, LAYOUT_SCRATCH_LAYER);
  const char *table;
  uint32_t table_length;
  if (!SCR_WindowStringTable(blob, &table, &table_length)) return;
  sizebuf_t in = blob_reader(blob);
  while (MSG_Remaining(&in) >= LAYOUT_RECORD_HEADER) {
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(&in));
    int number = static_cast<uint16_t>(MSG_ReadShort(&in));
    if ((mask == 0 && number == 0) || number >= static_cast<int>(MAX_UI_FRAMES)) break;
    ui_frame_t &frame = frames[number];
    frame.tex.coord[1] = frame.tex.coord[3] = 255;
    if (!MSG_ReadDeltaUIWindowFrame(&in, &frame, number, mask) || MSG_Remaining(&in) < 1) break;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(&in));
    if (MSG_Remaining(&in) < payload) break;
    frame.payload = payload ? in.data + in.readcount : nullptr;
    frame.payloadLength = payload;
    in.readcount += payload;
    if (mask & (1u << 14)) frame.text = table_string(frame.text, table, table_length);
    if (mask & (1u << 15)) frame.tooltip = table_string(frame.tooltip, table, table_length);
    if (mask & (1u << 16)) frame.onclick = table_string(frame.onclick, table, table_length);
    if (static_cast<uint32_t>(number) + 1 > num_frames) num_frames = static_cast<uint32_t>(number) + 1;
  }
  // A frame sent twice keeps its last strings; one never given none.
  for (uint32_t n = 0; n < num_frames; n++)
    for (const char **text : {&frames[n].text, &frames[n].tooltip, &frames[n].onclick})
      if (*text && (*text < table || *text >= table + table_length)) *text = nullptr;
  SCR_InferContainerHeights();
}

void SCR_WindowSetCameraNamespace(uint64_t name_space) {
  layout_current_window_camera_namespace = static_cast<uint32_t>(name_space);
}

void SCR_WindowPrepare(const uint8_t *blob, const ui_rect_t *root) {
  layout_current_window = 1;
  layout_current = blob;
  layout_current_window_camera_namespace = 0;
  SCR_ClearWindow(blob);
  if (root) SCR_SetLayoutRoot(root);
}

bool SCR_WindowLayoutIsCurrent(const uint8_t *blob) { return layout_current_window && layout_current == blob; }

static float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

static void set_payload_u16(ui_frame_t *frame, uint32_t offset, uint16_t value) {
  if (!frame->payload || frame->payloadLength < offset + 2) return;
  // The payload lies in the window's own blob, decoded afresh each time.
  memcpy(const_cast<uint8_t *>(frame->payload) + offset, &value, 2);
}

static void apply_bindings(const cl_window_t *) {
  for (uint32_t n = 1; n < num_frames; n++) {
    cl_window_binding_t binding;
    if (!CL_WindowCvarBinding(&frames[n], &binding)) continue;
    if (binding.kind == WINDOW_BIND_CHECKBOX)
      frames[n].value = Cvar_Integer(binding.name, 0) != 0 ? 1.0f : 0.0f;
    else if (binding.kind == WINDOW_BIND_SLIDER)
      frames[n].value = clamp01(Cvar_Value(binding.name, 0.0f));
  }
}

static bool is_descendant(uint32_t number, uint32_t ancestor) {
  for (uint32_t steps = 0; steps < MAX_UI_FRAMES && number && number < num_frames; steps++) {
    uint32_t parent = frames[number].parent;
    if (parent == ancestor) return true;
    if (parent == number) return false;
    number = parent;
  }
  return false;
}

// The frame that shows a popup's choice.
static ui_frame_t *popup_title(const ui_frame_t *popup, const ui_frame_t *menu) {
  for (uint32_t n = 1; n < num_frames; n++)
    if (n != popup->number && SCR_FrameType(&frames[n]) == FT_TEXT && is_descendant(n, popup->number) &&
        n != menu->number && !is_descendant(n, menu->number))
      return &frames[n];
  for (uint32_t n = 1; n < num_frames; n++) {
    uint32_t type = SCR_FrameType(&frames[n]);
    if (n != popup->number && frames[n].parent == popup->number &&
        (type == FT_GLUETEXTBUTTON || type == FT_TEXTBUTTON))
      return &frames[n];
  }
  return nullptr;
}

static void apply_popups(cl_window_t *window) {
  uint32_t count = 0;
  for (uint32_t n = 1; n < num_frames && count < WINDOW_POPUPS; n++) {
    cl_window_binding_t binding;
    if (!CL_WindowCvarBinding(&frames[n], &binding) || binding.kind != WINDOW_BIND_POPUP) continue;
    ui_frame_t *menu = CL_WindowPopupMenu(&frames[n]);
    if (!menu) continue;
    uint32_t rows = CL_WindowListRows(menu);
    int32_t row = Cvar_Integer(binding.name, 0);
    if (row < 0 || !rows) row = 0;
    if (rows && static_cast<uint32_t>(row) >= rows) row = static_cast<int32_t>(rows - 1);
    set_payload_u16(menu, 64, static_cast<uint16_t>(row));
    char *title = window->popup_titles[count++];
    CL_WindowListSelectedText(menu, row, title, WINDOW_POPUP_TITLE);
    if (ui_frame_t *shows = popup_title(&frames[n], menu)) {
      shows->text = title;
      shows->textLength = static_cast<uint16_t>(strlen(title));
    }
    if (window->open_popup != n) {
      const ui_rect_t *at = SCR_LayoutRect(menu);
      ui_rect_t none{at->x, at->y, 0.0f, 0.0f};
      SCR_LayoutPlaceFrame(menu, &none);
    }
  }
}

void CL_WindowPrepareState(cl_window_t *window, const ui_rect_t *root) {
  prepared = window;
  SCR_WindowPrepare(window->blob, root);
  SCR_WindowSetCameraNamespace(window->camera_namespace);
  for (uint32_t i = 0; i < window->num_values; i++)
    if (window->values[i].frame < num_frames) frames[window->values[i].frame].value = window->values[i].value;
  for (uint32_t i = 0; i < window->num_edits; i++) {
    cl_window_edit_t &edit = window->edits[i];
    if (edit.text_frame >= num_frames) continue;
    frames[edit.text_frame].text = edit.text;
    frames[edit.text_frame].textLength = static_cast<uint16_t>(strlen(edit.text));
  }
  for (uint32_t i = 0; i < window->num_lists; i++) {
    cl_window_list_t &list = window->lists[i];
    if (list.list_frame < num_frames && frames[list.list_frame].payloadLength >= LISTBOX_PAYLOAD_MIN)
      set_payload_u16(&frames[list.list_frame], 64, list.selected);
  }
  apply_bindings(window);
  apply_popups(window);
}

void CL_WindowPrepare(cl_window_t *window) {
  ui_rect_t root = CL_WindowRoot(window);
  CL_WindowPrepareState(window, &root);
}

// The debug lines of an opened window: the window, its body and each
// control.
static double d(float v) { return static_cast<double>(v); }

static const char *image_path(uint32_t index) {
  if (!index) return "<none>";
  if (index > 2047) return "<out-of-range>";
  return cl.configstrings[CS_IMAGES + index];
}

static const void *image_loaded(uint32_t index) {
  return reinterpret_cast<const void *>(static_cast<uintptr_t>(SCR_ImageHandle(index)));
}

static void log_control(const cl_window_t *window, ui_frame_t *f) {
  const ui_rect_t r = *SCR_LayoutRect(f);
  uint32_t type = SCR_FrameType(f);
  uint32_t id = window->id;
  if (type == FT_BACKDROP) {
    ui_backdrop_spec_t spec;
    if (!SCR_PayloadBytes(f, 0, &spec, sizeof(spec))) {
      fprintf(stderr,
              "UI_WINDOW_DEBUG window=%08x backdrop frame=%u parent=%u rect=(%.4f,%.4f %.4fx%.4f) INVALID_BUFFER "
              "size=%u\n",
              id, f->number, f->parent, d(r.x), d(r.y), d(r.w), d(r.h), f->payloadLength);
      return;
    }
    uint32_t bg = spec.background, edge = spec.edge;
    uint8_t flags = spec.flags;
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x backdrop frame=%u parent=%u rect=(%.4f,%.4f %.4fx%.4f) color=(%u,%u,%u,%u) "
            "bg=%u path=\"%s\" loaded=%p edge=%u path=\"%s\" loaded=%p cornerFlags=%d corner=%.4f bgSize=%.4f "
            "insets=(%.4f,%.4f,%.4f,%.4f) tile=%u opaque=%u mirrored=%u\n",
            id, f->number, f->parent, d(r.x), d(r.y), d(r.w), d(r.h), f->color & 0xff, (f->color >> 8) & 0xff,
            (f->color >> 16) & 0xff, f->color >> 24, bg, image_path(bg), image_loaded(bg), edge, image_path(edge),
            image_loaded(edge), static_cast<int>(spec.mask), d(spec.values[1]), d(spec.values[5]), d(spec.values[0]),
            d(spec.values[2]), d(spec.values[3]), d(spec.values[4]), flags & 1u, (flags >> 1) & 1u, (flags >> 2) & 1u);
    return;
  }
  if (CL_WindowIsEditBox(f)) {
    ui_frame_t *text = CL_WindowEditTextFrame(f);
    char name[80];
    const ui_rect_t tr = *SCR_LayoutRect(text);
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=edit frame=%u parent=%u id=\"%s\" rect=(%.4f,%.4f %.4fx%.4f) font=%u "
            "maxChars=%u focused=%d textFrame=%u textRect=(%.4f,%.4f %.4fx%.4f) text=\"%s\"\n",
            id, f->number, f->parent, CL_WindowPayloadText(f, offsetof(ui_editbox_payload_t, id), name, sizeof(name)),
            d(r.x), d(r.y), d(r.w), d(r.h), SCR_PayloadU16(f, offsetof(ui_editbox_payload_t, font)),
            CL_WindowEditMaxChars(f),
            cl_windows.text.window == window && cl_windows.text.frame == f->number ? 1 : 0, text->number, d(tr.x),
            d(tr.y), d(tr.w), d(tr.h), text->text ? text->text : "");
    return;
  }
  if (CL_WindowIsListBox(f)) {
    char name[80];
    ui_rect_t inner = r;
    uint32_t visible = SCR_LayoutListBoxVisibleRows(f, &inner);
    ui_listbox_payload_t list;
    SCR_PayloadBytes(f, 0, &list, sizeof(list));
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=list frame=%u parent=%u id=\"%s\" rect=(%.4f,%.4f %.4fx%.4f) font=%u "
            "itemHeight=%.4f border=%.4f visibleRows=%d selected=%d scroll=%.3f text=\"%s\"\n",
            id, f->number, f->parent, CL_WindowPayloadText(f, offsetof(ui_listbox_payload_t, id), name, sizeof(name)),
            d(r.x), d(r.y), d(r.w), d(r.h), list.font, d(list.row_height), d(list.inset), static_cast<int>(visible),
            list.selected == WINDOW_NO_ROW ? -1 : static_cast<int>(list.selected), d(f->value),
            f->text ? f->text : "");
    return;
  }
  ui_button_payload_t art;
  bool art_whole = SCR_PayloadBytes(f, 0, &art, sizeof(art));
  if ((type == FT_CHECKBOX || type == FT_GLUECHECKBOX || type == FT_SIMPLECHECKBOX) && art_whole) {
    uint32_t normal = art.normal.background, checked = art.ticked.image, hover = art.hover.image;
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=checkbox frame=%u parent=%u rect=(%.4f,%.4f %.4fx%.4f) checked=%.0f "
            "normal=%u path=\"%s\" loaded=%p checkedArt=%u path=\"%s\" loaded=%p hover=%u path=\"%s\" loaded=%p\n",
            id, f->number, f->parent, d(r.x), d(r.y), d(r.w), d(r.h), d(f->value), normal, image_path(normal),
            image_loaded(normal), checked, image_path(checked), image_loaded(checked), hover, image_path(hover),
            image_loaded(hover));
    return;
  }
  if (type == FT_SCROLLBAR) {
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=scrollbar frame=%u parent=%u rect=(%.4f,%.4f %.4fx%.4f) value=%.3f "
            "payload=%u",
            id, f->number, f->parent, d(r.x), d(r.y), d(r.w), d(r.h), d(f->value), f->payloadLength);
    ui_scrollbar_payload_t bar;
    if (SCR_PayloadBytes(f, 0, &bar, sizeof(bar))) {
      uint32_t art[4] = {bar.track.background, bar.bottom.background, bar.top.background, bar.thumb.background};
      fprintf(stderr, " track=%u path=\"%s\" inc=%u path=\"%s\" dec=%u path=\"%s\" thumb=%u path=\"%s\"", art[0],
              image_path(art[0]), art[1], image_path(art[1]), art[2], image_path(art[2]), art[3], image_path(art[3]));
    }
    fputc('\n', stderr);
    return;
  }
  if ((type == FT_TEXT || type == FT_STRING) && f->text && f->text[0]) {
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=text frame=%u parent=%u type=%u rect=(%.4f,%.4f %.4fx%.4f) "
            "text=\"%s\"\n",
            id, f->number, f->parent, type, d(r.x), d(r.y), d(r.w), d(r.h), f->text);
    return;
  }
  bool button = type == FT_BUTTON || type == FT_GLUEBUTTON || type == FT_GLUEPOPUPMENU || type == FT_GLUETEXTBUTTON ||
                type == FT_POPUPMENU || type == FT_TEXTBUTTON;
  if (button && f->payloadLength >= offsetof(ui_button_payload_t, ticked) + sizeof(ui_highlight_spec_t)) {
    SCR_PayloadBytes(f, 0, &art, offsetof(ui_button_payload_t, ticked));
    uint32_t images[4] = {art.normal.background, art.pressed.background, art.disabled.background, art.hover.image};
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x control=button frame=%u parent=%u rect=(%.4f,%.4f %.4fx%.4f) disabled=%u "
            "flags=0x%08x onclick=\"%s\" normal=%u path=\"%s\" loaded=%p pushed=%u path=\"%s\" loaded=%p "
            "disabledBg=%u path=\"%s\" loaded=%p highlight=%u path=\"%s\" loaded=%p\n",
            id, f->number, f->parent, d(r.x), d(r.y), d(r.w), d(r.h), SCR_FrameHas(f, FF_NO_CLICK) ? 1u : 0u,
            f->flagsvalue, f->onclick ? f->onclick : "", images[0], image_path(images[0]), image_loaded(images[0]),
            images[1], image_path(images[1]), image_loaded(images[1]), images[2], image_path(images[2]),
            image_loaded(images[2]), images[3], image_path(images[3]), image_loaded(images[3]));
  }
}

void CL_WindowLogOpen(cl_window_t *window) {
  CL_WindowPrepare(window);
  ui_rect_t root = CL_WindowRoot(window);
  fprintf(stderr,
          "UI_WINDOW_DEBUG window=%08x class=%08x flags=%08x frames=%u offset=(%.4f,%.4f) "
          "root=(%.4f,%.4f %.4fx%.4f)\n",
          window->id, window->klass, window->flags, num_frames, d(window->offset[0]), d(window->offset[1]), d(root.x),
          d(root.y), d(root.w), d(root.h));
  if (num_frames > 1) {
    ui_frame_t *body = &frames[1];
    const ui_rect_t r = *SCR_LayoutRect(body);
    uint32_t c = body->color;
    fprintf(stderr,
            "UI_WINDOW_DEBUG window=%08x root_frame number=%u parent=%u type=%u rect=(%.4f,%.4f %.4fx%.4f) "
            "color=(%u,%u,%u,%u) buffer=%u\n",
            window->id, body->number, body->parent, SCR_FrameType(body), d(r.x), d(r.y), d(r.w), d(r.h), c & 0xff,
            (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24, body->payloadLength);
  }
  for (uint32_t n = 1; n < num_frames; n++) log_control(window, &frames[n]);
}
