// Release archives: which member names are accepted, and tar.gz and zip
// archives from our own writers, hostile and broken ones included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/update/upd_test_kit.h"
#include "support/test_support.h"

using upd_test::TarEntry;
using upd_test::ZipEntry;

namespace {

TEST(UpdateSafeEntry, NamesOfAReleaseOnly) {
  struct Case {
    std::string name;
    std::string relative;  // empty: refused
  };
  const Case cases[] = {
      {"bin/veldmark", "bin/veldmark"},
      {"./bin//veldmark", "bin/veldmark"},
      {"bin\\veldmark", "bin/veldmark"},
      {"share/vidavazo-3/./config.cfg", "share/vidavazo-3/config.cfg"},
      {"lib/libgame.so", "lib/libgame.so"},
      {"licenses/zlib.txt", "licenses/zlib.txt"},
      {"veldmark.exe", "veldmark.exe"},
      {"SDL2.DLL", "SDL2.DLL"},
      {"a.exe", "a.exe"},
      {".exe", ""},
      {"readme.txt", ""},
      {"docs/readme.txt", ""},
      {"Bin/veldmark", ""},
      {"bin", ""},
      {"", ""},
      {"./", ""},
      {"..", ""},
      {"../bin/veldmark", ""},
      {"bin/../../etc/passwd", ""},
      {"bin\\..\\..\\x", ""},
      {"/bin/veldmark", ""},
      {"\\bin\\veldmark", ""},
      {"C:/bin/veldmark", ""},
      {"bin/C:x", ""},
      {"bin/a\x01" "b", ""},
      {"bin/a\x1f", ""},
      {"bin/" + std::string(255, 'x'), ""},  // fits a part, not the 256-byte path
      {"bin/" + std::string(256, 'x'), ""},
      {"bin/" + std::string(251, 'x'), "bin/" + std::string(251, 'x')},  // 255 characters and the NUL
      {"bin/" + std::string(252, 'x'), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    char relative[256];
    bool ok = UPD_SafeEntry(c.name.c_str(), relative, sizeof(relative));
    EXPECT_EQ(ok, !c.relative.empty());
    if (ok) {
      EXPECT_EQ(relative, c.relative);
    }
  }
  char wider[257];
  EXPECT_TRUE(UPD_SafeEntry(("bin/" + std::string(252, 'x')).c_str(), wider, sizeof(wider)));
}

class UpdateExtract : public ::testing::Test {
 protected:
  std::string Archive(const std::string &name, const std::string &bytes) {
    std::string path = dir_ / name;
    EXPECT_TRUE(upd_test::Write(path, bytes));
    return path;
  }
  // Unpacks into a fresh folder; returns "" on success, else the reason.
  std::string Extract(const std::string &path) {
    out_ = dir_ / ("out" + std::to_string(++count_));
    char error[160] = "";
    bool ok = UPD_Extract(path.c_str(), out_.c_str(), error, sizeof(error));
    EXPECT_EQ(ok, error[0] == 0) << error;
    return error;
  }
  std::string Out(const std::string &relative) const { return out_ + "/" + relative; }

  gvn_test::TempDir dir_;
  std::string out_;
  int count_ = 0;
};

TEST_F(UpdateExtract, TarGzFilesAndModes) {
  std::vector<TarEntry> files = {
      {"bin/veldmark", "#!/bin/sh\n", 0750},
      {"lib/libgame.so", std::string(70000, 'g'), 0640},
      {"bin/", "", 0755, '5'},
      {"share/vidavazo-3/a.txt", "", 0600},
      {"veldmark.exe", "MZ", 0644},
  };
  TarEntry prefixed{"config.cfg", "set x 1\n", 0644};
  prefixed.prefix = "share/vidavazo-3";
  files.push_back(prefixed);
  TarEntry old_style{"licenses/l.txt", "license", 0644};
  old_style.ustar = false;
  files.push_back(old_style);
  std::string path = Archive("r.tar.gz", upd_test::Gzip(upd_test::Tar(files)));
  ASSERT_EQ(Extract(path), "");
  EXPECT_EQ(upd_test::Read(Out("bin/veldmark")), "#!/bin/sh\n");
  EXPECT_EQ(upd_test::Mode(Out("bin/veldmark")), 0755u);  // 0750 has execute bits
  EXPECT_EQ(upd_test::Mode(Out("lib/libgame.so")), 0644u);  // 0640 has none
  EXPECT_EQ(upd_test::Read(Out("lib/libgame.so")).size(), 70000u);
  EXPECT_EQ(upd_test::Read(Out("share/vidavazo-3/a.txt")), "");
  EXPECT_EQ(upd_test::Read(Out("share/vidavazo-3/config.cfg")), "set x 1\n");
  EXPECT_EQ(upd_test::Read(Out("licenses/l.txt")), "license");
  EXPECT_EQ(upd_test::Read(Out("veldmark.exe")), "MZ");
}

struct RefusedCase {
  const char *what;
  std::vector<TarEntry> entries;
  const char *error;
};

TEST_F(UpdateExtract, TarRefusals) {
  TarEntry bad_sum{"bin/veldmark", "x"};
  bad_sum.bad_checksum = true;
  TarEntry climbing{"bin/x", "x"};
  climbing.prefix = "..";
  const RefusedCase cases[] = {
      {"dot-dot", {{"bin/../../x", "x"}}, "r.tar.gz holds bin/../../x, which no release has"},
      {"dot-dot in the prefix", {climbing}, "r.tar.gz holds ../bin/x, which no release has"},
      {"absolute", {{"/x", "x"}}, "r.tar.gz holds /x, which no release has"},
      {"drive", {{"C:/bin/x", "x"}}, "r.tar.gz holds C:/bin/x, which no release has"},
      {"outside the release folders", {{"etc/x", "x"}}, "r.tar.gz holds etc/x, which no release has"},
      {"control byte shown plainly", {{"bin/a\033[2Jb", "x"}}, "r.tar.gz holds bin/a?[2Jb, which no release has"},
      {"symbolic link", {{"bin/link", "", 0777, '2'}}, "r.tar.gz holds bin/link, which is not a plain file"},
      {"hard link", {{"bin/hard", "", 0644, '1'}}, "r.tar.gz holds bin/hard, which is not a plain file"},
      {"device", {{"bin/dev", "", 0644, '3'}}, "r.tar.gz holds bin/dev, which is not a plain file"},
      {"long-name extension", {{"././@LongLink", "", 0644, 'L'}}, "r.tar.gz holds ././@LongLink, which is not a plain file"},
      {"bad checksum", {bad_sum}, "r.tar.gz is not a tar archive"},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Archive("r.tar.gz", upd_test::Gzip(upd_test::Tar(c.entries)));
    EXPECT_EQ(Extract(path), c.error);
  }
  // Nothing was written outside the folder it unpacks into.
  EXPECT_FALSE(gvn_test::Exists(dir_ / "x"));
}

// A member that cannot be written whole (a full disk) gives the system's
// reason, in both kinds of archive.
TEST_F(UpdateExtract, AFullDiskGivesItsReason) {
  std::string payload = gvn_test::RandomBytes(8000, 5);
  std::string tar = Archive("full.tar.gz", upd_test::Gzip(upd_test::Tar({{"bin/veldmark", payload}})));
  std::string zip = Archive("full.zip", upd_test::Zip({{"bin/veldmark", payload}}));
  gvn_test::FileSizeLimit full(4000);
  const std::string reason = std::string("cannot unpack bin/veldmark: ") + strerror(EFBIG);
  EXPECT_EQ(Extract(tar), reason);
  EXPECT_EQ(Extract(zip), reason);
}

TEST_F(UpdateExtract, BrokenTarFiles) {
  std::string tar = upd_test::Tar({{"bin/veldmark", std::string(2000, 'v')}});
  EXPECT_EQ(Extract(Archive("a.tar.gz", upd_test::Gzip(tar.substr(0, 700)))), "cannot unpack bin/veldmark: its data in the archive is damaged");
  EXPECT_EQ(Extract(Archive("b.tar.gz", upd_test::Gzip(tar.substr(0, 300)))), "b.tar.gz ends early");
  // Without the closing zero block the archive ends early too.
  EXPECT_EQ(Extract(Archive("c.tar.gz", upd_test::Gzip(tar.substr(0, 2560)))), "c.tar.gz ends early");
  EXPECT_EQ(Extract(dir_ / "missing.tar.gz"), "cannot open missing.tar.gz");
  EXPECT_EQ(Extract(Archive("d.tgz", "x")), "d.tgz is neither .tar.gz nor .zip");
  EXPECT_EQ(Extract(Archive(".tar.gz", "x")), ".tar.gz is neither .tar.gz nor .zip");
  // Case does not matter for the kind.
  EXPECT_EQ(Extract(Archive("e.TAR.GZ", upd_test::Gzip(tar))), "");
}

TEST_F(UpdateExtract, UnpackedBytesAndFilesAreBounded) {
  uint64_t saved = upd_unpack_limit;
  upd_unpack_limit = 1000;
  // A small gzip stream that unpacks to far more than it weighs.
  std::string bomb = upd_test::Gzip(upd_test::Tar({{"bin/veldmark", std::string(600, 'a')},
                                                    {"lib/big", std::string(600, 'b')}}));
  EXPECT_EQ(Extract(Archive("bomb.tar.gz", bomb)), "bomb.tar.gz unpacks to more than 1000 bytes");
  std::string zip = upd_test::Zip({{"bin/veldmark", std::string(1001, 'z')}});
  EXPECT_EQ(Extract(Archive("bomb.zip", zip)), "bomb.zip unpacks to more than 1000 bytes");
  upd_unpack_limit = saved;

  std::vector<TarEntry> many;
  for (uint32_t i = 0; i <= UPD_MAX_FILES; i++) many.push_back({"lib/f" + std::to_string(i), ""});
  EXPECT_EQ(Extract(Archive("many.tar.gz", upd_test::Gzip(upd_test::Tar(many)))),
            "many.tar.gz holds more than 4096 files");
}

TEST_F(UpdateExtract, ZipFilesKeepTheirExecuteBits) {
  std::string path = Archive("r.zip", upd_test::Zip({
                                          {"bin/veldmark", "#!/bin/sh\n", 0750, 8},
                                          {"lib/libgame.so", std::string(100000, 'q'), 0640, 8},
                                          {"lib/stored.bin", "stored bytes", 0755, 0},
                                          {"share/", "", 0755, 0},
                                          {"share/empty", "", 0644, 8},
                                      }));
  ASSERT_EQ(Extract(path), "");
  EXPECT_EQ(upd_test::Read(Out("bin/veldmark")), "#!/bin/sh\n");
  EXPECT_EQ(upd_test::Mode(Out("bin/veldmark")), 0755u);
  EXPECT_EQ(upd_test::Mode(Out("lib/libgame.so")), 0644u);
  EXPECT_EQ(upd_test::Read(Out("lib/libgame.so")), std::string(100000, 'q'));
  EXPECT_EQ(upd_test::Read(Out("lib/stored.bin")), "stored bytes");
  EXPECT_EQ(upd_test::Mode(Out("lib/stored.bin")), 0755u);
  EXPECT_EQ(upd_test::Read(Out("share/empty")), "");
  // A zip made elsewhere has no Unix mode: plain files.
  ZipEntry foreign{"bin/veldmark", "x", 0755};
  foreign.unix_made = false;
  ASSERT_EQ(Extract(Archive("f.zip", upd_test::Zip({foreign}))), "");
  EXPECT_EQ(upd_test::Mode(Out("bin/veldmark")), 0644u);
}

struct ZipCase {
  const char *what;
  std::vector<ZipEntry> entries;
  const char *error;
};

TEST_F(UpdateExtract, ZipRefusals) {
  ZipEntry bad_crc{"bin/veldmark", "payload"};
  bad_crc.bad_crc = true;
  ZipEntry bad_crc_stored{"bin/veldmark", "payload", 0644, 0};
  bad_crc_stored.bad_crc = true;
  ZipEntry encrypted{"bin/veldmark", "payload"};
  encrypted.encrypted = true;
  ZipEntry longer{"bin/veldmark", "payload that is longer"};
  longer.declared_size = 7;  // declares less than it inflates to
  ZipEntry shorter{"bin/veldmark", "payload"};
  shorter.declared_size = 70;
  const ZipCase cases[] = {
      {"dot-dot", {{"bin/../../x", "x"}}, "r.zip holds bin/../../x, which no release has"},
      {"absolute", {{"/x", "x"}}, "r.zip holds /x, which no release has"},
      {"drive", {{"C:\\x", "x"}}, "r.zip holds C:\\x, which no release has"},
      {"NUL in the name", {{std::string("bin/a\0/../../x", 14), "x"}}, "r.zip holds bin/a, which no release has"},
      {"bad CRC", {bad_crc}, "cannot unpack bin/veldmark: its data in the archive is damaged"},
      {"bad CRC stored", {bad_crc_stored}, "cannot unpack bin/veldmark: its data in the archive is damaged"},
      {"other method", {{"bin/veldmark", "payload", 0644, 12}}, "cannot unpack bin/veldmark: its compression method 12 is not supported"},
      {"encrypted", {encrypted}, "bin/veldmark is encrypted"},
      {"more than declared", {longer}, "cannot unpack bin/veldmark: its data in the archive is damaged"},
      {"less than declared", {shorter}, "cannot unpack bin/veldmark: its data in the archive is damaged"},
  };
  for (const ZipCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Extract(Archive("r.zip", upd_test::Zip(c.entries))), c.error);
  }
  EXPECT_FALSE(gvn_test::Exists(dir_ / "x"));
}

TEST_F(UpdateExtract, BrokenZipFiles) {
  std::string good = upd_test::Zip({{"bin/veldmark", "payload"}});
  EXPECT_EQ(Extract(Archive("tiny.zip", std::string(21, 'P'))), "tiny.zip is not a zip archive");
  EXPECT_EQ(Extract(Archive("noend.zip", std::string(4000, 'P'))), "noend.zip is not a zip archive");
  EXPECT_EQ(Extract(Archive("empty.zip", upd_test::Zip({}))), "empty.zip is not a zip archive");
  std::string outside = good;
  outside[outside.size() - 3] = '\x7f';  // central directory offset far past the end
  EXPECT_EQ(Extract(Archive("outside.zip", outside)), "outside.zip is not a zip archive");
  std::string broken = good;
  size_t central = broken.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  broken[central + 2] = 9;
  EXPECT_EQ(Extract(Archive("dir.zip", broken)), "dir.zip has a broken directory");
  std::string local = good;
  local[1] = 'Q';
  EXPECT_EQ(Extract(Archive("local.zip", local)), "local.zip has a broken entry bin/veldmark");
  // The end record found within the last 65,557 bytes, past a long comment.
  std::string commented = good;
  commented[commented.size() - 2] = static_cast<char>(0xff);
  commented[commented.size() - 1] = static_cast<char>(0xff);
  commented += std::string(65535, 'c');
  EXPECT_EQ(Extract(Archive("comment.zip", commented)), "");
}

}  // namespace
