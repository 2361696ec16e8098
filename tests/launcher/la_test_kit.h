// Shared pieces of the launcher's tests: Warcraft III folders made on disk
// (real archives by the MPQ writer, or bare headers for the size checks),
// the renderer in process without a window, and its recorded calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace la_test {

// A small real archive (one member), as the MPQ writer makes it.
void MakeMpq(const std::string &path);
// A file whose MPQ header sits at `header_at` and asks for `archive_size`
// bytes, the file being `file_size` bytes long.
void MakeHeaderFile(const std::string &path, uint32_t header_at, uint32_t archive_size, uint64_t file_size);
// A classic installation: War3.mpq, War3Local.mpq, War3Patch.mpq and, with
// tft, War3x.mpq and War3xLocal.mpq; a .build.info when a version is given.
void MakeInstall(const std::string &folder, bool tft, const std::string &version = "");

// Brings up commands, cvars and the file system once.
void InitCore();
// The stand-in renderer in this process, drawing off screen at that size.
void StartRenderer(int width, int height);
// Runs the body with the renderer recording; the calls of every frame it
// closed (and of the open one), "Name arguments" each.
std::vector<std::string> Record(const std::function<void()> &body);
std::string Join(const std::vector<std::string> &lines);
// Compares with tests/launcher/<name>; GVN_UPDATE_GOLDEN=1 writes it anew.
void ExpectGolden(const std::string &name, const std::string &text);

// An environment variable set for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value);  // null unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

}  // namespace la_test
