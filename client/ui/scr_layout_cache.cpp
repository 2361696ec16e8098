// Layout cache: a layer's decoded frames with every rectangle laid out, kept
// from one drawn frame to the next. Besides the stored bytes a rectangle
// reads only the canvas, the renderer's text measures and the text values
// of the frames it measured; while none of them changed the rectangles come
// out as they did, so they are copied back instead of laid out again, and a
// HUD costs the same every frame however deep its containers nest.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/layout.h"

namespace {

// One text value a rectangle was measured with: the frame and where its
// bytes start in the memo's text store.
struct layout_text_read_t {
  uint16_t number;
  uint32_t at, length;
};

struct layout_memo_t {
  bool valid;
  const uint8_t *source;         // the blob laid out, where it lives
  std::vector<uint8_t> bytes;    // and what it held
  canvas_t canvas;               // the sizes of the canvas and the scene
  decltype(re.MeasureText) measure;
  std::vector<layout_text_read_t> reads;
  std::string texts;
  std::vector<r_handle_t> handles;  // fonts and images, when a text was measured
  uint32_t count;                   // num_frames
  ui_frame_t frames[MAX_UI_FRAMES];
  layout_runtime_t runtimes[MAX_UI_FRAMES];
};

std::unique_ptr<layout_memo_t> memos[MAX_LAYOUT_LAYERS];
layout_memo_t *recording;

bool same_canvas(const canvas_t &a, const canvas_t &b) {
  // The sizes only: the settling clock behind them moves every frame.
  return memcmp(&a, &b, offsetof(canvas_t, policy)) == 0;
}

// The fonts and images a measured text may name, as they are now.
void keep_text_handles(std::vector<r_handle_t> *kept) {
  kept->assign(cl.font_handles, cl.font_handles + MAX_FONTS);
  kept->insert(kept->end(), cl.image_handles, cl.image_handles + MAX_IMAGES);
}

bool same_text_handles(const std::vector<r_handle_t> &kept) {
  return kept.size() == MAX_FONTS + MAX_IMAGES &&
         memcmp(kept.data(), cl.font_handles, MAX_FONTS * sizeof(r_handle_t)) == 0 &&
         memcmp(kept.data() + MAX_FONTS, cl.image_handles, MAX_IMAGES * sizeof(r_handle_t)) == 0;
}

// A build queue writes its bar's value while the layer is drawn; on a rows
// list that value scrolls rectangles laid out after it, so such a layer is
// laid out afresh.
bool writes_geometry_while_drawn() {
  for (uint32_t n = 1; n < num_frames; n++) {
    if (SCR_FrameType(&frames[n]) != FT_BUILDQUEUE) continue;
    ui_buildqueue_payload_t queue;
    if (!SCR_PayloadBytes(&frames[n], 0, &queue, sizeof(queue))) continue;
    uint32_t bar = queue.bar_frame;
    if (bar && bar < num_frames && SCR_FrameType(&frames[bar]) == FT_LISTBOX) return true;
  }
  return false;
}

bool still_holds(const layout_memo_t &memo, const uint8_t *blob) {
  if (!memo.valid || memo.source != blob || re.MeasureText != memo.measure) return false;
  uint32_t length;
  memcpy(&length, blob, 4);
  if (memo.bytes.size() != 4 + static_cast<size_t>(length) || memcmp(memo.bytes.data(), blob, memo.bytes.size()))
    return false;
  if (!same_canvas(memo.canvas, *CL_Canvas())) return false;
  if (!memo.reads.empty() && !same_text_handles(memo.handles)) return false;
  return true;
}

// The text values read again from the copied frames, as the rectangles
// read them.
bool texts_hold(const layout_memo_t &memo) {
  for (const layout_text_read_t &read : memo.reads) {
    const char *value = SCR_GetStringValue(&frames[read.number]);
    if (strlen(value) != read.length || memcmp(value, memo.texts.data() + read.at, read.length)) return false;
  }
  return true;
}

// The root's records are kept even when nothing was decoded.
uint32_t kept(uint32_t count) { return count ? count : 1; }

void restore(const layout_memo_t &memo, uint32_t layer) {
  uint32_t count = kept(memo.count);
  layout_runtime_layer = layer;
  num_frames = memo.count;
  memcpy(frames, memo.frames, count * sizeof(ui_frame_t));
  memcpy(runtimes, memo.runtimes, count * sizeof(layout_runtime_t));
  memset(frames + count, 0, (MAX_UI_FRAMES - count) * sizeof(ui_frame_t));
  memset(runtimes + count, 0, (MAX_UI_FRAMES - count) * sizeof(layout_runtime_t));
  layout_fit_pending = 0;
}

}  // namespace

void SCR_LayoutNoteTextValue(const ui_frame_t *frame, const char *value) {
  if (!recording || frame < frames || frame >= frames + MAX_UI_FRAMES) return;
  size_t length = strlen(value);
  recording->reads.push_back(layout_text_read_t{static_cast<uint16_t>(frame - frames),
                                                static_cast<uint32_t>(recording->texts.size()),
                                                static_cast<uint32_t>(length)});
  recording->texts.append(value, length);
}

ui_frame_t *SCR_LayoutLayer(const uint8_t *blob, uint32_t layer) {
  if (!blob || layer >= MAX_LAYOUT_LAYERS || layer == LAYOUT_LAYER_ENTITY_OVERLAY) return SCR_ClearLayer(blob, layer);
  std::unique_ptr<layout_memo_t> &slot = memos[layer];
  if (slot && still_holds(*slot, blob)) {
    restore(*slot, layer);
    if (texts_hold(*slot)) return frames;
  }
  if (!slot) slot = std::make_unique<layout_memo_t>();
  layout_memo_t &memo = *slot;
  memo.valid = false;
  SCR_ClearLayer(blob, layer);
  if (writes_geometry_while_drawn()) return frames;
  memo.reads.clear();
  memo.texts.clear();
  recording = &memo;
  // In number order, as the drawing pass first asks for them.
  for (uint32_t n = 0; n < num_frames; n++) SCR_LayoutRect(&frames[n]);
  recording = nullptr;
  uint32_t length;
  memcpy(&length, blob, 4);
  memo.bytes.assign(blob, blob + 4 + length);
  memo.source = blob;
  memo.canvas = *CL_Canvas();
  memo.measure = re.MeasureText;
  if (!memo.reads.empty())
    keep_text_handles(&memo.handles);
  else
    memo.handles.clear();
  memo.count = num_frames;
  memcpy(memo.frames, frames, kept(num_frames) * sizeof(ui_frame_t));
  memcpy(memo.runtimes, runtimes, kept(num_frames) * sizeof(layout_runtime_t));
  memo.valid = true;
  return frames;
}
