// The editor run as a user runs it: the real program with "-editor", a
// temporary HOME and data folder, a script in its command file, and the
// stand-in editor's event log read back frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ed_test {

class EditorProgram : public ::testing::Test {
 protected:
  void SetUp() override;
  // Runs "veldmark -data <data> -editor <args>" with the script as its
  // command file and frames as com_frame_limit (0: none), on SDL's dummy
  // video driver unless env names a display.
  gvn_test::RunResult Run(const std::string &script, std::vector<std::string> args = {},
                          std::vector<std::string> env = {}, int frames = 12,
                          const std::string &program = "veldmark");
  std::vector<std::string> Options(std::vector<std::string> env) const;
  std::vector<std::string> Arguments(const std::string &script, std::vector<std::string> args, int frames) const;
  // The log's input lines, one text per frame (joined with ", "), up to
  // the last frame that had any.
  std::vector<std::string> Frames() const;
  std::vector<std::string> LogLines() const;

  gvn_test::TempDir dir_;
  std::string home_, data_, commands_, log_;
};

}  // namespace ed_test
