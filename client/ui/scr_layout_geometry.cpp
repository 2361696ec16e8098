// Layout geometry: each frame's rectangle from its anchors, size and
// content, computed once per decode and cached; containers that grow to
// their children, heights inferred for bottom-anchored frames, and the rows
// of list boxes and text areas. Any layout finishes: a rectangle is marked
// placed before its anchors are followed, so a cycle reads a cached value,
// and the walks that container fitting repeats are memoised. A container
// takes the lowest bottom of its followers subtree by subtree, so a chain
// of containers each inside the last costs what a flat layout does.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/ui/layout.h"

bool Rect_contains(const ui_rect_t &rect, float x, float y) {
  return x >= rect.x && y >= rect.y && x <= rect.x + rect.w && y <= rect.y + rect.h;
}

bool SCR_PayloadBytes(const ui_frame_t *frame, uint32_t offset, void *out, uint32_t length) {
  if (!frame->payload || offset > frame->payloadLength || frame->payloadLength - offset < length) {
    memset(out, 0, length);
    return false;
  }
  memcpy(out, frame->payload + offset, length);
  return true;
}

uint16_t SCR_PayloadU16(const ui_frame_t *frame, uint32_t offset) {
  uint16_t value;
  SCR_PayloadBytes(frame, offset, &value, 2);
  return value;
}

uint32_t SCR_PayloadU32(const ui_frame_t *frame, uint32_t offset) {
  uint32_t value;
  SCR_PayloadBytes(frame, offset, &value, 4);
  return value;
}

float SCR_PayloadFloat(const ui_frame_t *frame, uint32_t offset) {
  float value;
  SCR_PayloadBytes(frame, offset, &value, 4);
  return value;
}

float SCR_UICanvasWidth() { return CL_Canvas()->width; }

ui_point_t SCR_ScreenToUI(float x, float y) {
  const canvas_t *canvas = CL_Canvas();
  if (!canvas->pixel_width || !canvas->pixel_height) return ui_point_t{0, 0};
  return ui_point_t{x / static_cast<float>(canvas->pixel_width) * canvas->width,
                    y / static_cast<float>(canvas->pixel_height) * canvas->height};
}

void SCR_GetAxisBounds(const ui_rect_t &rect, bool is_x, float *low, float *high) {
  *low = is_x ? rect.x : rect.y;
  *high = *low + (is_x ? rect.w : rect.h);
}

float SCR_NormalizeAnchorOffset(const ui_anchor_t &anchor, bool is_x) {
  float offset = static_cast<float>(anchor.offset) / UI_UNITS;
  return is_x ? offset : -offset;
}

static uint32_t relative_number(const ui_frame_t *frame, uint32_t number) {
  return number == ANCHOR_PARENT ? frame->parent : number;
}

const ui_rect_t *SCR_LayoutRectByNumber(const ui_frame_t *frame, uint32_t number) {
  number = relative_number(frame, number);
  if (number >= MAX_UI_FRAMES) return &runtimes[0].rect;
  return SCR_LayoutRect(&frames[number]);
}

float SCR_GetAnchor(const ui_frame_t *frame, const ui_anchor_t &anchor, bool is_x) {
  float low, high;
  SCR_GetAxisBounds(*SCR_LayoutRectByNumber(frame, anchor.relative), is_x, &low, &high);
  uint32_t point = anchor.point & 0x7f;
  float value = point == FPP_MID ? (low + high) / 2.0f : point == FPP_MAX ? high : low;
  return value + SCR_NormalizeAnchorOffset(anchor, is_x);
}

void SCR_SolveAxisPosition(const ui_frame_t *frame, const ui_anchor_t anchors[3], bool is_x, bool has_size, float size,
                           float *position, float *extent) {
  bool min = SCR_AnchorInUse(anchors[FPP_MIN]), mid = SCR_AnchorInUse(anchors[FPP_MID]),
       max = SCR_AnchorInUse(anchors[FPP_MAX]);
  auto a = [&](int point) { return SCR_GetAnchor(frame, anchors[point], is_x); };
  *extent = size;
  if (min && max) {
    if (has_size) {
      *position = is_x ? a(FPP_MIN) : a(FPP_MAX) - size;
    } else if (mid) {
      *position = a(FPP_MID) - size / 2.0f;
    } else {
      *position = a(FPP_MIN);
      *extent = a(FPP_MAX) - *position;
    }
  } else if (mid) {
    *position = a(FPP_MID) - size / 2.0f;
  } else if (min) {
    *position = a(FPP_MIN);
  } else if (max) {
    *position = a(FPP_MAX) - size;
  } else {
    // A zeroed anchor: the root's minimum edge.
    *position = a(FPP_MIN);
  }
}

static bool any_anchor(const ui_anchor_t anchors[3]) {
  return SCR_AnchorInUse(anchors[0]) || SCR_AnchorInUse(anchors[1]) || SCR_AnchorInUse(anchors[2]);
}

static float root_width() { return runtimes[0].rect.w; }

// Children lists of the current decode, for walks down the parent links.
static uint16_t first_child[MAX_UI_FRAMES], next_sibling[MAX_UI_FRAMES];
static constexpr uint16_t NO_FRAME = 0xffff;

static void build_children() {
  for (uint32_t i = 0; i < MAX_UI_FRAMES; i++) first_child[i] = next_sibling[i] = NO_FRAME;
  for (uint32_t j = num_frames; j-- > 1;) {
    uint32_t parent = frames[j].parent;
    if (parent >= num_frames || parent == j) continue;
    next_sibling[j] = first_child[parent];
    first_child[parent] = static_cast<uint16_t>(j);
  }
}

// Every frame whose parent chain reaches `root` (root itself excluded), in
// no particular order: a walk down the children lists, each frame once, so
// a cycle of parent links ends it.
static uint32_t descendants(uint32_t root, uint16_t *out) {
  static uint32_t seen_mark[MAX_UI_FRAMES], mark;
  static uint16_t stack[MAX_UI_FRAMES];
  if (++mark == 0) {
    memset(seen_mark, 0, sizeof(seen_mark));
    mark = 1;
  }
  uint32_t count = 0, depth = 0;
  seen_mark[root] = mark;
  stack[depth++] = static_cast<uint16_t>(root);
  while (depth) {
    uint32_t at = stack[--depth];
    for (uint32_t child = first_child[at]; child != NO_FRAME; child = next_sibling[child]) {
      if (seen_mark[child] == mark) continue;
      seen_mark[child] = mark;
      out[count++] = static_cast<uint16_t>(child);
      stack[depth++] = static_cast<uint16_t>(child);
    }
  }
  return count;
}

// A memo of a walk along the y anchors toward one target, good while its
// generation is the current one: 1 in progress (a cycle reads false, as the
// unmemoised walk does once it runs out of depth), 2 false, 3 true.
struct anchor_walk_memo_t {
  uint8_t state[MAX_UI_FRAMES];
  uint32_t generation[MAX_UI_FRAMES], current;

  void new_target() {
    if (++current == 0) {
      memset(generation, 0, sizeof(generation));
      current = 1;
    }
  }
  // True with the answer kept for the frame; otherwise its walk begins.
  bool known(uint32_t number, bool *answer) {
    if (generation[number] == current) return *answer = state[number] == 3, true;
    generation[number] = current;
    state[number] = 1;
    return false;
  }
  bool keep(uint32_t number, bool answer) {
    state[number] = answer ? 3 : 2;
    return answer;
  }
};

// The frame has a y anchor in use and each of them passes the test (given
// the anchor's frame and point).
template <typename Test>
static bool every_y_anchor(const ui_frame_t &frame, Test test) {
  bool any = false;
  for (const ui_anchor_t &anchor : frame.points.y) {
    if (!SCR_AnchorInUse(anchor)) continue;
    any = true;
    if (!test(relative_number(&frame, anchor.relative), static_cast<uint32_t>(anchor.point & 0x7f))) return false;
  }
  return any;
}

static anchor_walk_memo_t follows_memo;

static void new_follow_target() { follows_memo.new_target(); }

static bool follows(uint32_t number, uint32_t target) {
  bool answer;
  if (follows_memo.known(number, &answer)) return answer;
  return follows_memo.keep(number, every_y_anchor(frames[number], [&](uint32_t relative, uint32_t point) {
    if (relative >= num_frames) return false;
    return relative == target ? point == FPP_MIN : follows(relative, target);
  }));
}

bool SCR_FollowsTop(const ui_frame_t *frame, uint32_t target, uint32_t depth) {
  if (depth > num_frames || frame->number >= num_frames) return false;
  new_follow_target();
  return follows(frame->number, target);
}

// Top distances, memoised until a height changes.
static float abs_y_value[MAX_UI_FRAMES];
static uint32_t abs_y_generation[MAX_UI_FRAMES], abs_y_busy[MAX_UI_FRAMES], abs_generation;

static float abs_y(uint32_t number) {
  if (number == 0 || number >= num_frames) return 0.0f;
  const ui_frame_t &frame = frames[number];
  const ui_anchor_t &anchor = frame.points.y[FPP_MIN];
  if (!SCR_AnchorInUse(anchor)) return 0.0f;
  if (abs_y_generation[number] == abs_generation) return abs_y_value[number];
  if (abs_y_busy[number] == abs_generation) return 0.0f;  // a cycle of top anchors
  abs_y_busy[number] = abs_generation;
  uint32_t relative = relative_number(&frame, anchor.relative);
  float offset = static_cast<float>(anchor.offset) / UI_UNITS;
  float value;
  if (relative >= num_frames) {
    value = -offset;
  } else {
    value = abs_y(relative) - offset;
    if ((anchor.point & 0x7f) == FPP_MAX) value += frames[relative].size[1];
  }
  abs_y_value[number] = value;
  abs_y_generation[number] = abs_generation;
  return value;
}

static void forget_abs_y() {
  if (++abs_generation == 0) {
    memset(abs_y_generation, 0, sizeof(abs_y_generation));
    memset(abs_y_busy, 0, sizeof(abs_y_busy));
    abs_generation = 1;
  }
}

float scr_frame_abs_y(uint32_t number) {
  forget_abs_y();
  return abs_y(number);
}

void SCR_InferContainerHeights() {
  static uint16_t below[MAX_UI_FRAMES];
  build_children();
  forget_abs_y();
  for (uint32_t n = num_frames; n-- > 1;) {
    ui_frame_t &frame = frames[n];
    const ui_anchor_t *y = frame.points.y;
    if (SCR_FrameType(&frame) != FT_FRAME || frame.size[1] > 0.0f || SCR_AnchorInUse(y[FPP_MIN]) ||
        SCR_AnchorInUse(y[FPP_MID]) || !SCR_AnchorInUse(y[FPP_MAX]))
      continue;
    float a = abs_y(n);
    float b = 0.0f;
    uint32_t count = descendants(n, below);
    below[count++] = static_cast<uint16_t>(n);
    for (uint32_t k = 0; k < count; k++) {
      const ui_frame_t &j = frames[below[k]];
      if (j.size[1] != 0.0f) b = std::fmax(b, abs_y(below[k]) - a + j.size[1]);
    }
    if (b > 0.0f) {
      frame.size[1] = b;
      forget_abs_y();
    }
  }
}

// Who reads each frame's rectangle, for a container that grows: the frames
// anchored to it (by axis and point), the children that take their
// parent's rectangle and the frames in the rows of a rows list.
struct layout_reader_t {
  uint16_t frame;
  uint8_t axis;   // 0 x, 1 y, 2 the whole rectangle
  uint8_t point;  // FPP_MIN, FPP_MID or FPP_MAX
};
static layout_reader_t readers[8 * MAX_UI_FRAMES];
static uint32_t reader_start[MAX_UI_FRAMES + 1];

static bool takes_parent_rect(uint32_t type) {
  return type == FT_SIMPLESTATUSBAR || type == FT_COMMANDBUTTON || type == FT_SEGMENTEDSTATUSBAR;
}

static bool rows_ancestor(uint32_t number, uint32_t *list, uint32_t *row);

static void build_readers() {
  memset(reader_start, 0, sizeof(reader_start));
  auto each_read = [](auto &&visit) {
    for (uint32_t r = 1; r < num_frames; r++) {
      const ui_frame_t &frame = frames[r];
      for (int axis = 0; axis < 2; axis++)
        for (const ui_anchor_t &anchor : axis ? frame.points.y : frame.points.x) {
          uint32_t point = anchor.point & 0x7f;
          visit(relative_number(&frame, anchor.relative), layout_reader_t{static_cast<uint16_t>(r),
                static_cast<uint8_t>(axis), static_cast<uint8_t>(point == FPP_MID || point == FPP_MAX ? point : uint32_t{FPP_MIN})});
        }
      if (takes_parent_rect(SCR_FrameType(&frame))) visit(frame.parent, layout_reader_t{static_cast<uint16_t>(r), 2, 0});
      uint32_t list, row;
      if (rows_ancestor(r, &list, &row)) visit(list, layout_reader_t{static_cast<uint16_t>(r), 2, 0});
    }
  };
  each_read([](uint32_t target, layout_reader_t) {
    if (target < num_frames) reader_start[target + 1]++;
  });
  for (uint32_t n = 0; n < num_frames; n++) reader_start[n + 1] += reader_start[n];
  static uint32_t fill[MAX_UI_FRAMES];
  memcpy(fill, reader_start, num_frames * sizeof(uint32_t));
  each_read([](uint32_t target, layout_reader_t reader) {
    if (target < num_frames) readers[fill[target]++] = reader;
  });
}

static float bound(const ui_rect_t &rect, int axis, int point) {
  float low, high;
  SCR_GetAxisBounds(rect, axis == 0, &low, &high);
  return point == FPP_MID ? (low + high) / 2.0f : point == FPP_MAX ? high : low;
}

static bool fitted(const ui_frame_t &frame) {
  return SCR_FrameHas(&frame, FF_FIT_CONTENT) && !frame.payloadLength &&
         !(SCR_AnchorInUse(frame.points.y[FPP_MIN]) && SCR_AnchorInUse(frame.points.y[FPP_MAX]));
}

// The frames whose rectangles a frame's own reads: its anchors' frames (the
// zeroed first anchor of an axis without any), the parent of a frame that
// takes its parent's rectangle, and the rows list it lies in. The root and
// frames outside the decode are left out: they are always placed.
static uint32_t rect_reads(uint32_t number, uint32_t out[8]) {
  const ui_frame_t &frame = frames[number];
  if (frame.number != number) return 0;  // never decoded: reads as the root
  uint32_t count = 0;
  auto add = [&](uint32_t n) {
    if (n && n < num_frames && frames[n].number == n) out[count++] = n;
  };
  for (const ui_anchor_t *axis : {frame.points.x, frame.points.y}) {
    if (!any_anchor(axis)) add(relative_number(&frame, axis[FPP_MIN].relative));
    for (int point = 0; point < 3; point++)
      if (SCR_AnchorInUse(axis[point])) add(relative_number(&frame, axis[point].relative));
  }
  if (takes_parent_rect(SCR_FrameType(&frame))) add(frame.parent);
  uint32_t list, row;
  if (rows_ancestor(number, &list, &row)) add(list);
  return count;
}

// Frames whose rectangle reads loop back to it, or lead into such a loop.
// There the order in which rectangles are first asked for decides what a
// loop reads, so a container with one below it keeps to the order of its
// plain walk. The others are settled from the frames that read nothing
// not settled yet.
static uint8_t looped[MAX_UI_FRAMES];

static void find_loops() {
  static uint32_t reads[MAX_UI_FRAMES][8], unsettled[MAX_UI_FRAMES], read_by[MAX_UI_FRAMES + 1];
  static uint16_t read_by_list[8 * MAX_UI_FRAMES], queue[MAX_UI_FRAMES];
  memset(read_by, 0, (num_frames + 1) * sizeof(uint32_t));
  uint32_t count = 0;
  for (uint32_t n = 1; n < num_frames; n++) {
    unsettled[n] = rect_reads(n, reads[n]);
    looped[n] = unsettled[n] != 0;
    if (!looped[n]) queue[count++] = static_cast<uint16_t>(n);
    for (uint32_t k = 0; k < unsettled[n]; k++) read_by[reads[n][k] + 1]++;
  }
  for (uint32_t n = 0; n < num_frames; n++) read_by[n + 1] += read_by[n];
  static uint32_t at[MAX_UI_FRAMES];
  memcpy(at, read_by, num_frames * sizeof(uint32_t));
  for (uint32_t n = 1; n < num_frames; n++)
    for (uint32_t k = 0; k < unsettled[n]; k++) read_by_list[at[reads[n][k]]++] = static_cast<uint16_t>(n);
  for (uint32_t k = 0; k < count; k++) {
    uint32_t settled = queue[k];
    for (uint32_t r = read_by[settled]; r < read_by[settled + 1]; r++) {
      uint32_t reader = read_by_list[r];
      if (--unsettled[reader] == 0) {
        looped[reader] = 0;
        queue[count++] = static_cast<uint16_t>(reader);
      }
    }
  }
}

// Gathering a container's children by subtrees. A subtree whose every
// frame follows its head's top, or hangs from its head (anchored to it at
// any point, or to a frame below it that does), follows the top of whatever
// its head follows (the anchors below it do not loop), so its lowest bottom
// is taken whole and kept until a frame in it changes. Footers hung from a
// container's bottom thus cost nothing more than the frames above them.
static uint8_t whole_follows[MAX_UI_FRAMES], lowest_known[MAX_UI_FRAMES], settled_below[MAX_UI_FRAMES];
static float lowest_below[MAX_UI_FRAMES];  // NaN: no frame with a height
static uint16_t parent_of[MAX_UI_FRAMES];
// Where each frame's subtree begins and ends in a walk down the children
// lists: r lies below h when enter[h] < enter[r] < leave[h]. Frames on a
// loop of parent links are not walked (0, 0).
static uint32_t subtree_enter[MAX_UI_FRAMES], subtree_leave[MAX_UI_FRAMES];

// Parents and children, heads first; frames on a loop of parent links (and
// those below them) are left out.
static uint32_t subtrees_in_order(uint16_t *order) {
  uint32_t count = 0;
  for (uint32_t n = 0; n < num_frames; n++) {
    uint32_t parent = frames[n].parent;
    parent_of[n] = n && parent < num_frames && parent != n ? static_cast<uint16_t>(parent) : NO_FRAME;
    if (parent_of[n] == NO_FRAME) order[count++] = static_cast<uint16_t>(n);
  }
  for (uint32_t k = 0; k < count; k++)
    for (uint32_t child = first_child[order[k]]; child != NO_FRAME; child = next_sibling[child])
      order[count++] = static_cast<uint16_t>(child);
  return count;
}

static void number_subtrees() {
  static uint16_t stack[MAX_UI_FRAMES];
  static uint16_t next_child[MAX_UI_FRAMES];
  memset(subtree_enter, 0, num_frames * sizeof(uint32_t));
  memset(subtree_leave, 0, num_frames * sizeof(uint32_t));
  uint32_t clock = 1;
  for (uint32_t root = 0; root < num_frames; root++) {
    if (parent_of[root] != NO_FRAME) continue;
    uint32_t depth = 0;
    stack[depth++] = static_cast<uint16_t>(root);
    subtree_enter[root] = clock++;
    next_child[root] = first_child[root];
    while (depth) {
      uint32_t at = stack[depth - 1];
      uint32_t child = next_child[at];
      if (child == NO_FRAME) {
        subtree_leave[at] = clock++;
        depth--;
        continue;
      }
      next_child[at] = next_sibling[child];
      subtree_enter[child] = clock++;
      next_child[child] = first_child[child];
      stack[depth++] = static_cast<uint16_t>(child);
    }
  }
}

static bool below(uint32_t number, uint32_t head) {
  return subtree_enter[head] < subtree_enter[number] && subtree_enter[number] < subtree_leave[head];
}

static anchor_walk_memo_t hangs_memo;

// Every y anchor of the frame leads to `head` without leaving its subtree.
static bool hangs(uint32_t number, uint32_t head) {
  bool answer;
  if (hangs_memo.known(number, &answer)) return answer;
  return hangs_memo.keep(number, every_y_anchor(frames[number], [&](uint32_t relative, uint32_t) {
    return relative == head || (relative < num_frames && below(relative, head) && hangs(relative, head));
  }));
}

static void prepare_subtrees() {
  static uint16_t order[MAX_UI_FRAMES];
  find_loops();
  memset(lowest_known, 0, sizeof(lowest_known));
  memset(settled_below, 0, sizeof(settled_below));
  memset(whole_follows, 0, sizeof(whole_follows));
  uint32_t count = subtrees_in_order(order);
  number_subtrees();
  for (uint32_t k = count; k-- > 0;) {
    uint32_t head = order[k];
    bool whole = true, settled = true;
    for (uint32_t child = first_child[head]; child != NO_FRAME; child = next_sibling[child]) {
      settled = settled && !looped[child] && settled_below[child];
      if (!whole) continue;
      hangs_memo.new_target();
      new_follow_target();
      whole = whole_follows[child] && (hangs(child, head) || follows(child, head));
    }
    whole_follows[head] = whole;
    settled_below[head] = settled;
  }
}

static float bottom_of(uint32_t number) {
  const ui_rect_t *rect = SCR_LayoutRect(&frames[number]);
  return rect->h > 0.0f ? rect->y + rect->h : NAN;
}

static float lowest_in(uint32_t head) {
  if (lowest_known[head]) return lowest_below[head];
  float lowest = NAN;
  for (uint32_t child = first_child[head]; child != NO_FRAME; child = next_sibling[child])
    lowest = std::fmax(lowest, std::fmax(bottom_of(child), lowest_in(child)));
  lowest_below[head] = lowest;
  lowest_known[head] = 1;
  return lowest;
}

// The lowest bottom of the frames below `head` that follow the container's
// top (the current follow target).
static float followers_bottom(uint32_t head, uint32_t container) {
  float lowest = NAN;
  for (uint32_t child = first_child[head]; child != NO_FRAME; child = next_sibling[child]) {
    if (follows(child, container)) {
      lowest = std::fmax(lowest, bottom_of(child));
      if (whole_follows[child]) {
        lowest = std::fmax(lowest, lowest_in(child));
        continue;
      }
    }
    lowest = std::fmax(lowest, followers_bottom(child, container));
  }
  return lowest;
}

// The same, frame by frame, in the order of a plain walk.
static float followers_bottom_walk(uint32_t container) {
  static uint16_t below[MAX_UI_FRAMES];
  float lowest = NAN;
  uint32_t count = descendants(container, below);
  for (uint32_t k = 0; k < count; k++)
    if (follows(below[k], container)) lowest = std::fmax(lowest, bottom_of(below[k]));
  return lowest;
}

// A container changed: the lowest bottoms kept for the subtrees holding it
// are gone (a subtree's is kept only while those of the subtrees inside it
// are, so the walk up stops at the first already gone).
static void forget_lowest_above(uint32_t number) {
  for (uint32_t at = parent_of[number]; at != NO_FRAME && lowest_known[at]; at = parent_of[at]) lowest_known[at] = 0;
}

// While containers are fitted: the placed frames whose rectangle may come
// out otherwise when computed again although nothing they read changed. A
// frame on a loop of reads reads what the loop held last; a frame whose
// first computation stored a width or height it derived is computed with
// that size the next time (a text then wraps at it).
static uint8_t fitting;
static uint16_t unsteady[MAX_UI_FRAMES];
static uint32_t unsteady_count;
static uint8_t unsteady_listed[MAX_UI_FRAMES];

static void note_unsteady(uint32_t number) {
  if (unsteady_listed[number]) return;  // placed again while listed
  unsteady_listed[number] = 1;
  unsteady[unsteady_count++] = static_cast<uint16_t>(number);
}

static void forget_unsteady() {
  for (uint32_t k = 0; k < unsteady_count; k++) unsteady_listed[unsteady[k]] = 0;
  unsteady_count = 0;
}

// A container grew from `before` to `after`. Once a placed rectangle read
// a part of it that changed, every rectangle would be computed again; those
// that would come out as they are keep their place: what read no part that
// changed and reads nothing else that is computed again, directly or
// through others. So growth costs the frames it moves, and a chain of
// containers with footers lays out once.
static void replace_after_growth(uint32_t number, const ui_rect_t &before, const ui_rect_t &after) {
  static uint16_t moved[MAX_UI_FRAMES];
  uint32_t count = 0;
  auto unplace = [&](uint32_t n) {
    if (!runtimes[n].placed) return;
    runtimes[n].placed = 0;
    forget_lowest_above(n);
    moved[count++] = static_cast<uint16_t>(n);
  };
  forget_lowest_above(number);
  // A list box's height decides its rows.
  bool seen = SCR_FrameType(&frames[number]) == FT_LISTBOX && before.h != after.h;
  for (uint32_t k = reader_start[number]; k < reader_start[number + 1]; k++) {
    const layout_reader_t &reader = readers[k];
    bool changed = reader.axis == 2
                       ? memcmp(&before, &after, sizeof(before)) != 0
                       : bound(before, reader.axis, reader.point) != bound(after, reader.axis, reader.point);
    if (changed) unplace(reader.frame);
  }
  // Nothing placed read what changed: no rectangle would be computed again.
  if (!count && !seen) return;

  for (uint32_t k = 0; k < unsteady_count; k++) unplace(unsteady[k]);
  forget_unsteady();
  for (uint32_t k = 0; k < count; k++)
    for (uint32_t r = reader_start[moved[k]]; r < reader_start[moved[k] + 1]; r++) unplace(readers[r].frame);
}

static void fit_containers() {
  uint32_t first = 1;
  while (first < num_frames && !fitted(frames[first])) first++;
  if (first >= num_frames) return;
  build_children();
  build_readers();
  prepare_subtrees();
  fitting = 1;
  forget_unsteady();
  for (uint32_t i = first; i < num_frames; i++) {
    ui_frame_t &frame = frames[i];
    if (!fitted(frame)) continue;
    float top = SCR_LayoutRect(&frame)->y;
    new_follow_target();
    float bottom = std::fmax(top, settled_below[i] ? followers_bottom(i, i) : followers_bottom_walk(i));
    float needed = bottom - top + frame.value;
    if (SCR_LayoutRect(&frame)->h < needed) {
      ui_rect_t before = *SCR_LayoutRect(&frame);
      frame.size[1] = needed;
      runtimes[i].placed = 0;
      replace_after_growth(i, before, *SCR_LayoutRect(&frame));
    }
  }
  fitting = 0;
}

static ui_size_t text_size(const ui_frame_t *frame, const char *text, uint32_t spec_offset, float wrap) {
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, spec_offset, &spec);
  ui_text_t record;
  SCR_GetDrawText(&record, frame, text, &spec, wrap);
  return SCR_MeasureText(&record, true);
}

static const ui_frame_t *rows_list_of(const ui_frame_t *row);

const ui_rect_t *SCR_LayoutRect(ui_frame_t *frame) {
  if (layout_fit_pending) {
    layout_fit_pending = 0;
    fit_containers();
  }
  uint32_t number = frame->number;
  if (number >= MAX_UI_FRAMES) return &runtimes[0].rect;
  layout_runtime_t &runtime = runtimes[number];
  if (runtime.placed) return &runtime.rect;
  runtime.placed = 1;
  if (fitting && number < num_frames && looped[number]) note_unsteady(number);
  ui_rect_t &rect = runtime.rect;
  bool has_w = frame->size[0] > 0.0f, has_h = frame->size[1] > 0.0f;
  const ui_anchor_t *ax = frame->points.x, *ay = frame->points.y;

  if (!SCR_LayoutContextFrameVisible(frame)) {
    float x, y, extent;
    SCR_SolveAxisPosition(frame, ax, true, false, 0.0f, &x, &extent);
    SCR_SolveAxisPosition(frame, ay, false, false, 0.0f, &y, &extent);
    rect = ui_rect_t{x, y, 0, 0};
    return &rect;
  }

  float mw = 0.0f, mh = 0.0f, extra = 0.0f;
  switch (SCR_FrameType(frame)) {
    case FT_FRAME:
    case FT_SIMPLEFRAME:
      if (SCR_FrameHas(frame, FF_FIT_CONTENT) && frame->payloadLength >= sizeof(ui_nametag_payload_t)) {
        ui_size_t size = SCR_MeasureSizeToContent(frame, root_width());
        mw = size.w;
        mh = size.h;
      }
      break;
    case FT_SIMPLESTATUSBAR:
    case FT_COMMANDBUTTON:
    case FT_SEGMENTEDSTATUSBAR:
      if (frame->size[0] == 0.0f && frame->size[1] == 0.0f && !any_anchor(ax) && !any_anchor(ay)) {
        rect = *SCR_LayoutRectByNumber(frame, ANCHOR_PARENT);
        return &rect;
      }
      if (!(has_w && has_h)) {
        const ui_rect_t *parent = SCR_LayoutRectByNumber(frame, ANCHOR_PARENT);
        mw = parent->w;
        mh = parent->h;
      }
      break;
    case FT_TEXT:
    case FT_STRING: {
      float wrap = has_w ? frame->size[0] : root_width();
      ui_size_t size = text_size(frame, SCR_GetStringValue(frame), 0, wrap);
      mw = size.w;
      mh = size.h;
      if (frame->size[0] == 0.0f && frame->textLength)
        mw = static_cast<float>(frame->textLength) * text_size(frame, " ", 0, 0.0f).w;
      if (SCR_FrameHas(frame, FF_FIT_CONTENT) && has_w && has_h) {
        float full = text_size(frame, SCR_GetStringValue(frame), 0, frame->size[0]).h;
        extra = std::fmax(0.0f, full - text_size(frame, "", 0, frame->size[0]).h);
      }
      break;
    }
    case FT_NAMETAG: {
      ui_size_t size = SCR_FrameHas(frame, FF_FIT_CONTENT)
                           ? SCR_MeasureSizeToContent(frame, root_width())
                           : text_size(frame, SCR_GetStringValue(frame), 36, root_width());
      mw = size.w;
      mh = size.h;
      break;
    }
    default:
      break;
  }
  if (frame->size[0] == 0.0f && !(SCR_AnchorInUse(ax[FPP_MIN]) && SCR_AnchorInUse(ax[FPP_MAX]))) frame->size[0] = mw;
  if (frame->size[1] == 0.0f && !(SCR_AnchorInUse(ay[FPP_MIN]) && SCR_AnchorInUse(ay[FPP_MAX]))) frame->size[1] = mh;
  bool stored = (!has_w && frame->size[0] > 0.0f) || (!has_h && frame->size[1] > 0.0f);
  if (fitting && number < num_frames && stored) note_unsteady(number);

  float x, w, y, h;
  SCR_SolveAxisPosition(frame, ax, true, has_w, frame->size[0], &x, &w);
  SCR_SolveAxisPosition(frame, ay, false, has_h, frame->size[1] + extra, &y, &h);
  rect = ui_rect_t{x, y, w, h};
  if (SCR_FrameHas(frame, FF_FULL_WIDTH)) {
    rect.x = 0.0f;
    rect.w = SCR_UICanvasWidth();
  }
  const ui_frame_t *row;
  uint32_t first;
  bool is_row;
  if (SCR_FrameRowsScroll(frame, &row, &first, &is_row)) {
    if (!SCR_LayoutFrameRowsVisible(frame)) rect.w = rect.h = 0.0f;
    if (is_row) rect.y -= static_cast<float>(first) * SCR_PayloadFloat(rows_list_of(row), 60);
  }
  return &rect;
}

void SCR_LayoutPlaceFrame(const ui_frame_t *frame, const ui_rect_t *rect) {
  if (!frame || !rect || frame->number >= MAX_UI_FRAMES) return;
  runtimes[frame->number].rect = *rect;
  runtimes[frame->number].placed = 1;
}

// Rows lists.

bool SCR_LayoutIsRowsList(const ui_frame_t *frame) {
  return SCR_FrameType(frame) == FT_LISTBOX && frame->payloadLength >= LISTBOX_PAYLOAD_MIN &&
         memcmp(frame->payload + offsetof(ui_listbox_payload_t, rows_tag), "FRAME_ROWS", 11) == 0;
}

static const ui_frame_t *rows_list_of(const ui_frame_t *row) {
  return row->parent < num_frames ? &frames[row->parent] : &frames[0];
}

// The rows of a list (its direct children but scroll bars) and the index of
// one of them, counted once a decode.
static uint32_t row_count(const ui_frame_t *list, const ui_frame_t *row, uint32_t *index) {
  if (list->number >= MAX_UI_FRAMES) return 0;
  layout_runtime_t &counted = runtimes[list->number];
  if (!counted.rows_counted) {
    uint32_t count = 0;
    for (uint32_t j = 1; j < num_frames; j++) {
      const ui_frame_t &f = frames[j];
      if (f.parent != list->number || j == list->number || SCR_FrameType(&f) == FT_SCROLLBAR) continue;
      runtimes[j].row_index = static_cast<uint16_t>(count++);
    }
    counted.row_total = static_cast<uint16_t>(count);
    counted.rows_counted = 1;
  }
  if (index && row && row->number < MAX_UI_FRAMES && row->parent == list->number) *index = runtimes[row->number].row_index;
  return counted.row_total;
}

static uint32_t visible_rows(float height, float row_height) {
  float rows = std::floor(height / row_height + 0.0001f);
  return rows >= 1.0f ? (rows < 65536.0f ? static_cast<uint32_t>(rows) : 65536u) : 1u;
}

static uint32_t first_visible_row(ui_frame_t *list, uint32_t rows, uint32_t visible) {
  float value = std::fmin(std::fmax(list->value, 0.0f), 1.0f);
  if (!(value == value)) value = 0.0f;
  uint32_t hidden = rows > visible ? rows - visible : 0;
  return static_cast<uint32_t>(std::lround(static_cast<float>(hidden) * value));
}

// The nearest list box above a frame and the row on the way to it, found
// once a decode for every frame on the walk: each rectangle asks, and deep
// parent chains would make every ask a walk of its own.
static bool rows_ancestor(uint32_t number, uint32_t *list, uint32_t *row) {
  static uint16_t path[MAX_UI_FRAMES];
  static uint32_t on_path[MAX_UI_FRAMES], walk;
  if (number >= MAX_UI_FRAMES) return false;
  if (++walk == 0) {
    memset(on_path, 0, sizeof(on_path));
    walk = 1;
  }
  uint32_t length = 0, at = number;
  uint8_t known = 1;  // none, unless the walk finds one
  uint16_t found_list = 0, found_row = 0;
  for (;;) {
    const layout_runtime_t &memo = runtimes[at];
    if (memo.rows_known) {
      known = memo.rows_known;
      found_list = memo.rows_list;
      found_row = memo.rows_row;
      break;
    }
    path[length++] = static_cast<uint16_t>(at);
    on_path[at] = walk;
    uint32_t parent = frames[at].parent;
    if (parent == 0 || parent >= num_frames) break;  // the root or outside
    if (SCR_FrameType(&frames[parent]) == FT_LISTBOX) {
      bool rows = SCR_LayoutIsRowsList(&frames[parent]) && SCR_FrameType(&frames[at]) != FT_SCROLLBAR;
      known = rows ? 2 : 1;
      found_list = static_cast<uint16_t>(parent);
      found_row = static_cast<uint16_t>(at);
      break;
    }
    if (on_path[parent] == walk) break;  // a cycle without a list box
    at = parent;
  }
  for (uint32_t k = 0; k < length; k++) {
    layout_runtime_t &memo = runtimes[path[k]];
    memo.rows_known = known;
    memo.rows_list = found_list;
    memo.rows_row = found_row;
  }
  *list = found_list;
  *row = found_row;
  return known == 2;
}

bool SCR_FrameRowsScroll(const ui_frame_t *frame, const ui_frame_t **row, uint32_t *first_row, bool *is_row) {
  uint32_t list_number, row_number;
  if (!rows_ancestor(frame->number, &list_number, &row_number)) return false;
  ui_frame_t *list = &frames[list_number];
  *row = &frames[row_number];
  *is_row = *row == frame;
  float row_height = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, row_height));
  *first_row = 0;
  if (row_height > 0.0f) {
    uint32_t rows = row_count(list, nullptr, nullptr);
    *first_row = first_visible_row(list, rows, visible_rows(SCR_LayoutRect(list)->h, row_height));
  }
  return true;
}

bool SCR_LayoutFrameRowsVisible(const ui_frame_t *frame) {
  if (SCR_FrameType(frame) == FT_SCROLLBAR) return true;
  const ui_frame_t *row;
  uint32_t first;
  bool is_row;
  if (!SCR_FrameRowsScroll(frame, &row, &first, &is_row)) return true;
  ui_frame_t *list = const_cast<ui_frame_t *>(rows_list_of(row));
  float row_height = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, row_height));
  if (!(row_height > 0.0f)) return true;
  uint32_t index = 0;
  row_count(list, row, &index);
  uint32_t visible = visible_rows(SCR_LayoutRect(list)->h, row_height);
  return index >= first && index - first < visible;
}

uint32_t SCR_LayoutListBoxVisibleRows(const ui_frame_t *list, const ui_rect_t *rect) {
  float row_height = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, row_height));
  if (!(row_height > 0.0f)) row_height = 0.018f;
  return visible_rows(rect->h, row_height);
}

// A list's rows are the non-empty lines of its text (at most 2047
// characters of it), as its drawer shows them.
uint32_t SCR_LayoutTextRows(const char *text) {
  uint32_t rows = 0;
  if (!text) return 0;
  const char *end = text + strnlen(text, 2047);
  for (const char *p = text; p < end;) {
    const char *line_end = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!line_end) line_end = end;
    if (line_end > p) rows++;
    p = line_end + 1;
  }
  return rows;
}

bool SCR_LayoutTextRow(const char *text, uint32_t row, char *out, size_t size) {
  if (!text || !size) return false;
  const char *end = text + strnlen(text, 2047);
  for (const char *p = text; p < end;) {
    const char *line_end = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!line_end) line_end = end;
    if (line_end > p && row-- == 0) {
      snprintf(out, size, "%.*s", static_cast<int>(line_end - p), p);
      return true;
    }
    p = line_end + 1;
  }
  return false;
}

uint32_t SCR_LayoutListBoxMaxScroll(ui_frame_t *list) {
  uint32_t rows = SCR_LayoutIsRowsList(list) ? row_count(list, nullptr, nullptr) : SCR_LayoutTextRows(list->text);
  ui_rect_t rect = *SCR_LayoutRect(list);
  float inset = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, inset));
  if (std::isfinite(inset)) rect = ui_rect_t{rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset};
  uint32_t visible = SCR_LayoutListBoxVisibleRows(list, &rect);
  return rows > visible ? rows - visible : 0;
}

// Text areas.

static ui_frame_t *first_child_of_type(const ui_frame_t *frame, uint32_t type) {
  for (uint32_t j = 1; j < num_frames; j++)
    if (frames[j].parent == frame->number && j != frame->number && SCR_FrameType(&frames[j]) == type) return &frames[j];
  return nullptr;
}

ui_rect_t SCR_LayoutTextAreaView(const ui_frame_t *frame, const ui_rect_t *rect) {
  float inset = SCR_PayloadFloat(frame, offsetof(ui_textarea_payload_t, inset));
  if (!std::isfinite(inset)) inset = 0.0f;
  ui_rect_t view{rect->x + inset, rect->y + inset, std::fmax(0.0f, rect->w - 2 * inset),
                 std::fmax(0.0f, rect->h - 2 * inset)};
  if (ui_frame_t *bar = first_child_of_type(frame, FT_SCROLLBAR)) {
    float width = SCR_LayoutRect(bar)->w;
    if (width > 0.0f && width < view.w) view.w -= width;
  }
  return view;
}

float SCR_LayoutTextAreaMaxScroll(ui_frame_t *frame) {
  ui_rect_t view = SCR_LayoutTextAreaView(frame, SCR_LayoutRect(frame));
  if (!(view.w > 0.0f) || !(view.h > 0.0f) || !re.MeasureText) return 0.0f;
  ui_font_spec_t spec{};
  spec.align = UI_FontAlign(UI_ALIGN_CENTER, UI_ALIGN_CENTER);
  spec.font = SCR_PayloadU16(frame, offsetof(ui_textarea_payload_t, font));
  ui_text_t record;
  SCR_GetDrawText(&record, frame, SCR_GetStringValue(frame), &spec, view.w);
  return std::fmax(0.0f, SCR_MeasureText(&record, true).h - view.h);
}
