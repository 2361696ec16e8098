// The stand-in renderer's recording of a running program
// (GVN_RENDERER_RECORD=<file>), read as it grows, with waits for a frame
// that shows what a test needs: what was drawn, not how long it took.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gvn_test {

class Recording {
 public:
  explicit Recording(std::string path) : path_(std::move(path)) {}
  const std::string &path() const { return path_; }
  std::string env() const { return "GVN_RENDERER_RECORD=" + path_; }

  // Waits for the first frame, after those already waited past, that
  // satisfies the test, and gives its text ("frame N" and one call a
  // line); empty when none came in time. Frames before it are passed.
  std::string WaitForFrame(const std::function<bool(const std::string &frame)> &test, int seconds = 30);
  // Waits for a frame that holds the text.
  bool WaitFor(const std::string &text, int seconds = 30);
  // Passes every frame written so far: the next wait sees only frames
  // drawn after this call.
  void Skip();

 private:
  // Reads what was appended; complete frames go to frames_.
  void Read();

  std::string path_;
  long offset_ = 0;
  std::string pending_;               // a frame still being written
  std::vector<std::string> frames_;   // complete frames not yet passed
};

// What one frame of a recording draws.
struct DrawnChar {
  int code;
  float x, y;
};
struct DrawnRect {
  float x, y, w, h;
  unsigned color;
};
// The calls named (such as "DrawRect" or "FillRect") with their rectangle
// and colour, in order.
std::vector<DrawnRect> FrameRects(const std::string &frame, const std::string &call);
std::vector<DrawnChar> FrameChars(const std::string &frame);
// Every row of characters drawn (DrawChar), left to right, keyed by y
// (in pixels), top to bottom.
std::map<float, std::string> FrameRows(const std::string &frame);

}  // namespace gvn_test
