// The map browser in the real program, driven by console commands through
// its command file as the menu drives it: from a feed folder, and over HTTPS
// against a local site of our own in the test server's network namespace.
// The map lands in the user's map folder, "maps" lists it, and a hostile
// page changes nothing outside that folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_https_lab.h"
#include "launcher/mapsite/ms_test_kit.h"
#include "support/program.h"
#include "support/test_support.h"

using ms_test::MakeMap;
using ms_test::Map;

namespace {

namespace stdfs = std::filesystem;

class MapSiteProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_ / "home";
    data_ = dir_ / "data";
    feed_ = dir_ / "feed";
    commands_ = dir_ / "commands.cfg";
    user_ = home_ + "/.local/share/vidavazo-3";
    gvn_test::MakeDirs(home_);
    gvn_test::MakeDirs(data_ + "/Maps");
    gvn_test::MakeDirs(feed_);
    red_ = MakeMap(101, "|cffff0000Red|r Map v1.2", "Red.w3x");
    bytes_ = ms_test::MapBytes(41);
    preview_ = ms_test::Picture(true, 128, 64, 200, 10, 10);
  }
  std::unique_ptr<gvn_test::Program> Start(const std::string &ns, std::vector<std::string> env) {
    env.push_back("HOME=" + home_);
    // No sound server: its client library would write under HOME.
    env.push_back("SDL_AUDIODRIVER=dummy");
    return std::make_unique<gvn_test::Program>(
        ns, gvn_test::BuildPath("veldmark"),
        std::vector<std::string>{"-data", data_, "+set", "com_cmdfile", commands_, "+set", "cl_update_check", "0"},
        env, dir_ / "output.log");
  }
  void Say(const std::string &commands) {
    EXPECT_TRUE(gvn_test::SendCommands(commands_, commands)) << "the program took no command file";
  }
  // Searches, selects the first row, waits for its preview, downloads both
  // rows (the second is stored as file in its folder) and lists the maps.
  void Browse(gvn_test::Program *program, const std::string &file) {
    ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
    Say("mapsite_search red");
    ASSERT_TRUE(program->WaitFor("mapsite: 2 maps, page 1 of 1")) << program->Log();
    Say("mapsite_select 0");
    ASSERT_TRUE(ms_test::WaitUntil([&] { return gvn_test::Exists(user_ + "/cache/mapsite/101.tga"); }))
        << program->Log();
    EXPECT_EQ(ms_test::Read(user_ + "/cache/mapsite/101.tga").size(), 18u + 128 * 64 * 4);
    Say("mapsite_get 0");
    ASSERT_TRUE(program->WaitFor("mapsite: Stored as Maps\\tessary\\Red Map\\Red.w3x")) << program->Log();
    Say("mapsite_get 1");
    ASSERT_TRUE(program->WaitFor("mapsite: Stored as Maps\\tessary\\etc owned\\" + file)) << program->Log();
    Say("mapsite_status\nmaps");
    ASSERT_TRUE(program->WaitFor("2 maps\n")) << program->Log();
    std::string log = program->Log();
    EXPECT_NE(log.find("mapsite: 0. [101] |cffff0000Red|r Map v1.2 by Alice, 4 players, 3 KB, on disk: "
                       "Maps\\tessary\\Red Map\\Red.w3x"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nMaps\\tessary\\Red Map\\Red.w3x\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nMaps\\tessary\\etc owned\\" + file + "\n"), std::string::npos) << log;
    Say("quit");
    EXPECT_EQ(program->Wait(), 0) << program->Log();
    EXPECT_EQ(ms_test::Read(user_ + "/Maps/tessary/Red Map/Red.w3x"), bytes_);
  }
  // The second map's page names a file and a folder outside the map folder.
  Map Hostile() { return MakeMap(102, "../../../../etc/owned", "../../../../../etc/passwd.w3x"); }
  // What the program may have written: its per-user directory's own files,
  // and the map folder and preview cache of the browser.
  void ExpectNothingElseChanged(const std::map<std::string, std::string> &before) {
    for (const auto &[path, contents] : ms_test::Tree(dir_.path())) {
      if (path.rfind("home/.local/share/vidavazo-3", 0) == 0 || path == "home/.local" || path == "home/.local/share" ||
          path.rfind("commands.cfg", 0) == 0 || path == "output.log")
        continue;
      auto old = before.find(path);
      EXPECT_TRUE(old != before.end() && old->second == contents) << "changed: " << path;
    }
    for (const auto &[path, contents] : ms_test::Tree(user_ + "/Maps"))
      EXPECT_TRUE(path == "Download" || path.rfind("tessary", 0) == 0) << path;
    // Two folders with a map each, and the index.
    EXPECT_EQ(ms_test::Tree(user_ + "/Maps/tessary").size(), 5u);
  }

  gvn_test::TempDir dir_;
  std::string home_, data_, feed_, commands_, user_;
  Map red_;
  std::string bytes_, preview_;
};

TEST_F(MapSiteProgram, BrowsesAFeedFolder) {
  Map hostile = Hostile();
  ms_test::Write(feed_ + "/search-1.html", ms_test::SearchPage({red_, hostile}, 1, 1));
  ms_test::Write(feed_ + "/map-101.html", ms_test::MapPage(red_));
  ms_test::Write(feed_ + "/map-102.html", ms_test::MapPage(hostile));
  ms_test::Write(feed_ + "/map-101.webp", preview_);
  ms_test::Write(feed_ + "/Red.w3x", bytes_);
  // The feed folder's files go by the file name the site gives, inside it.
  ms_test::Write(feed_ + "/passwd.w3x", "not this one");
  auto before = ms_test::Tree(dir_.path());
  auto program = Start("", {"GVN_MAPSITE_FEED=" + feed_});
  ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
  Say("mapsite_search red");
  ASSERT_TRUE(program->WaitFor("mapsite: 2 maps, page 1 of 1")) << program->Log();
  Say("mapsite_get 1");
  ASSERT_TRUE(program->WaitFor("mapsite: The download failed: no ../../../../../etc/passwd.w3x in the feed folder"))
      << program->Log();
  Say("quit");
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_FALSE(gvn_test::Exists(user_ + "/Maps/tessary/etc owned"));

  // A feed that holds the hostile map under a plain name.
  hostile.file = "passwd.w3x";
  ms_test::Write(feed_ + "/search-1.html", ms_test::SearchPage({red_, hostile}, 1, 1));
  ms_test::Write(feed_ + "/map-102.html", ms_test::MapPage(hostile));
  ms_test::Write(feed_ + "/passwd.w3x", ms_test::MapBytes(42));
  before = ms_test::Tree(dir_.path());
  unlink((dir_ / "output.log").c_str());
  program = Start("", {"GVN_MAPSITE_FEED=" + feed_});
  Browse(program.get(), "passwd.w3x");
  ExpectNothingElseChanged(before);
}

TEST_F(MapSiteProgram, BrowsesTheSiteOverHttps) {
  std::string why;
  gvn_test::HttpsLab *lab = launcher_test::HttpsLab(&why);
  if (!lab) GTEST_SKIP() << "no local HTTPS server: " << why;
  std::string site = lab->Site(ms_hosts[0]), store = lab->Site(ms_hosts[1]);
  stdfs::remove_all(site);
  stdfs::remove_all(store);
  Map hostile = Hostile();
  ms_test::Write(site + "/maps/index.html?n=red", ms_test::SearchPage({red_, hostile}, 1, 1));
  for (const Map &map : {red_, hostile}) {
    std::string id = std::to_string(map.id);
    ms_test::Write(site + "/maps/" + id + "/index.html", ms_test::MapPage(map));
    ms_test::Write(site + "/maps/" + id + "/download/index.html?token=t" + id + "&f=1.redirect",
                   ms_test::StoreUrl("/tessary/files/" + id + "/map.w3x"));
  }
  ms_test::Write(store + "/tessary/files/101/map.w3x", bytes_);
  ms_test::Write(store + "/tessary/files/102/map.w3x", ms_test::MapBytes(42));
  ms_test::Write(store + "/tessary/mapimages/101.webp?v=2&s=1", preview_);
  auto before = ms_test::Tree(dir_.path());
  auto program = Start(lab->Namespace(), {"CURL_CA_BUNDLE=" + lab->Authority()});
  Browse(program.get(), "etc passwd.w3x");
  ExpectNothingElseChanged(before);
  std::string requests = lab->Requests();
  for (const char *line : {"/maps/?n=red", "/maps/101/", "/maps/101/download/?token=t101&f=1"})
    EXPECT_NE(requests.find(std::string(ms_hosts[0]) + " " + line + "\n"), std::string::npos) << requests;
  EXPECT_NE(requests.find(std::string(ms_hosts[1]) + " /tessary/mapimages/101.webp?v=2&s=1\n"), std::string::npos);
}

TEST_F(MapSiteProgram, QuittingStopsADownloadAndLeavesNoPart) {
  std::string why;
  gvn_test::HttpsLab *lab = launcher_test::HttpsLab(&why);
  if (!lab) GTEST_SKIP() << "no local HTTPS server: " << why;
  std::string site = lab->Site(ms_hosts[0]);
  stdfs::remove_all(site);
  stdfs::remove_all(lab->Site(ms_hosts[1]));
  red_.image = false;
  ms_test::Write(site + "/maps/index.html?n=red", ms_test::SearchPage({red_}, 1, 1));
  ms_test::Write(site + "/maps/101/index.html", ms_test::MapPage(red_));
  ms_test::Write(site + "/maps/101/download/index.html?token=t101&f=1.stall", "");
  auto program = Start(lab->Namespace(), {"CURL_CA_BUNDLE=" + lab->Authority()});
  ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
  Say("mapsite_search red");
  ASSERT_TRUE(program->WaitFor("mapsite: 1 maps, page 1 of 1")) << program->Log();
  Say("mapsite_get 0");
  ASSERT_TRUE(program->WaitFor("mapsite: downloading Red.w3x")) << program->Log();
  std::string part = user_ + "/Maps/tessary/Red Map/Red.w3x.part";
  ASSERT_TRUE(ms_test::WaitUntil([&] { return ms_test::Read(part).size() >= 65536; })) << program->Log();
  Say("quit");
  // The browser has two seconds to stop; the program then ends.
  EXPECT_EQ(program->Wait(4), 0) << program->Log();
  EXPECT_EQ(program->Log().find("did not stop"), std::string::npos) << program->Log();
  EXPECT_FALSE(gvn_test::Exists(part));
  EXPECT_FALSE(gvn_test::Exists(user_ + "/Maps/tessary/Red Map"));
  EXPECT_FALSE(gvn_test::Exists(user_ + "/Maps/tessary/index.txt"));
}

}  // namespace
