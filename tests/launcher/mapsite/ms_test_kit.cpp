#include "launcher/mapsite/ms_test_kit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "common/core/cmd.h"
#include "common/files/fs.h"
#include "support/core_init.h"

namespace ms_test {

namespace stdfs = std::filesystem;

Map MakeMap(uint32_t id, const std::string &title, const std::string &file) {
  Map map;
  map.id = id;
  map.title = title;
  map.file = file;
  map.size_text = "3 KB";
  return map;
}

std::string SiteUrl(const std::string &path) { return std::string(MS_Site()) + path; }
std::string StoreUrl(const std::string &path) { return std::string(MS_Store()) + path; }

std::string DownloadUrl(const Map &map) {
  if (!map.download.empty()) return map.download;
  return SiteUrl("/maps/" + std::to_string(map.id) + "/download/?token=t" + std::to_string(map.id) + "&amp;f=1");
}

static std::string Image(const Map &map) {
  return map.image ? "<img class=\"w-24\" src=\"" + StoreUrl("/tessary/mapimages/" + std::to_string(map.id)) +
                         ".webp?v=2&amp;s=1\" alt=\"\">"
                   : "";
}

std::string SearchRow(const Map &map) {
  std::string id = std::to_string(map.id);
  return "<div class=\"row-span-5\"><a href=\"/maps/" + id + "/\">" + Image(map) +
         "</a></div>\n<div class=\"col-span-3\"><span title=\"" + std::to_string(map.players) +
         " player slots\">&#9823;</span>\n<a class=\"font-bold\" href=\"/maps/" + id + "/\">" + map.title +
         "</a>\n<div>by <span class=\"font-bold\">" + map.author + "</span></div>\n<div><span>Category: </span>" +
         map.category + "</div>\n<div><span>Date: </span>" + map.date +
         "</div>\n<div><span>Downloads: </span>" + std::to_string(map.downloads / 1000) + "," +
         std::to_string(1000 + map.downloads % 1000).substr(1) + "</div>\n<div><a href=\"" + DownloadUrl(map) +
         "\">" + map.file + "</a> (" + map.size_text + ")</div>\n</div>\n";
}

static std::string Head(const std::string &title) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title><link rel=\"canonical\" href=\"" +
         SiteUrl("/maps/") + "\"></head><body>\n";
}

std::string SearchPage(const std::vector<Map> &maps, uint32_t page, uint32_t pages) {
  std::string html = Head("Maps") + "<div class=\"grid\">\n";
  for (const Map &map : maps) html += SearchRow(map);
  html += "</div>\n";
  if (pages)
    html += "<nav><div class=\"pager\">Page <!-- -->" + std::to_string(page) + "<!-- --> of <!-- -->" +
            std::to_string(pages) + "</div></nav>\n";
  return html + "</body></html>\n";
}

std::string MapPage(const Map &map) {
  auto row = [](const std::string &name, const std::string &value) {
    return "<div class=\"flex\"><div class=\"whitespace-nowrap\">" + name + "<!-- -->:</div><div class=\"ml-1\">" +
           value + "</div></div>\n";
  };
  std::string html = Head(map.title) + "<div class=\"PlayerIcon_playerIcon__x2\" title=\"" +
                     std::to_string(map.players) + " player slots\"></div>\n<h1 class=\"text-2xl\">" + map.title +
                     "</h1>\n<div>by <span class=\"font-bold\">" + map.author +
                     "</span></div><div class=\"mt-1\">" + map.description + "</div>\n" + Image(map) + "\n";
  if (map.newer) html += "<p>There is a more recent version of this map</p>\n";
  html += "<a class=\"button\" href=\"" + DownloadUrl(map) + "\">Download <!-- -->" + map.file + "</a>\n";
  html += row("Category", map.category) + row("Game Version", map.game_version) + row("Tileset", map.tileset) +
          row("Playable Area", map.area) + row("Recommended Players", map.recommended) +
          row("Size", map.size_text) + row("Submitted", map.date) +
          row("Downloads", std::to_string(map.downloads));
  return html + "</body></html>\n";
}

// ---- Pictures ---------------------------------------------------------------

std::string Picture(bool webp, int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  const AVCodec *codec = avcodec_find_encoder_by_name(webp ? "libwebp" : "mjpeg");
  if (!codec) return "";
  AVCodecContext *context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->time_base = {1, 25};
  context->pix_fmt = webp ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
  std::string out;
  if (avcodec_open2(context, codec, nullptr) == 0) {
    AVFrame *frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    // Full-range BT.601, near enough for a colour check either way.
    double y = 0.299 * red + 0.587 * green + 0.114 * blue;
    double u = 128 - 0.168736 * red - 0.331264 * green + 0.5 * blue;
    double v = 128 + 0.5 * red - 0.418688 * green - 0.081312 * blue;
    if (webp) y = 16 + y * 219 / 255, u = 128 + (u - 128) * 224 / 255, v = 128 + (v - 128) * 224 / 255;
    for (int row = 0; row < height; row++) memset(frame->data[0] + row * frame->linesize[0], int(y + 0.5), width);
    for (int row = 0; row < (height + 1) / 2; row++) {
      memset(frame->data[1] + row * frame->linesize[1], int(u + 0.5), (width + 1) / 2);
      memset(frame->data[2] + row * frame->linesize[2], int(v + 0.5), (width + 1) / 2);
    }
    AVPacket *packet = av_packet_alloc();
    avcodec_send_frame(context, frame);
    avcodec_send_frame(context, nullptr);
    while (avcodec_receive_packet(context, packet) == 0) {
      out.append(reinterpret_cast<const char *>(packet->data), static_cast<size_t>(packet->size));
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  avcodec_free_context(&context);
  return out;
}

std::string JpegClaiming(int width, int height) {
  std::string jpeg = Picture(false, 16, 16, 10, 200, 10);
  size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) return "";
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

std::string MapBytes(uint32_t seed, size_t size) {
  std::string bytes = "HM3W" + gvn_test::RandomBytes(size - 4, seed);
  return bytes;
}

bool Write(const std::string &path, const std::string &bytes) {
  gvn_test::MakeDirs(stdfs::path(path).parent_path().string());
  return gvn_test::WriteFile(path, bytes);
}

std::string Read(const std::string &path) {
  std::string text;
  gvn_test::ReadFile(path, &text);
  return text;
}

std::map<std::string, std::string> Tree(const std::string &root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = stdfs::recursive_directory_iterator(root, error); !error && it != stdfs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = stdfs::relative(it->path(), root).string();
    auto status = it->symlink_status();
    tree[relative] = stdfs::is_symlink(status) ? "<link>" : stdfs::is_directory(status) ? "<dir>" : Read(it->path());
  }
  return tree;
}

// ---- Clock ------------------------------------------------------------------

Clock &Clock::Get() {
  static Clock clock;
  return clock;
}

void Clock::Install() {
  std::lock_guard<std::mutex> guard(lock_);
  main_ = std::this_thread::get_id();
  hold_ = held_ = false;
  ms_now = [] { return Get().Now(); };
  ms_sleep = [](uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Get().Advance(milliseconds);
  };
  waits_.clear();
  ms_wait = [](uint32_t milliseconds) { return Get().Wait(milliseconds); };
}

void Clock::Uninstall() {
  Reset();
  ms_now = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
  ms_sleep = [](uint32_t milliseconds) { SDL_Delay(milliseconds); };
  ms_wait = [](uint32_t milliseconds) { return SDL_CondWaitTimeout(ms.wake, ms.lock, milliseconds); };
}

// Woken by a command's signal, or by Advance once the clock reaches the
// wait's end: never by a slice of real time, which would let the worker look
// again when no wait of its own would have ended.
int Clock::Wait(uint32_t milliseconds) {
  uint32_t end;
  {
    std::lock_guard<std::mutex> guard(lock_);
    waits_.push_back(milliseconds);
    end = now_ + milliseconds;
    wait_end_ = end;
    waiting_ = true;
  }
  SDL_CondWait(ms.wake, ms.lock);
  std::lock_guard<std::mutex> guard(lock_);
  waiting_ = false;
  return static_cast<int32_t>(now_ - end) >= 0 ? SDL_MUTEX_TIMEDOUT : 0;
}

std::vector<uint32_t> Clock::Waits() {
  std::lock_guard<std::mutex> guard(lock_);
  return waits_;
}

void Clock::ClearWaits() {
  std::lock_guard<std::mutex> guard(lock_);
  waits_.clear();
}

uint32_t Clock::Now() {
  std::unique_lock<std::mutex> guard(lock_);
  if (hold_ && std::this_thread::get_id() != main_) {
    hold_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !held_; });
  }
  return now_;
}

void Clock::Advance(uint32_t milliseconds) {
  bool ended;
  {
    std::lock_guard<std::mutex> guard(lock_);
    now_ += milliseconds;
    ended = waiting_ && static_cast<int32_t>(now_ - wait_end_) >= 0;
  }
  // Taken after the clock's own lock, never under it: the worker holds the
  // browser's lock when it reads the clock.
  if (ended && ms.lock) {
    SDL_LockMutex(ms.lock);
    SDL_CondBroadcast(ms.wake);
    SDL_UnlockMutex(ms.lock);
  }
}

void Clock::Hold() {
  std::lock_guard<std::mutex> guard(lock_);
  hold_ = true;
}

bool Clock::WaitHeld(int seconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::seconds(seconds), [this] { return held_; });
}

void Clock::Release() {
  std::lock_guard<std::mutex> guard(lock_);
  held_ = false;
  changed_.notify_all();
}

void Clock::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  hold_ = held_ = false;
  changed_.notify_all();
}

// ---- Fixture ----------------------------------------------------------------

void Browser::SetUp() {
  gvn_test::InitCore();
  home_ = dir_ / "home";
  data_ = dir_ / "data";
  feed_ = dir_ / "feed";
  gvn_test::MakeDirs(data_ + "/Maps");
  gvn_test::MakeDirs(feed_);
  ASSERT_TRUE(FS_SetHomeDirectory(home_.c_str()));
  FS_AddGameDirectory(data_.c_str());
  FS_AddUserMapsDirectory();
  if (network_)
    unsetenv("GVN_MAPSITE_FEED");
  else
    setenv("GVN_MAPSITE_FEED", feed_.c_str(), 1);
  Clock::Get().Install();
  CL_MapSiteInit();
  ASSERT_NE(ms.lock, nullptr);
}

void Browser::TearDown() {
  Clock::Get().Reset();
  CL_MapSiteShutdown();
  EXPECT_EQ(ms.lock, nullptr) << "the worker did not end";
  Clock::Get().Uninstall();
  unsetenv("GVN_MAPSITE_FEED");
  FS_Shutdown();
}

void Browser::Run(const std::string &command) { Cmd_ExecuteString(command.c_str()); }

mapsite_status_t Browser::Status() {
  mapsite_status_t status;
  CL_MapSiteStatus(&status);
  return status;
}

mapsite_row_t Browser::Row(int index) {
  mapsite_row_t row;
  EXPECT_TRUE(CL_MapSiteRow(index, &row)) << index;
  return row;
}

bool Browser::WaitStatus(const std::string &text, int seconds) {
  bool seen = WaitUntil([&] { return std::string(Status().Status).rfind(text, 0) == 0 && !Status().Busy; }, seconds);
  if (!seen) ADD_FAILURE() << "status: " << Status().Status << ", waited for: " << text;
  return seen;
}

void Browser::Publish(const std::vector<Map> &maps, uint32_t per_page) {
  uint32_t pages = static_cast<uint32_t>((maps.size() + per_page - 1) / per_page);
  for (uint32_t page = 1; page <= pages; page++) {
    std::vector<Map> rows(maps.begin() + (page - 1) * per_page,
                          maps.begin() + std::min<size_t>(maps.size(), page * per_page));
    Write(feed_ + "/search-" + std::to_string(page) + ".html", SearchPage(rows, page, pages));
  }
  for (const Map &map : maps) Write(feed_ + "/map-" + std::to_string(map.id) + ".html", MapPage(map));
}

void Browser::PublishFile(const Map &map, const std::string &bytes) { Write(feed_ + "/" + map.file, bytes); }

void Browser::Search(const std::string &text) {
  Run("mapsite_search " + text);
  ASSERT_TRUE(WaitUntil([&] { return !Status().Busy; })) << Status().Status;
}

}  // namespace ms_test
