// Reading the stand-in renderer's recording as the program appends to it,
// frame by frame, and picking the calls of one frame apart.
#include "support/recording.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace gvn_test {

void Recording::Read() {
  std::ifstream file(path_, std::ios::binary);
  if (!file) return;
  file.seekg(0, std::ios::end);
  long size = static_cast<long>(file.tellg());
  if (size <= offset_) return;
  file.seekg(offset_);
  std::string more(static_cast<size_t>(size - offset_), '\0');
  file.read(more.data(), static_cast<std::streamsize>(more.size()));
  more.resize(static_cast<size_t>(file.gcount()));
  offset_ += static_cast<long>(more.size());
  pending_ += more;
  // A frame is whole once the next one has begun.
  for (size_t next; (next = pending_.find("\nframe ")) != std::string::npos;) {
    frames_.push_back(pending_.substr(0, next + 1));
    pending_.erase(0, next + 1);
  }
}

std::string Recording::WaitForFrame(const std::function<bool(const std::string &frame)> &test, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Read();
    for (size_t i = 0; i < frames_.size(); i++) {
      // A test slower than the program draws still ends in time.
      if (std::chrono::steady_clock::now() > deadline) break;
      if (!test(frames_[i])) continue;
      std::string found = std::move(frames_[i]);
      frames_.erase(frames_.begin(), frames_.begin() + static_cast<long>(i) + 1);
      return found;
    }
    frames_.clear();
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Recording::WaitFor(const std::string &text, int seconds) {
  return !WaitForFrame([&](const std::string &frame) { return frame.find(text) != std::string::npos; }, seconds)
              .empty();
}

void Recording::Skip() {
  Read();
  frames_.clear();
  pending_.clear();
  // What is still being written belongs to a frame begun before now.
  WaitForFrame([](const std::string &) { return true; }, 5);
}

std::vector<DrawnRect> FrameRects(const std::string &frame, const std::string &call) {
  std::vector<DrawnRect> rects;
  std::istringstream lines(frame);
  std::string line, prefix = "  " + call + " ";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    DrawnRect rect{};
    if (sscanf(line.c_str() + prefix.size(), "%f %f %f %f 0x%x", &rect.x, &rect.y, &rect.w, &rect.h, &rect.color) == 5)
      rects.push_back(rect);
  }
  return rects;
}

std::vector<DrawnChar> FrameChars(const std::string &frame) {
  std::vector<DrawnChar> chars;
  std::istringstream lines(frame);
  std::string line;
  while (std::getline(lines, line)) {
    DrawnChar c{};
    float scale;
    if (sscanf(line.c_str(), "  DrawChar %d %f %f %f", &c.code, &c.x, &c.y, &scale) == 4) chars.push_back(c);
  }
  return chars;
}

std::map<float, std::string> FrameRows(const std::string &frame) {
  std::vector<DrawnChar> chars = FrameChars(frame);
  std::stable_sort(chars.begin(), chars.end(), [](const DrawnChar &a, const DrawnChar &b) { return a.x < b.x; });
  std::map<float, std::string> rows;
  for (const DrawnChar &c : chars) rows[c.y] += static_cast<char>(c.code);
  return rows;
}

}  // namespace gvn_test
