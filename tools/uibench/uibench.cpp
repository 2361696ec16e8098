// uibench: the layout work of one screen update for one layer: the stored
// blob decoded, every frame's rectangle laid out (as the tooltip pass and
// the drawers ask for them) and one hit test, for a layout of N frames in
// three shapes. Flat: N frames side by side on the root. Chain: N frames of
// FF_FIT_CONTENT containers, each inside the one before and anchored to
// its top, with a box at the bottom that every container grows to hold.
// Chain with footers: the same, each container also holding a footer
// anchored to its bottom (hung below it, or inside along its bottom edge),
// so that each container's growth moves a frame already placed. Every
// shape should cost what a flat layout of its size costs. Each shape is
// measured twice: as a layout the host has just sent (decoded and laid
// out afresh), and as the screen update draws it again in the frames after
// (the same bytes, nothing it reads changed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/ui/layout.h"
#include "common/net/msg.h"

namespace {

ui_anchor_t anchor(uint8_t point, uint8_t relative, float offset) {
  return ui_anchor_t{static_cast<uint8_t>(0x80 | point), relative, static_cast<int16_t>(offset * 32767.0f)};
}

ui_frame_t frame(uint32_t number, uint32_t type, uint32_t flags) {
  ui_frame_t f{};
  f.number = number;
  f.flagsvalue = type | flags;
  f.color = 0xffffffff;
  f.tex.coord[1] = f.tex.coord[3] = 255;
  return f;
}

// The stored form of a layer: its length, then the frame records and the
// end marker.
std::vector<uint8_t> blob_of(const std::vector<ui_frame_t> &list) {
  static uint8_t storage[1 << 20];
  sizebuf_t out;
  SZ_Init(&out, storage, sizeof(storage));
  ui_frame_t base{};
  base.tex.coord[1] = base.tex.coord[3] = 255;
  for (const ui_frame_t &f : list) {
    MSG_WriteDeltaUIFrame(&out, &base, &f, true);
    MSG_WriteByte(&out, 0);  // no payload
  }
  MSG_WriteLong(&out, 0);
  MSG_WriteShort(&out, 0);
  std::vector<uint8_t> blob(4 + out.cursize);
  uint32_t length = out.cursize;
  memcpy(blob.data(), &length, 4);
  memcpy(blob.data() + 4, storage, length);
  return blob;
}

std::vector<uint8_t> flat(uint32_t count) {
  std::vector<ui_frame_t> list;
  for (uint32_t n = 1; n < count; n++) {
    ui_frame_t f = frame(n, FT_BACKDROP, 0);
    f.points.x[FPP_MIN] = anchor(FPP_MIN, 0, 0.02f * static_cast<float>(n % 32));
    f.points.y[FPP_MIN] = anchor(FPP_MIN, 0, -0.015f * static_cast<float>(n / 32));
    f.size[0] = 0.02f;
    f.size[1] = 0.015f;
    list.push_back(f);
  }
  return blob_of(list);
}

std::vector<uint8_t> chain(uint32_t count) {
  std::vector<ui_frame_t> list;
  for (uint32_t n = 1; n + 1 < count; n++) {
    ui_frame_t f = frame(n, FT_FRAME, FF_FIT_CONTENT);
    f.parent = static_cast<uint16_t>(n - 1);
    f.points.x[FPP_MIN] = anchor(FPP_MIN, ANCHOR_PARENT, 0.0002f);
    f.points.y[FPP_MIN] = anchor(FPP_MIN, ANCHOR_PARENT, -0.0002f);
    f.size[0] = 0.5f;
    f.size[1] = 0.001f;
    list.push_back(f);
  }
  ui_frame_t box = frame(count - 1, FT_BACKDROP, 0);
  box.parent = static_cast<uint16_t>(count - 2);
  box.points.y[FPP_MIN] = anchor(FPP_MIN, ANCHOR_PARENT, -0.001f);
  box.size[0] = box.size[1] = 0.05f;
  list.push_back(box);
  return blob_of(list);
}

// Containers and footers in turn, N frames in all: each footer's top is its
// container's bottom (hung below), or its bottom is (inside).
std::vector<uint8_t> chain_with_footers(uint32_t count, bool inside) {
  std::vector<ui_frame_t> list;
  uint32_t container = 0;
  for (uint32_t n = 1; n + 1 < count; n += 2) {
    ui_frame_t f = frame(n, FT_FRAME, FF_FIT_CONTENT);
    f.parent = static_cast<uint16_t>(container);
    f.points.x[FPP_MIN] = anchor(FPP_MIN, ANCHOR_PARENT, 0.0002f);
    f.points.y[FPP_MIN] = anchor(FPP_MIN, ANCHOR_PARENT, -0.0005f);
    f.size[0] = 0.5f;
    f.size[1] = 0.001f;
    f.value = 0.0005f;
    list.push_back(f);
    ui_frame_t footer = frame(n + 1, FT_BACKDROP, 0);
    footer.parent = static_cast<uint16_t>(n);
    footer.points.y[inside ? FPP_MAX : FPP_MIN] = anchor(FPP_MAX, ANCHOR_PARENT, inside ? 0.0002f : -0.0002f);
    footer.size[0] = footer.size[1] = 0.002f;
    list.push_back(footer);
    container = n;
  }
  return blob_of(list);
}

void lay_out(benchmark::State &state, const std::vector<uint8_t> &blob, bool again) {
  for (auto _ : state) {
    if (again)
      SCR_LayoutLayer(blob.data(), 5);
    else
      SCR_ClearLayer(blob.data(), 5);
    SCR_LayoutUpdateTooltip(blob.data());
    benchmark::DoNotOptimize(SCR_LayoutHitTest(10.0f, 10.0f));
  }
  state.counters["frames"] = static_cast<double>(SCR_NumFrames());
  state.counters["outer height"] = SCR_NumFrames() > 1 ? static_cast<double>(SCR_LayoutRect(SCR_Frame(1))->h) : 0.0;
}

// The shapes, each measured at a few sizes as the host sent it and as it is
// drawn again.
struct shape_t {
  const char *name;
  std::vector<uint8_t> (*make)(uint32_t frames);
  std::vector<int> sizes;
};
const shape_t shapes[] = {
    {"FlatLayout", flat, {200, 800, 1024}},
    {"FitContentChain", chain, {200, 800, 1024}},
    {"ChainWithFootersBelow", [](uint32_t n) { return chain_with_footers(n, false); }, {200, 400, 800, 1024}},
    {"ChainWithFootersInside", [](uint32_t n) { return chain_with_footers(n, true); }, {200, 400, 800, 1024}},
};

}  // namespace

int main(int argc, char **argv) {
  for (const shape_t &shape : shapes)
    for (bool again : {false, true}) {
      std::string name = std::string("BM_") + shape.name + (again ? "DrawnAgain" : "");
      auto *bench = benchmark::RegisterBenchmark(name.c_str(), [&shape, again](benchmark::State &state) {
        lay_out(state, shape.make(static_cast<uint32_t>(state.range(0))), again);
      });
      for (int size : shape.sizes) bench->Arg(size);
      bench->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
