#include "launcher/editor/ed_test_kit.h"

#include <sstream>

namespace ed_test {

void EditorProgram::SetUp() {
  home_ = dir_ / "home";
  data_ = dir_ / "data";
  commands_ = dir_ / "commands.cfg";
  log_ = dir_ / "events.log";
  gvn_test::MakeDirs(home_);
  gvn_test::MakeDirs(data_ + "/Maps");
}

std::vector<std::string> EditorProgram::Options(std::vector<std::string> env) const {
  bool display = false;
  for (const std::string &entry : env) display = display || entry.rfind("DISPLAY=", 0) == 0;
  env.insert(env.end(), {"HOME=" + home_, "SDL_AUDIODRIVER=dummy", "GVN_EDITOR_LOG=" + log_});
  if (!display) env.push_back("SDL_VIDEODRIVER=dummy");
  return env;
}

std::vector<std::string> EditorProgram::Arguments(const std::string &script, std::vector<std::string> args,
                                                  int frames) const {
  if (!script.empty()) {
    EXPECT_TRUE(gvn_test::WriteFile(commands_, script + "\n"));
  }
  args.insert(args.begin(), {"-data", data_, "-editor"});
  args.insert(args.end(), {"+set", "com_cmdfile", commands_});
  if (frames > 0) args.insert(args.end(), {"+set", "com_frame_limit", std::to_string(frames)});
  return args;
}

gvn_test::RunResult EditorProgram::Run(const std::string &script, std::vector<std::string> args,
                                       std::vector<std::string> env, int frames, const std::string &program) {
  gvn_test::RunOptions options;
  options.env = Options(env);
  options.timeout_seconds = 60;
  return gvn_test::Run(program, Arguments(script, args, frames), options);
}

std::vector<std::string> EditorProgram::LogLines() const {
  std::string text;
  gvn_test::ReadFile(log_, &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> EditorProgram::Frames() const {
  static const char *const input[] = {"motion ", "press ", "release ", "wheel ", "keydown ", "keyup ",
                                      "text ",   "paste ", "note ",    "command "};
  std::vector<std::string> frames;
  std::string frame;
  for (const std::string &line : LogLines()) {
    if (line.rfind("frame ", 0) == 0) {
      frames.push_back(frame);
      frame.clear();
      continue;
    }
    for (const char *kind : input)
      if (line.rfind(kind, 0) == 0) frame += (frame.empty() ? "" : ", ") + line;
  }
  while (!frames.empty() && frames.back().empty()) frames.pop_back();
  return frames;
}

}  // namespace ed_test
