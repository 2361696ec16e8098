// The demo's HUD art: small TGA images drawn here in code (icons for the
// units and the command card, the panel, bar fill and highlight), so the
// stand-in game's HUD shows pictures rather than named boxes.
#include "tools/mkdemo/demo_art.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct rgba_t {
  uint8_t r, g, b, a;
};

class Picture {
 public:
  Picture(int width, int height, rgba_t fill) : w_(width), h_(height), pixels_(width * height, fill) {}

  void blend(int x, int y, rgba_t c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    rgba_t &p = pixels_[y * w_ + x];
    float a = c.a / 255.0f;
    p.r = static_cast<uint8_t>(p.r + (c.r - p.r) * a);
    p.g = static_cast<uint8_t>(p.g + (c.g - p.g) * a);
    p.b = static_cast<uint8_t>(p.b + (c.b - p.b) * a);
    p.a = static_cast<uint8_t>(p.a + (255 - p.a) * a);
  }
  template <typename Inside>
  void fill(rgba_t c, Inside inside) {
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++)
        if (inside(x + 0.5f, y + 0.5f)) blend(x, y, c);
  }
  void circle(float cx, float cy, float radius, rgba_t c) {
    fill(c, [&](float x, float y) { return std::hypot(x - cx, y - cy) <= radius; });
  }
  void box(float x0, float y0, float x1, float y1, rgba_t c) {
    fill(c, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
  }
  void polygon(const std::vector<std::pair<float, float>> &points, rgba_t c) {
    fill(c, [&](float x, float y) {
      bool inside = false;
      for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        auto [xi, yi] = points[i];
        auto [xj, yj] = points[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
      }
      return inside;
    });
  }
  // A vertical gradient behind everything and a bevelled frame.
  void button_face(rgba_t top, rgba_t bottom) {
    for (int y = 0; y < h_; y++) {
      float t = static_cast<float>(y) / static_cast<float>(h_ - 1);
      rgba_t c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t),
               static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
               static_cast<uint8_t>(top.b + (bottom.b - top.b) * t), 255};
      for (int x = 0; x < w_; x++) pixels_[y * w_ + x] = c;
    }
  }
  void bevel() {
    for (int i = 0; i < 3; i++) {
      rgba_t light{255, 255, 255, static_cast<uint8_t>(110 - 30 * i)},
          dark{0, 0, 0, static_cast<uint8_t>(150 - 40 * i)};
      for (int k = i; k < w_ - i; k++) {
        blend(k, i, light);
        blend(k, h_ - 1 - i, dark);
      }
      for (int k = i; k < h_ - i; k++) {
        blend(i, k, light);
        blend(w_ - 1 - i, k, dark);
      }
    }
  }
  void noise(int amount, uint32_t seed) {
    for (rgba_t &p : pixels_) {
      seed = seed * 1103515245u + 12345u;
      int d = static_cast<int>((seed >> 16) % (2 * amount + 1)) - amount;
      auto shift = [d](uint8_t v) { return static_cast<uint8_t>(std::min(255, std::max(0, v + d))); };
      p.r = shift(p.r);
      p.g = shift(p.g);
      p.b = shift(p.b);
    }
  }
  // Uncompressed 32-bit TGA, top-left origin.
  std::string tga() const {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(w_ & 0xff);
    out[13] = static_cast<char>(w_ >> 8);
    out[14] = static_cast<char>(h_ & 0xff);
    out[15] = static_cast<char>(h_ >> 8);
    out[16] = 32;
    out[17] = 0x28;
    for (const rgba_t &p : pixels_) {
      out += static_cast<char>(p.b);
      out += static_cast<char>(p.g);
      out += static_cast<char>(p.r);
      out += static_cast<char>(p.a);
    }
    return out;
  }

 private:
  int w_, h_;
  std::vector<rgba_t> pixels_;
};

constexpr rgba_t kWhite{255, 255, 255, 255};
constexpr rgba_t kShadow{0, 0, 0, 120};

rgba_t darker(rgba_t c, float f) {
  return rgba_t{static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f), c.a};
}

Picture icon_base(rgba_t color) {
  Picture p(64, 64, color);
  p.button_face(color, darker(color, 0.45f));
  return p;
}

std::string person(rgba_t background, rgba_t body) {
  Picture p = icon_base(background);
  p.circle(33, 22, 10, kShadow);
  p.polygon({{16, 58}, {22, 36}, {44, 36}, {50, 58}}, kShadow);
  p.circle(32, 20, 10, body);
  p.polygon({{15, 56}, {21, 34}, {43, 34}, {49, 56}}, body);
  p.bevel();
  return p.tga();
}

// A woolly body on four legs, looking left.
std::string critter(rgba_t background, rgba_t wool) {
  Picture p = icon_base(background);
  for (float x : {20.0f, 28.0f, 38.0f, 46.0f}) p.box(x, 40, x + 4, 54, kShadow);
  p.circle(30, 34, 13, wool);
  p.circle(42, 32, 11, wool);
  p.circle(16, 28, 7, darker(wool, 0.6f));
  p.bevel();
  return p.tga();
}

std::string building(rgba_t background, rgba_t walls, rgba_t roof) {
  Picture p = icon_base(background);
  p.box(14, 30, 50, 56, walls);
  p.polygon({{9, 32}, {32, 10}, {55, 32}}, roof);
  p.box(27, 40, 37, 56, darker(walls, 0.4f));
  p.bevel();
  return p.tga();
}

std::string command(rgba_t background, void (*glyph)(Picture &)) {
  Picture p = icon_base(background);
  glyph(p);
  p.bevel();
  return p.tga();
}

void move_glyph(Picture &p) {
  p.polygon({{32, 8}, {54, 32}, {40, 32}, {40, 56}, {24, 56}, {24, 32}, {10, 32}}, kWhite);
}
void stop_glyph(Picture &p) {
  p.polygon({{22, 8}, {42, 8}, {56, 22}, {56, 42}, {42, 56}, {22, 56}, {8, 42}, {8, 22}}, rgba_t{200, 30, 30, 255});
  p.box(16, 28, 48, 36, kWhite);
}
void scatter_glyph(Picture &p) {
  const float dots[5][2] = {{32, 32}, {14, 14}, {50, 14}, {14, 50}, {50, 50}};
  for (const auto &d : dots) p.circle(d[0], d[1], 6, kWhite);
}
void halt_glyph(Picture &p) {
  p.box(18, 14, 28, 50, kWhite);
  p.box(36, 14, 46, 50, kWhite);
}
void cancel_glyph(Picture &p) {
  p.polygon({{12, 18}, {18, 12}, {52, 46}, {46, 52}}, kWhite);
  p.polygon({{46, 12}, {52, 18}, {18, 52}, {12, 46}}, kWhite);
}

std::string panel() {
  Picture p(64, 64, rgba_t{58, 50, 42, 255});
  p.noise(7, 1);
  for (int i = 0; i < 64; i += 32) {
    p.box(0, static_cast<float>(i), 64, static_cast<float>(i + 1), rgba_t{0, 0, 0, 70});
    p.box(static_cast<float>(i), 0, static_cast<float>(i + 1), 64, rgba_t{0, 0, 0, 50});
  }
  return p.tga();
}

std::string solid(rgba_t color, int size) { return Picture(size, size, color).tga(); }

// Dusk over hills, for the loading screen.
std::string loading_background() {
  Picture p(128, 96, kWhite);
  p.button_face(rgba_t{20, 30, 70, 255}, rgba_t{170, 110, 60, 255});
  p.fill(rgba_t{30, 50, 30, 255}, [](float x, float y) { return y > 70 + 8 * std::sin(x / 14.0f); });
  p.fill(rgba_t{20, 36, 22, 255}, [](float x, float y) { return y > 80 + 6 * std::sin(x / 9.0f + 2); });
  p.circle(96, 30, 9, rgba_t{255, 230, 170, 200});
  p.noise(3, 7);
  return p.tga();
}

std::string bar_fill() {
  Picture p(8, 8, kWhite);
  p.box(0, 0, 8, 2, rgba_t{255, 255, 255, 255});
  p.box(0, 6, 8, 8, rgba_t{0, 0, 0, 70});
  return p.tga();
}

std::string highlight() {
  Picture p(64, 64, rgba_t{0, 0, 0, 0});
  p.fill(rgba_t{255, 255, 255, 230}, [](float x, float y) {
    float dx = std::fabs(x - 32) / 32, dy = std::fabs(y - 32) / 32;
    float d = std::max(dx, dy);
    return d > 0.82f && d <= 1.0f;
  });
  return p.tga();
}

// The window controls: a tick for check boxes, a slider's knob, and the
// faces of buttons and text fields.
std::string check_mark() {
  Picture p(32, 32, rgba_t{0, 0, 0, 0});
  p.polygon({{5, 16}, {9, 12}, {14, 18}, {25, 5}, {29, 9}, {14, 26}}, rgba_t{250, 215, 80, 255});
  return p.tga();
}

std::string slider_thumb() {
  Picture p(16, 16, kWhite);
  p.button_face(rgba_t{250, 220, 140, 255}, rgba_t{160, 110, 40, 255});
  p.bevel();
  return p.tga();
}

std::string button(rgba_t top, rgba_t bottom) {
  Picture p(32, 16, kWhite);
  p.button_face(top, bottom);
  p.bevel();
  return p.tga();
}

}  // namespace

std::vector<gvn_map::Member> DemoHudArt() {
  auto name = [](const char *base) { return std::string("UI\\Demo\\") + base + ".tga"; };
  return {
      {name("Panel"), panel()},
      {name("LoadingBackground"), loading_background()},
      {name("PanelEdge"), solid(rgba_t{190, 150, 70, 255}, 8)},
      {name("TooltipBackground"), solid(rgba_t{20, 16, 12, 230}, 8)},
      {name("BarFill"), bar_fill()},
      {name("Highlight"), highlight()},
      {name("CheckMark"), check_mark()},
      {name("SliderThumb"), slider_thumb()},
      {name("ButtonFace"), button(rgba_t{110, 80, 40, 255}, rgba_t{60, 40, 20, 255})},
      {name("ButtonPressed"), button(rgba_t{50, 35, 18, 255}, rgba_t{90, 65, 32, 255})},
      {name("Field"), solid(rgba_t{16, 14, 12, 235}, 8)},
      {name("BTNMove"), command(rgba_t{40, 140, 60, 255}, move_glyph)},
      {name("BTNStop"), command(rgba_t{70, 60, 60, 255}, stop_glyph)},
      {name("BTNScatter"), command(rgba_t{50, 90, 170, 255}, scatter_glyph)},
      {name("BTNHoldPosition"), command(rgba_t{190, 130, 30, 255}, halt_glyph)},
      {name("BTNCancel"), command(rgba_t{130, 30, 30, 255}, cancel_glyph)},
      {name("BTNPeasant"), person(rgba_t{150, 100, 50, 255}, rgba_t{235, 210, 160, 255})},
      {name("BTNFootman"), person(rgba_t{60, 90, 150, 255}, rgba_t{200, 210, 225, 255})},
      {name("BTNHeroPaladin"), person(rgba_t{190, 150, 40, 255}, rgba_t{250, 240, 200, 255})},
      {name("BTNPeon"), person(rgba_t{60, 120, 50, 255}, rgba_t{170, 200, 120, 255})},
      {name("BTNGrunt"), person(rgba_t{40, 80, 40, 255}, rgba_t{140, 90, 60, 255})},
      {name("BTNTownHall"), building(rgba_t{60, 80, 120, 255}, rgba_t{200, 190, 170, 255}, rgba_t{40, 60, 150, 255})},
      {name("BTNFarm"), building(rgba_t{120, 140, 60, 255}, rgba_t{210, 180, 130, 255}, rgba_t{170, 60, 40, 255})},
      {name("BTNGreatHall"), building(rgba_t{110, 50, 30, 255}, rgba_t{150, 110, 70, 255}, rgba_t{90, 30, 20, 255})},
      {name("BTNGoldMine"), building(rgba_t{90, 80, 70, 255}, rgba_t{120, 110, 100, 255}, rgba_t{230, 190, 40, 255})},
      {name("BTNSelectUnit"), person(rgba_t{90, 90, 90, 255}, rgba_t{200, 200, 200, 255})},
      {name("BTNSheep"), critter(rgba_t{70, 110, 50, 255}, rgba_t{240, 235, 220, 255})},
  };
}
