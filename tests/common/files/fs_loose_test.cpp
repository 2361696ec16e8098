// The loose-file side of the file system: game directories and game paths,
// reads, streams and mapped reads, searches over folders, the map list,
// user maps and the per-user directory's privacy.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/files/fs.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::FsHome;
using fs_test::Write;
namespace stdfs = std::filesystem;

namespace {

class Loose : public FsHome {
 protected:
  void SetUp() override {
    FsHome::SetUp();
    data_ = tmp_ / "data";
    Write(data_ + "/Units/unit.txt", "unit text");
    Write(data_ + "/Maps/Alpha.w3x", "alpha map");
    Write(data_ + "/Maps/Sub/Beta.w3m", "beta map");
    Write(data_ + "/Maps/Sub/readme.txt", "not a map");
    stdfs::create_directories(data_ + "/Maps/Unpacked.w3x");
    Write(data_ + "/Maps/Unpacked.w3x/war3map.j", "function main takes nothing returns nothing\nendfunction\n");
    Write(tmp_ / "secret.txt", "secret");
    FS_AddGameDirectory(data_.c_str());
  }
  std::vector<std::string> Find(const char *pattern) {
    std::vector<std::string> found;
    mpq_find_data_t data;
    if (fs_find_t *find = FS_FindFirstFile(pattern, &data)) {
      do {
        EXPECT_EQ(data.plain_name, data.file_name);
        found.emplace_back(data.file_name);
      } while (FS_FindNextFile(find, &data));
      FS_FindClose(find);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  static std::vector<std::string> Maps() {
    std::vector<std::string> maps;
    FS_ListMaps([](const char *path, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(path); },
                &maps);
    return maps;
  }
  std::string data_;
};

TEST_F(Loose, GamePathsStayInsideTheGameFolders) {
  std::string secret = tmp_ / "secret.txt";
  std::string absolute = secret, backslashed = secret;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {"Units\\unit.txt", true},
      {"Units/unit.txt", true},
      {"..\\secret.txt", false},
      {"../secret.txt", false},
      {"Units\\..\\..\\secret.txt", false},
      {"Maps\\Sub\\..\\..\\..\\secret.txt", false},
      {absolute, false},
      {backslashed, false},
      {"Units\\\\unit.txt", false},
      {".\\Units\\unit.txt", false},
      {"Units\\.\\unit.txt", false},
      {"Units\\unit.txt\\", false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t length = 0;
    void *data = FS_ReadFile(c.name.c_str(), &length);
    EXPECT_EQ(data != nullptr, c.found);
    FS_FreeFile(data);
    EXPECT_EQ(FS_FileExists(c.name.c_str()), c.found);
    data = FS_MmapFile(c.name.c_str(), &length);
    EXPECT_EQ(data != nullptr, c.found);
    FS_MunmapFile(data);
    fs_stream_t stream;
    EXPECT_EQ(FS_OpenStream(c.name.c_str(), &stream), c.found);
    FS_CloseStream(&stream);
    char path[512];
    EXPECT_EQ(FS_ResolveLoosePath(c.name.c_str(), path, sizeof(path)), c.found);
    // Nested archives start from a loose file too.
    std::string nested = c.name + ".mpq\\war3map.j";
    EXPECT_EQ(FS_ReadFile(nested.c_str(), &length), nullptr);
  }
}

TEST_F(Loose, ReadsEndInZerosThatTheLengthLeavesOut) {
  uint32_t length = 99;
  auto *text = static_cast<char *>(FS_ReadFile("Units\\unit.txt", &length));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::string(text, length + 1), std::string("unit text\0", 10));
  FS_FreeFile(text);
  auto *padded = static_cast<char *>(FS_ReadLooseFile("Units/unit.txt", &length, 4));
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(std::string(padded, length + 4), std::string("unit text\0\0\0\0", 13));
  FS_FreeFile(padded);
  void *q3 = nullptr;
  EXPECT_EQ(FS_ReadFileQ3("Units\\unit.txt", &q3), 9);
  FS_FreeFile(q3);
  EXPECT_EQ(FS_ReadFileQ3("Units\\none.txt", &q3), -1);
  EXPECT_EQ(q3, nullptr);
  EXPECT_EQ(FS_ReadFile("Units\\none.txt", &length), nullptr);
  EXPECT_EQ(length, 0u);

  // The install may hold a file under its name in capitals.
  Write(data_ + "/Units/CAPS.TXT", "caps");
  char path[512];
  ASSERT_TRUE(FS_ResolveLoosePath("Units\\caps.txt", path, sizeof(path)));
  EXPECT_EQ(std::string(path), data_ + "/Units/CAPS.TXT");
  time_t when = 0;
  EXPECT_TRUE(FS_LooseFileTime("Units\\caps.txt", &when));
  EXPECT_GT(when, 0);
  EXPECT_FALSE(FS_LooseFileTime("Units\\none.txt", &when));
}

TEST_F(Loose, TheFirstGameDirectoryWins) {
  std::string second = tmp_ / "second";
  Write(second + "/Units/unit.txt", "second's");
  Write(second + "/Units/only.txt", "only here");
  testing::internal::CaptureStderr();
  FS_AddGameDirectory(second.c_str());
  FS_AddGameDirectory(data_.c_str());
  std::string upper = data_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  FS_AddGameDirectory(upper.c_str());
  FS_AddGameDirectory("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Added game directory '" + second + "'.\n");
  uint32_t length;
  auto *text = static_cast<char *>(FS_ReadFile("Units\\unit.txt", &length));
  EXPECT_STREQ(text, "unit text");
  FS_FreeFile(text);
  text = static_cast<char *>(FS_ReadFile("units\\..\\Units\\only.txt", &length));
  EXPECT_EQ(text, nullptr);
  text = static_cast<char *>(FS_ReadFile("Units\\only.txt", &length));
  EXPECT_STREQ(text, "only here");
  FS_FreeFile(text);
  char dirs[16][256];
  ASSERT_EQ(FS_GameDirectories(dirs, 16), 2);
  EXPECT_EQ(std::string(dirs[1]), second);
  EXPECT_EQ(FS_GameDirectories(dirs, 1), 1);
  for (int i = 0; i < 20; i++) FS_AddGameDirectory((tmp_ / ("d" + std::to_string(i))).c_str());
  EXPECT_EQ(FS_GameDirectories(dirs, 16), 16);
}

TEST_F(Loose, ThePerUserDirectoryOnlyAnswersForItsMaps) {
  Write(home_ + "/config.cfg", "bind x quit");
  Write(home_ + "/rejoin.txt", "0123456789abcdef\t...");
  WriteSave("private", "save");
  Write(home_ + "/Maps/Download/Fetched.w3x", "downloaded");
  testing::internal::CaptureStderr();
  FS_AddUserMapsDirectory();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Added game directory '" + home_ + "'.\n");
  EXPECT_TRUE(stdfs::is_directory(home_ + "/Maps/Download"));
  uint32_t length;
  for (const char *hidden : {"config.cfg", "rejoin.txt", "saves\\private.sav", "Maps\\..\\config.cfg"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(FS_ReadFile(hidden, &length), nullptr);
    EXPECT_FALSE(FS_FileExists(hidden));
    EXPECT_EQ(FS_ReadLooseFile(hidden, &length, 0), nullptr);
  }
  void *map = FS_ReadFile("Maps\\Download\\Fetched.w3x", &length);
  EXPECT_NE(map, nullptr);
  FS_FreeFile(map);
  map = FS_ReadFile("maps/Download/Fetched.w3x", &length);
  EXPECT_EQ(map, nullptr) << "the folder is \"Maps\" on disk";
  std::vector<std::string> all = Find("*");
  EXPECT_TRUE(std::find(all.begin(), all.end(), "Maps\\Download\\Fetched.w3x") != all.end());
  for (auto &name : all) EXPECT_EQ(name.find("config"), std::string::npos) << name;
  for (auto &name : all) EXPECT_EQ(name.find("private"), std::string::npos) << name;
  EXPECT_EQ(Maps(), (std::vector<std::string>{"Maps\\Alpha.w3x", "Maps\\Download\\Fetched.w3x", "Maps\\Sub\\Beta.w3m",
                                              "Maps\\Unpacked.w3x"}));
}

// The user's own configuration reads (exec, a controller's file) see the
// whole per-user directory, its saves excepted; other reads still do not.
TEST_F(Loose, TheUsersOwnReadsSeeThePerUserDirectory) {
  Write(home_ + "/my.cfg", "set from user");
  Write(home_ + "/pad_00120034.cfg", "set pad");
  WriteSave("private", "save");
  FS_AddUserMapsDirectory();
  uint32_t length = 0;
  EXPECT_EQ(FS_ReadFile("my.cfg", &length), nullptr);
  bool before = FS_HideMapSources(true);
  for (const char *name : {"my.cfg", "pad_00120034.cfg"}) {
    SCOPED_TRACE(name);
    void *text = FS_ReadFile(name, &length);
    EXPECT_NE(text, nullptr);
    FS_FreeFile(text);
    EXPECT_TRUE(FS_FileExists(name));
  }
  EXPECT_EQ(FS_ReadFile("saves\\private.sav", &length), nullptr);
  std::string other = "unset";
  std::thread([&] {
    void *text = FS_ReadFile("my.cfg", &length);
    other = text ? "read" : "none";
    FS_FreeFile(text);
  }).join();
  EXPECT_EQ(other, "none") << "another thread's reads are not the user's own";
  FS_HideMapSources(before);
  EXPECT_FALSE(FS_FileExists("my.cfg"));
}

// A folder linked into a maps folder is walked like its own, once, however
// its links loop; elsewhere a linked folder is not entered.
TEST_F(Loose, LinkedFoldersUnderMapsAreWalkedOnce) {
  Write(tmp_ / "elsewhere/Gamma.w3x", "gamma map");
  Write(tmp_ / "elsewhere/Deeper/Delta.w3m", "delta map");
  Write(tmp_ / "outside/unit2.txt", "not listed");
  ASSERT_EQ(symlink((tmp_ / "elsewhere").c_str(), (data_ + "/Maps/Linked").c_str()), 0);
  ASSERT_EQ(symlink((data_ + "/Maps").c_str(), (tmp_ / "elsewhere/Loop").c_str()), 0);
  ASSERT_EQ(symlink((tmp_ / "elsewhere").c_str(), (tmp_ / "elsewhere/Deeper/Self").c_str()), 0);
  ASSERT_EQ(symlink((tmp_ / "outside").c_str(), (data_ + "/Units/Linked").c_str()), 0);
  EXPECT_EQ(Maps(), (std::vector<std::string>{"Maps\\Alpha.w3x", "Maps\\Linked\\Deeper\\Delta.w3m",
                                              "Maps\\Linked\\Gamma.w3x", "Maps\\Sub\\Beta.w3m", "Maps\\Unpacked.w3x"}));
  char path[256];
  EXPECT_EQ(FS_ResolveMapPath("Gamma", path, sizeof(path)), FS_MAP_FOUND);
  EXPECT_STREQ(path, "Maps\\Linked\\Gamma.w3x");
  uint32_t length = 0;
  void *map = FS_ReadFile(path, &length);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(map), length), "gamma map");
  FS_FreeFile(map);
  std::vector<std::string> all = Find("*");
  EXPECT_TRUE(std::find(all.begin(), all.end(), "Maps\\Linked\\Gamma.w3x") != all.end());
  for (auto &name : all) EXPECT_EQ(name.find("unit2"), std::string::npos) << name;
}

// Without a per-user directory the saves lie in the shipped folder, which
// is a game directory: they still answer no game path.
TEST_F(Loose, PortableSavesAnswerNoGamePath) {
  ASSERT_STREQ(FS_BasePath(), "share");
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  Write("share/vidavazo-3/saves/portable.sav", "save");
  Write("share/vidavazo-3/UI/shipped.txt", "shipped");
  FS_AddGameDirectory("share/vidavazo-3");
  uint32_t length;
  void *save = FS_ReadFile("saves\\portable.sav", &length);
  void *shipped = FS_ReadFile("UI\\shipped.txt", &length);
  bool exists = FS_FileExists("saves\\portable.sav");
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(save, nullptr);
  EXPECT_FALSE(exists);
  EXPECT_NE(shipped, nullptr);
  FS_FreeFile(shipped);
}

TEST_F(Loose, StreamsReadExactlyWhatIsAsked) {
  std::string bytes;
  for (int i = 0; i < 200000; i++) bytes += static_cast<char>(i * 7);
  Write(data_ + "/Maps/Big.w3x", bytes);
  fs_stream_t stream;
  ASSERT_TRUE(FS_OpenStream("Maps\\Big.w3x", &stream));
  EXPECT_EQ(stream.size, bytes.size());
  EXPECT_NE(stream.disk_file, nullptr);
  EXPECT_EQ(stream.archive_file, nullptr);
  struct Case {
    uint32_t offset, length;
    bool ok;
  };
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const Case cases[] = {
      {0, 10, true}, {size - 10, 10, true}, {size, 0, true}, {size, 1, false},
      {size - 1, 2, false}, {0xffffffffu, 2, false}, {100000, 65536, true},
  };
  std::vector<char> buffer(70000);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    EXPECT_EQ(FS_ReadStream(&stream, c.offset, buffer.data(), c.length), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(buffer.data(), c.length), bytes.substr(c.offset, c.length));
    }
  }
  uint32_t crc = 0;
  ASSERT_TRUE(FS_CrcStream(&stream, &crc));
  EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
  FS_CloseStream(&stream);
  EXPECT_EQ(stream.disk_file, nullptr);
  EXPECT_FALSE(FS_OpenStream("Maps\\None.w3x", &stream));
  EXPECT_FALSE(FS_ReadStream(&stream, 0, buffer.data(), 1));

  // A file that shrank under an open stream reads short: an error.
  ASSERT_TRUE(FS_OpenStream("Maps\\Big.w3x", &stream));
  ASSERT_EQ(truncate((data_ + "/Maps/Big.w3x").c_str(), 1000), 0);
  EXPECT_FALSE(FS_ReadStream(&stream, 990, buffer.data(), 20));
  EXPECT_FALSE(FS_CrcStream(&stream, &crc));
  FS_CloseStream(&stream);
}

TEST_F(Loose, MappedFilesCarryTheirHeader) {
  for (size_t size : {size_t{1}, size_t{4095}, size_t{4096}, size_t{10000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'm');
    Write(data_ + "/Textures/t.blp", bytes);
    uint32_t length = 0;
    auto *data = static_cast<const unsigned char *>(FS_MmapFile("Textures\\t.blp", &length));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, size);
    uint32_t header[4];
    memcpy(header, data - 16, sizeof(header));
    EXPECT_EQ(header[0], size);
    EXPECT_EQ(header[1], 0xffffffffu);
    EXPECT_EQ(header[2] & 1, 1u);
    EXPECT_EQ(header[3], 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), bytes);
    EXPECT_EQ(data[size], 0);
    FS_MunmapFile(const_cast<unsigned char *>(data));
  }
  // An empty file is no mapping: a heap copy with its NUL.
  Write(data_ + "/Textures/empty.blp", "");
  uint32_t length = 7;
  auto *empty = static_cast<char *>(FS_MmapFile("Textures\\empty.blp", &length));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(empty[0], 0);
  FS_MunmapFile(empty);
  EXPECT_EQ(FS_MmapFile("Textures\\none.blp", &length), nullptr);
  FS_MunmapFile(nullptr);
}

TEST_F(Loose, FindWalksFoldersInGamePathForm) {
  const struct {
    const char *pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"Maps\\*",
       {"Maps\\Alpha.w3x", "Maps\\Sub\\Beta.w3m", "Maps\\Sub\\readme.txt", "Maps\\Unpacked.w3x",
        "Maps\\Unpacked.w3x\\war3map.j"}},
      {"maps/sub/*", {"Maps\\Sub\\Beta.w3m", "Maps\\Sub\\readme.txt"}},
      {"Maps\\Unpacked.w3x", {"Maps\\Unpacked.w3x"}},
      {"Units\\unit.txt", {"Units\\unit.txt"}},
      {"UNITS\\UNIT.TXT", {"Units\\unit.txt"}},
      {"Units\\*", {"Units\\unit.txt"}},
      {"Units\\none", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Find(c.pattern), c.found);
  }
  EXPECT_EQ(Find("*").size(), 6u);
  mpq_find_data_t data;
  EXPECT_EQ(FS_FindFirstFile("*", nullptr), nullptr);
  EXPECT_EQ(FS_FindFirstFile(nullptr, &data), nullptr);
}

TEST_F(Loose, WalksNeverLoopThroughLinkedFolders) {
  // A Wine prefix links a drive to the root; here a folder links to its
  // own parent, and another to the root itself: neither is entered.
  ASSERT_EQ(symlink(data_.c_str(), (data_ + "/Maps/loop").c_str()), 0);
  ASSERT_EQ(symlink("/", (data_ + "/Maps/Sub/root").c_str()), 0);
  ASSERT_EQ(symlink((data_ + "/Maps/Alpha.w3x").c_str(), (data_ + "/Maps/Linked.w3x").c_str()), 0);
  std::string deep = data_ + "/Maps";
  for (int i = 0; i < 40; i++) deep += "/d";
  Write(deep + "/Deep.w3x", "too deep");
  std::vector<std::string> found = Find("Maps\\*");
  EXPECT_TRUE(std::find(found.begin(), found.end(), "Maps\\Linked.w3x") != found.end()) << "a linked file reads";
  for (auto &name : found) {
    EXPECT_EQ(name.find("loop"), std::string::npos) << name;
    EXPECT_EQ(name.find("root"), std::string::npos) << name;
    EXPECT_EQ(name.find("Deep.w3x"), std::string::npos) << name;
  }
  struct seen {
    std::vector<std::string> dirs, files, others;
  } entries;
  FS_ForEachDiskEntry((data_ + "/Maps").c_str(), [](const char *name, const char *path, bool dir, bool file, void *user) {
    auto *s = static_cast<seen *>(user);
    EXPECT_EQ(std::string(path).substr(std::string(path).rfind('/') + 1), name);
    (dir ? s->dirs : file ? s->files : s->others).push_back(name);
  }, &entries);
  std::sort(entries.dirs.begin(), entries.dirs.end());
  std::sort(entries.files.begin(), entries.files.end());
  EXPECT_EQ(entries.dirs, (std::vector<std::string>{"Sub", "Unpacked.w3x", "d"}));
  EXPECT_EQ(entries.files, (std::vector<std::string>{"Alpha.w3x", "Linked.w3x"}));
  EXPECT_EQ(entries.others, (std::vector<std::string>{"loop"}));
}

TEST_F(Loose, MapListAndResolution) {
  Write(data_ + "/Maps/Other/Beta.w3x", "second beta");
  Write(data_ + "/Maps/Other/alpha.W3X", "case twin");
  EXPECT_EQ(Maps(), (std::vector<std::string>{"Maps\\Alpha.w3x", "Maps\\Other\\alpha.W3X", "Maps\\Other\\Beta.w3x",
                                              "Maps\\Sub\\Beta.w3m", "Maps\\Unpacked.w3x"}));
  EXPECT_EQ(PF_VisitCatalog(0, nullptr, nullptr), 5);
  EXPECT_EQ(PF_VisitCatalog(2, nullptr, nullptr), 0);
  struct Case {
    const char *argument;
    int result;
    const char *path;
  };
  const Case cases[] = {
      {"Unpacked", FS_MAP_FOUND, "Maps\\Unpacked.w3x"},
      {"unpacked", FS_MAP_FOUND, "Maps\\Unpacked.w3x"},
      {"Beta", FS_MAP_AMBIGUOUS, "Maps\\Other\\Beta.w3x"},
      {"Alpha", FS_MAP_AMBIGUOUS, "Maps\\Alpha.w3x"},
      {"Maps/Sub/Beta.w3m", FS_MAP_FOUND, "Maps\\Sub\\Beta.w3m"},
      {"Maps/Sub/Gamma.w3m", FS_MAP_MISSING, "Maps\\Sub\\Gamma.w3m"},
      {"Alpha.w3x", FS_MAP_MISSING, "Alpha.w3x"},
      {"Maps\\..\\..\\secret.txt", FS_MAP_MISSING, "Maps\\..\\..\\secret.txt"},
      {"Nothing", FS_MAP_MISSING, ""},
      {"", FS_MAP_MISSING, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    char buffer[256] = "stale";
    EXPECT_EQ(FS_ResolveMapPath(c.argument, buffer, sizeof(buffer)), c.result);
    EXPECT_STREQ(buffer, c.path);
  }
  const struct {
    const char *path, *name;
    bool equal;
  } bases[] = {
      {"Maps\\Sub\\Beta.w3m", "beta", true}, {"Maps\\Beta.W3X", "BETA", true}, {"Maps\\Beta.w3x", "Bet", false},
      {"Maps\\.w3x", "", false},            {"Maps\\x.txt", "x", false},     {"Maps/Sub/Beta.w3m", "Beta", true},
  };
  for (const auto &b : bases) EXPECT_EQ(FS_MapBaseEquals(b.path, b.name), b.equal) << b.path << " " << b.name;
}

TEST_F(Loose, UserMapPathsRefuseWhatCouldEscape) {
  const std::string long_path = "Maps/" + std::string(215, 'a') + ".w3x";
  const struct {
    std::string path;
    bool valid;
  } cases[] = {
      {"Maps\\Download\\m.w3x", true},
      {"maps/download/m.W3M", true},
      {"MAPS/x.w3x", true},
      {"Maps/../config.w3x", false},
      {"Maps/a..b.w3x", false},
      {"Maps\\c:\\x.w3x", false},
      {"Maps/a*.w3x", false},
      {"Maps/a?.w3x", false},
      {"Maps/\"a\".w3x", false},
      {"Maps/<a>.w3x", false},
      {"Maps/a|b.w3x", false},
      {"Maps/tab\t.w3x", false},
      {"Maps/x.txt", false},
      {"Mapsx/x.w3x", false},
      {"Other/x.w3x", false},
      {"/Maps/x.w3x", false},
      {long_path, false},
      {"Maps/" + std::string(214, 'a') + ".w3x", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FS_UserMapPathValid(c.path.c_str()), c.valid);
    char disk[256];
    EXPECT_EQ(FS_UserMapDiskPath(c.path.c_str(), disk, sizeof(disk)), c.valid && c.path.size() + home_.size() < 250);
    EXPECT_EQ(FS_CreateUserMap(c.path.c_str()) != nullptr || !c.valid, true);
  }
  char disk[256];
  ASSERT_TRUE(FS_UserMapDiskPath("Maps\\Download\\Sub\\m.w3x", disk, sizeof(disk)));
  EXPECT_EQ(std::string(disk), home_ + "/Maps/Download/Sub/m.w3x");
  EXPECT_TRUE(stdfs::is_directory(home_ + "/Maps/Download/Sub"));
  char tiny[8];
  EXPECT_FALSE(FS_UserMapDiskPath("Maps\\Download\\Sub\\m.w3x", tiny, sizeof(tiny)));
}

TEST_F(Loose, DownloadsReplaceTheOldMapOnlyWhenComplete) {
  const char *map = "Maps\\Download\\Fetched.w3x";
  std::string disk = home_ + "/Maps/Download/Fetched.w3x";
  Write(disk, "old map");

  FILE *file = FS_CreateUserMap(map);
  ASSERT_NE(file, nullptr);
  fputs("half a map", file);
  EXPECT_FALSE(FS_CloseUserMap(map, file, false));
  std::string text;
  gvn_test::ReadFile(disk, &text);
  EXPECT_EQ(text, "old map");
  EXPECT_FALSE(gvn_test::Exists(disk + ".part"));

  file = FS_CreateUserMap(map);
  ASSERT_NE(file, nullptr);
  fputs("new map", file);
  EXPECT_TRUE(FS_CloseUserMap(map, file, true));
  gvn_test::ReadFile(disk, &text);
  EXPECT_EQ(text, "new map");
  EXPECT_FALSE(gvn_test::Exists(disk + ".part"));

  // A rename that cannot happen keeps what was there.
  stdfs::remove(disk);
  Write(disk + "/inside", "a folder in the way");
  file = FS_CreateUserMap(map);
  ASSERT_NE(file, nullptr);
  fputs("newer map", file);
  EXPECT_FALSE(FS_CloseUserMap(map, file, true));
  EXPECT_TRUE(gvn_test::Exists(disk + "/inside"));
  EXPECT_FALSE(gvn_test::Exists(disk + ".part"));

  // A link planted at the download's name is not followed.
  std::string outside = tmp_ / "outside.txt";
  Write(outside, "outside");
  ASSERT_EQ(symlink(outside.c_str(), (home_ + "/Maps/Download/Linked.w3x.part").c_str()), 0);
  EXPECT_EQ(FS_CreateUserMap("Maps\\Download\\Linked.w3x"), nullptr);
  gvn_test::ReadFile(outside, &text);
  EXPECT_EQ(text, "outside");
}

TEST(FsPaths, UtilitiesTable) {
  const struct {
    const char *text;
    int bom;
    const char *after;
  } boms[] = {
      {"\xEF\xBB\xBFkey", 1, "key"}, {"\xEF\xBB\xBF", 1, ""}, {"\xFF\xFEx", 2, "x"}, {"\xFE\xFF", 3, ""},
      {"\xEF\xBB", 0, "\xEF\xBB"},  {"a", 0, "a"},           {"", 0, ""},          {"plain", 0, "plain"},
  };
  for (const auto &b : boms) {
    char text[16];
    strcpy(text, b.text);
    EXPECT_EQ(PF_TextRemoveBom(text), b.bom) << b.after;
    EXPECT_STREQ(text, b.after);
  }
  EXPECT_EQ(PF_TextRemoveBom(nullptr), 4);

  EXPECT_TRUE(FS_IsFontPath("Fonts\\FRIZQT__.TTF"));
  EXPECT_TRUE(FS_IsFontPath("\\/fonts/x.ttf"));
  EXPECT_FALSE(FS_IsFontPath("Fontsx\\a.ttf"));
  EXPECT_FALSE(FS_IsFontPath("UI\\Fonts\\a.ttf"));

  char path[512];
  FS_MakeDiskPath("/data", "Units\\Human\\a.mdx", path);
  EXPECT_STREQ(path, "/data/Units/Human/a.mdx");
  char normal[256];
  FS_NormalizePath("Maps/Sub/x.w3x", normal);
  EXPECT_STREQ(normal, "Maps\\Sub\\x.w3x");
  std::string overlong(300, 'a');
  testing::internal::CaptureStderr();
  FS_NormalizePath(overlong.c_str(), normal);
  EXPECT_EQ(strlen(normal), 255u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "FS_NormalizePath: path truncated to 255 bytes: " + overlong + "\n");

  char edges[] = "\\/a\\b//";
  TrimEdgeSlashes(edges);
  EXPECT_STREQ(edges, "a\\b");
  EXPECT_STREQ(BaseNamePtr("a/b\\c.mpq"), "c.mpq");
  EXPECT_STREQ(BaseNamePtr("c.mpq"), "c.mpq");
  EXPECT_EQ(BaseNamePtr(nullptr), nullptr);
  EXPECT_LT(FS_ComparePaths("/z/a.mpq", "/a/b.mpq"), 0) << "by base name first";
  EXPECT_LT(FS_ComparePaths("/a/X.mpq", "/b/x.mpq"), 0);
  EXPECT_TRUE(FS_PathHasExtension("a.W3X", ".w3x"));
  EXPECT_FALSE(FS_PathHasExtension("w3x", ".w3x"));
}

}  // namespace
