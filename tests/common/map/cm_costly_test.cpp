// mapdump on small maps whose members decode to hundreds of megabytes of
// minimal records: each is dumped within the time and memory any small input
// may take, and every count past what a map holds is refused with its
// reader's line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "common/map/cm_limits.h"
#include "common/net/net_test_socket.h"
#include "support/test_support.h"
#include "tests/common/map/cm_costly.h"
#include "tests/common/mpq/mpq_costly.h"

using gvn_test::RunResult;
using namespace mpq_costly;

namespace {

std::string Key(const std::string &out, const std::string &key) {
  size_t at = out.find("\n" + key + ": ");
  if (at == std::string::npos) return "";
  at += key.size() + 3;
  return out.substr(at, out.find('\n', at) - at);
}

class CostlyMap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mapdump"))) GTEST_SKIP() << "mapdump is built with the tools";
  }
  RunResult Dump(const std::vector<cm_costly::Member> &members, long megabytes = kCostlyMegabytes) {
    std::string map = cm_costly::WriteMap(dir_ / "Costly.w3x", members);
    RunResult r = RunCostly("mapdump", {map});
    if (getenv("GVN_COSTLY_VERBOSE")) fprintf(stderr, "%.3f s, %ld MB\n%s", r.seconds, Megabytes(r), r.err.c_str());
    EXPECT_LT(r.cpu_seconds, AllowedSeconds(kCostlySeconds));
    EXPECT_LT(Megabytes(r), AllowedMegabytes(megabytes));
    return r;
  }
  gvn_test::TempDir dir_;
};

// Members of 256 MiB each: 16.7 million terrain doodads, 29.8 million
// forces, 2.3 million units, 22 million objects.
TEST_F(CostlyMap, MembersLargerThanAMapHoldsAreNotRead) {
  const uint64_t big = 256u << 20;
  struct Case {
    cm_costly::Member member;
    uint32_t limit;
  } cases[] = {
      {cm_costly::TerrainDoodads(cm_costly::CountFilling(cm_costly::TerrainDoodads(0), big)), CM_MAX_PLACEMENT_BYTES},
      {cm_costly::Forces(cm_costly::CountFilling(cm_costly::Forces(0), big)), CM_MAX_INFO_BYTES},
      {cm_costly::Units(cm_costly::CountFilling(cm_costly::Units(0), big)), CM_MAX_PLACEMENT_BYTES},
      {cm_costly::Objects(cm_costly::CountFilling(cm_costly::Objects(0), big)), CM_MAX_OBJECT_BYTES},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.member.name);
    RunResult r = Dump({c.member}, 64);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CM_ReadMember: " + c.member.name + " claims"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("more than a map member can hold (" + std::to_string(c.limit) + ")"), std::string::npos);
    EXPECT_EQ(Key(r.out, "terrain.width"), "3");
  }
}

// As many records as the readers take bytes for: each count past what a map
// holds is refused, with what is whole kept as each reader keeps it.
TEST_F(CostlyMap, CountsPastWhatAMapHoldsAreRefused) {
  using cm_costly::CountFilling;
  cm_costly::Member doodads = cm_costly::TerrainDoodads(CountFilling(cm_costly::TerrainDoodads(0), CM_MAX_PLACEMENT_BYTES));
  cm_costly::Member forces = cm_costly::Forces(CountFilling(cm_costly::Forces(0), CM_MAX_INFO_BYTES));
  cm_costly::Member units = cm_costly::Units(CountFilling(cm_costly::Units(0), CM_MAX_PLACEMENT_BYTES));
  cm_costly::Member objects = cm_costly::Objects(CountFilling(cm_costly::Objects(0), CM_MAX_OBJECT_BYTES));
  RunResult r = Dump({doodads, forces, units, objects}, 128);
  EXPECT_EQ(r.status, 1);
  for (const std::string &line : {
           "CM_ReadCount: invalid war3map.doo terrain doodads count " + std::to_string(doodads.count) + " max=65536 ",
           "CM_ReadInfoInto: invalid force count " + std::to_string(forces.count) + " in war3map.w3i (at most 256)\n",
           std::string("CM_ReadUnitDoodads: war3mapUnits.doo holds more than 65536 units; the rest is not read\n"),
           "CM_ReadObjectData: war3map.w3u object count " + std::to_string(objects.count) +
               " is more than a map holds (65536)\n",
           std::string("CM_ReadObjectData: malformed war3map.w3u object overrides\n"),
       })
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  EXPECT_EQ(Key(r.out, "terrain_doodads.count"), "0");
  EXPECT_EQ(Key(r.out, "forces.count"), "0");
  EXPECT_EQ(Key(r.out, "units.count"), "65536");
  EXPECT_EQ(Key(r.out, "objects.w3u.base.count"), "0");
}

// Every member as full as its reader takes it: still within what any small
// input may cost, and nothing refused.
TEST_F(CostlyMap, AMapAtEveryLimitAtOnceLoads) {
  std::string map = cm_costly::EverythingAtItsLimit(dir_.path());
  RunResult r = RunCostly("mapdump", {map});
  if (getenv("GVN_COSTLY_VERBOSE")) fprintf(stderr, "%.3f s, %ld MB\n%s", r.seconds, Megabytes(r), r.err.c_str());
  EXPECT_LT(r.cpu_seconds, AllowedSeconds(kCostlySeconds));
  EXPECT_LT(Megabytes(r), AllowedMegabytes(kCostlyMegabytes));
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> expected = {
      {"forces.count", "256"},       {"pathing.width", "4096"},        {"terrain.width", "1024"},
      {"doodads.count", "262144"},   {"terrain_doodads.count", "65536"}, {"units.count", "65536"},
      {"unit.0.inventory", "16"},    {"objects.w3a.base.count", "65536"}, {"objects.w3q.base.0.modifications", "2"},
      {"weather_regions.count", "65536"}, {"strings.count", "65536"},   {"script.bytes", "33554432"},
  };
  for (auto &[key, value] : expected) EXPECT_EQ(Key(r.out, key), value) << key;
}

// A map of a megabyte whose script claims (and really decodes to) a
// gigabyte, in 16 MiB sectors: a dedicated server refuses the script at once
// and goes on without it.
TEST(CostlyServer, AScriptClaimingAGigabyteIsRefusedAtOnce) {
  gvn_test::TempDir home;
  std::string data = home / "data";
  gvn_test::MakeDirs(data + "/Maps");
  std::string map = cm_costly::WriteMap(data + "/Maps/Claims.w3x", {{"war3map.j", "", " ", 1u << 30, ""}}, 15);
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(map, &bytes));
  EXPECT_LT(bytes.size(), 2u << 20);
  RunResult r = RunCostly("veldmark", {"-data", data, "+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Claims",
                           "+set", "com_frame_limit", "5"},
                          {"HOME=" + home.path()});
  if (getenv("GVN_COSTLY_VERBOSE")) fprintf(stderr, "%.3f s, %ld MB\n%s", r.seconds, Megabytes(r), r.err.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Dedicated server starting on map: Maps\\Claims.w3x"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Maps\\Claims.w3x\\war3map.j claims 1073741824 bytes, more than a script may hold"),
            std::string::npos)
      << r.err;
  EXPECT_LT(r.cpu_seconds, AllowedSeconds(kCostlySeconds));
  EXPECT_LT(Megabytes(r), AllowedMegabytes(kCostlyMegabytes));
}

// The same map through mapdump: the script is refused by its claim, before
// anything is allocated or inflated, and the rest of the map is read.
TEST_F(CostlyMap, AToolRefusesAScriptClaimingAGigabyte) {
  RunResult r = Dump({{"war3map.j", "", " ", 1u << 30, ""}});
  EXPECT_NE(r.err.find("CM_ReadMember: war3map.j claims 1073741824 bytes, more than a map member can hold (" +
                       std::to_string(CM_MAX_SCRIPT_BYTES) + ")"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Key(r.out, "terrain.width"), "3") << r.out;
}

TEST(CostlyMapFiles, DISABLED_Write) {
  const char *dir = getenv("GVN_COSTLY_DIR");
  ASSERT_NE(dir, nullptr) << "set GVN_COSTLY_DIR to an existing folder";
  cm_costly::EverythingAtItsLimit(dir);
  const uint64_t big = 256u << 20;
  using cm_costly::CountFilling;
  for (const cm_costly::Member &m :
       {cm_costly::TerrainDoodads(CountFilling(cm_costly::TerrainDoodads(0), big)),
        cm_costly::Forces(CountFilling(cm_costly::Forces(0), big)), cm_costly::Units(CountFilling(cm_costly::Units(0), big)),
        cm_costly::Objects(CountFilling(cm_costly::Objects(0), big))})
    cm_costly::WriteMap(std::string(dir) + "/" + m.name + ".w3x", {m});
}

}  // namespace
