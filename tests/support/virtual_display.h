// A private X display for tests that open real windows: Xvfb on a free
// display number, stopped when the object goes. Tests skip without Xvfb.
#pragma once

#include <string>
#include <sys/types.h>

#include <vector>

namespace gvn_test {

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string &screen = "1024x768x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string &name() const { return name_; }  // ":N"
  std::string env() const { return "DISPLAY=" + name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Runs a program of the system (xdotool and friends) on the display and
// returns its standard output; empty when it failed.
std::string RunOnDisplay(const VirtualDisplay &display, const std::vector<std::string> &command, int timeout_seconds = 20);
bool HaveProgram(const char *name);
// The id of a window xdotool's search finds by the criteria ("--name",
// "Gorvane", ...): the first one, or the newest; empty when none comes.
std::string FindWindow(const VirtualDisplay &display, const std::vector<std::string> &criteria,
                       bool newest = false);

}  // namespace gvn_test
