// Test kit for the map browser: pages of our own that hold the site's marker
// strings, pictures encoded by FFmpeg, map bytes, a settable clock that can
// hold the worker at its next look at the time, and a fixture with a
// per-user directory, a data folder and a feed folder.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/mapsite/mapsite.h"
#include "support/test_support.h"

namespace ms_test {

// One map as the fixture pages show it.
struct Map {
  uint32_t id = 0;
  std::string title, author = "Alice", file, size_text = "1.5 MB", category = "Melee", date = "2024-05-01";
  uint32_t players = 4, downloads = 1234;
  std::string description = "A map.";
  std::string game_version = "1.26", tileset = "Lordaeron Summer", area = "96x96", recommended = "2v2";
  bool image = true;
  bool newer = false;
  std::string download;  // the download link; empty: the site's usual one
};

Map MakeMap(uint32_t id, const std::string &title, const std::string &file);

std::string SiteUrl(const std::string &path);   // the map site's base address + path
std::string StoreUrl(const std::string &path);  // the image store's
std::string DownloadUrl(const Map &map);
std::string SearchRow(const Map &map);
// A search page with its rows; pages 0 leaves the page marker out.
std::string SearchPage(const std::vector<Map> &maps, uint32_t page, uint32_t pages);
std::string MapPage(const Map &map);

// A picture of one colour: WebP (libwebp) or JPEG (FFmpeg's encoder).
std::string Picture(bool webp, int width, int height, uint8_t red, uint8_t green, uint8_t blue);
// A JPEG whose frame header claims another size.
std::string JpegClaiming(int width, int height);
// Bytes that pass for a Warcraft III map ("HM3W" first), unique per seed.
std::string MapBytes(uint32_t seed, size_t size = 3000);

bool Write(const std::string &path, const std::string &bytes);
std::string Read(const std::string &path);
// Every file below root (links not followed) with its contents.
std::map<std::string, std::string> Tree(const std::string &root);

// The browser's clock, moved by hand; its sleep moves it too (after a real
// millisecond, so other threads run), and the worker's waits last until the
// clock has moved by their time or a command wakes it (never for a time of
// their own). Hold() makes the next
// clock read of another thread wait until Release(); Reset() lets
// everything go.
class Clock {
 public:
  static Clock &Get();
  void Install();
  void Uninstall();
  uint32_t Now();
  void Advance(uint32_t milliseconds);
  std::vector<uint32_t> Waits();  // the worker's waits so far, in milliseconds
  void ClearWaits();
  void Hold();
  bool WaitHeld(int seconds = 10);  // the worker is waiting
  void Release();
  void Reset();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int Wait(uint32_t milliseconds);  // the worker's, with its lock held

  uint32_t now_ = 100000;
  std::vector<uint32_t> waits_;
  uint32_t wait_end_ = 0;  // when the worker's wait ends, by this clock
  bool waiting_ = false;
  bool hold_ = false, held_ = false;
  std::thread::id main_;
};

using gvn_test::HoldsWithin;
using gvn_test::WaitUntil;

// A per-user directory, a data folder with its Maps, and a feed folder the
// browser reads instead of the network (unless network is set before SetUp).
class Browser : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Run(const std::string &command);  // a console command
  mapsite_status_t Status();
  mapsite_row_t Row(int index);
  // Waits until the status line begins with text.
  bool WaitStatus(const std::string &text, int seconds = 20);
  // Publishes maps in the feed folder: search-N.html pages of per_page rows,
  // a map-ID.html page for each, and (when given) the map's file.
  void Publish(const std::vector<Map> &maps, uint32_t per_page = 20);
  void PublishFile(const Map &map, const std::string &bytes);
  // Searches and waits for the rows.
  void Search(const std::string &text = "");
  std::string Home(const std::string &relative) const { return home_ + "/" + relative; }

  gvn_test::TempDir dir_;
  std::string home_, data_, feed_;
  bool network_ = false;
};

}  // namespace ms_test
