// Console commands print through the commands' print path: a printf, or
// an fprintf to standard error, in a command reaches the terminal and never
// the console the player typed the command into. The engine's sources are
// read: every function registered with Cmd_AddCommand is looked at.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

void CollectSources(const std::string &folder, std::vector<std::string> *out) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (entry->d_type == DT_DIR)
      CollectSources(path, out);
    else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0)
      out->push_back(path);
  }
  closedir(dir);
}

// The body of the function that opens at `from`, braces matched.
std::string Body(const std::string &text, size_t from) {
  size_t open = text.find('{', from);
  int depth = 0;
  for (size_t i = open; i < text.size(); i++) {
    if (text[i] == '{') depth++;
    if (text[i] == '}' && --depth == 0) return text.substr(open, i - open + 1);
  }
  return "";
}

TEST(CommandPrinting, NoCommandPrintsPastTheConsole) {
  std::vector<std::string> files;
  for (const char *area : {"common", "client", "server", "launcher"})
    CollectSources(std::string(GVN_SOURCE_DIR) + "/" + area, &files);
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> handlers;  // function, where it is registered
  const std::regex registered(R"(Cmd_AddCommand\(\s*"[^"]+"\s*,\s*([A-Za-z_]\w*)\s*\))");
  for (const std::string &path : files) {
    std::string &text = texts[path];
    gvn_test::ReadFile(path, &text);
    for (std::sregex_iterator m(text.begin(), text.end(), registered), end; m != end; ++m)
      handlers.emplace((*m)[1], path);
  }
  EXPECT_GT(handlers.size(), 40u) << "the commands were found";
  const std::regex raw(R"((^|[^\w.>])(printf|puts)\s*\(|fprintf\s*\(\s*(stdout|stderr)|fputs\s*\([^;]*(stdout|stderr))");
  for (const auto &[function, where] : handlers) {
    const std::string definition = "void " + function + "() {";
    for (const auto &[path, text] : texts) {
      size_t at = text.find(definition);
      if (at == std::string::npos) continue;
      std::string body = Body(text, at);
      std::smatch print;
      EXPECT_FALSE(std::regex_search(body, print, raw))
          << function << " (" << path << ") prints \"" << print.str(0)
          << "\": commands print with Cmd_Printf or Cmd_Eprintf (common/core/cmd.h)";
    }
  }
}

}  // namespace
