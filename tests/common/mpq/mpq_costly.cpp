#include "tests/common/mpq/mpq_costly.h"

#include <zlib.h>

#include <map>
#include <vector>

#include "common/mpq/mpq.h"
#include "support/test_support.h"
#include "tests/common/mpq/mpq_test_builder.h"

namespace mpq_costly {

namespace {

constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS;

std::string raw_deflate(const std::string &in, int flush) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(in.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

void write(const std::string &path, const std::string &bytes) { gvn_test::WriteFile(path, bytes); }

}  // namespace

std::string ZeroStream(uint64_t size) {
  constexpr uint32_t kChunk = 1u << 20;
  // After a full flush a block refers to nothing before it, so one block
  // of zeros stands for every chunk.
  std::string chunk = raw_deflate(std::string(kChunk, '\0'), Z_FULL_FLUSH);
  std::string out = "\x78\xDA";
  out.reserve(size / kChunk * chunk.size() + 64);
  for (uint64_t i = 0; i < size / kChunk; i++) out += chunk;
  if (size % kChunk) out += raw_deflate(std::string(size % kChunk, '\0'), Z_FULL_FLUSH);
  out += raw_deflate("", Z_FINISH);
  // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
  return out + be32(uint32_t(size % 65521) << 16 | 1);
}

std::string SectorMember(const std::string &prefix, const std::string &record, uint64_t count,
                         const std::string &suffix, uint32_t sector_size) {
  const uint64_t records_end = prefix.size() + record.size() * count;
  const uint64_t total = records_end + suffix.size();
  const uint32_t sectors = uint32_t((total + sector_size - 1) / sector_size);
  auto bytes = [&](uint64_t from, uint64_t to) {
    std::string out;
    out.reserve(to - from);
    for (uint64_t o = from; o < to; o++) {
      if (o < prefix.size())
        out += prefix[o];
      else if (o < records_end)
        out += record[(o - prefix.size()) % record.size()];
      else
        out += suffix[o - records_end];
    }
    return out;
  };
  mpq_test::SectorCodec zlib = mpq_test::ZlibCodec();
  auto pack = [&](const std::string &plain) {
    std::string packed = zlib(plain);
    return packed.size() < plain.size() ? packed : plain;
  };
  std::map<uint64_t, std::string> by_phase;
  std::string table, body;
  for (uint32_t s = 0; s < sectors; s++) {
    table += mpq_test::Le32(4 * (sectors + 1) + uint32_t(body.size()));
    uint64_t from = uint64_t(s) * sector_size, to = std::min<uint64_t>(from + sector_size, total);
    if (from >= prefix.size() && to <= records_end && to - from == sector_size) {
      uint64_t phase = (from - prefix.size()) % record.size();
      auto found = by_phase.find(phase);
      if (found == by_phase.end()) found = by_phase.emplace(phase, pack(bytes(from, to))).first;
      body += found->second;
    } else {
      body += pack(bytes(from, to));
    }
  }
  table += mpq_test::Le32(4 * (sectors + 1) + uint32_t(body.size()));
  return table + body;
}

std::string FullHashTable(const std::string &dir, uint32_t absent, bool odd_size) {
  mpq_test::Builder b(65536);
  std::string listfile;
  for (uint32_t i = 0; i < absent; i++)
    listfile += "Absent\\Folder" + std::to_string(i % 97) + "\\member" + std::to_string(i) + ".txt\r\n";
  const char *present[] = {"war3map.j", "Units\\Footman.mdx", "Sound\\Horn.wav"};
  std::vector<std::pair<std::string, uint32_t>> placed;
  for (const char *name : present) {
    placed.emplace_back(name, b.Add(name, std::string("bytes of ") + name));
    listfile += std::string(name) + "\r\n";
  }
  placed.emplace_back("(listfile)", b.Add("(listfile)", listfile, E | C, mpq_test::ZlibCodec()));
  if (odd_size) {
    // Where the reader's probe of a 65,535-slot table starts.
    b.declared_hash_slots = 65535;
    for (const auto &[name, block] : placed)
      b.SetSlot(HashString(name.c_str(), 0) & 65534,
                {HashString(name.c_str(), 1), HashString(name.c_str(), 2), 0, 0, block});
  }
  b.DeleteEmptySlots();
  std::string path = dir + (odd_size ? "/odd-table.mpq" : "/full-table.mpq");
  write(path, b.Build());
  return path;
}

std::string HugeSingleUnit(const std::string &dir, uint32_t size) {
  mpq_test::Builder b;
  b.Place("zeros.bin", b.AddBlock(ZeroStream(size), size, E | C | MPQ_FILE_SINGLE_UNIT));
  b.Add("(listfile)", "zeros.bin\n");
  std::string path = dir + "/single-unit.mpq";
  write(path, b.Build());
  return path;
}

// A listfile of 256 MiB of `record` over and over, in 32 KiB sectors.
static std::string repeated_listfile(const std::string &path, const std::string &record) {
  mpq_test::Builder b(16, 6);
  uint32_t size = 256u << 20;
  b.Place("(listfile)", b.AddBlock(SectorMember("", record, size / record.size(), "", 32768), size, E | C));
  b.Add("a.txt", "a");
  write(path, b.Build());
  return path;
}

std::string ZeroListfile(const std::string &dir) {
  return repeated_listfile(dir + "/zero-listfile.mpq", std::string(1, '\0'));
}

std::string ManyNamesListfile(const std::string &dir) {
  return repeated_listfile(dir + "/many-names.mpq", "Units\\abcdefghi\n");
}

std::string HugeNestedArchive(const std::string &dir) {
  mpq_test::Builder inner;
  inner.Add("war3map.j", "the script");
  inner.Add("(listfile)", "war3map.j\n");
  std::string image = inner.Build();
  const uint32_t size = 0xFFFFFFFFu;
  mpq_test::Builder outer(16, 6);
  outer.prefix = "HM3W" + std::string(508, '\0');
  outer.Place("inner.w3x", outer.AddBlock(SectorMember(image, std::string(1, '\0'), size - image.size(), "", 32768),
                                          size, E | C));
  outer.Add("(listfile)", "inner.w3x\\war3map.j\ninner.w3x\\(listfile)\n");
  std::string path = dir + "/nested.w3x";
  write(path, outer.Build());
  return path;
}

std::string OverclaimedStoredMember(const std::string &dir) {
  mpq_test::Builder b;
  b.Place("double.bin", b.AddBlock(std::string(1000, 'a'), 2000, E));
  b.Add("next.bin", std::string(2000, 'b'));
  b.Add("(listfile)", "double.bin\nnext.bin\n");
  std::string path = dir + "/overclaimed.mpq";
  write(path, b.Build());
  return path;
}

std::string AliasedBrokenMember(const std::string &dir) {
  const uint32_t size = 0xFFFFFFFFu, sectors = uint32_t((uint64_t(size) + 4095) / 4096);
  std::string table;
  table.reserve(size_t(sectors + 1) * 4);
  // Empty sectors, then a last one longer than a sector.
  for (uint32_t s = 0; s < sectors; s++) table += mpq_test::Le32(4 * (sectors + 1));
  table += mpq_test::Le32(4 * (sectors + 1) + 5000);
  mpq_test::Builder b(131072);
  uint32_t block = b.AddBlock(table + std::string(5000, 'x'), size, E | C);
  std::string listfile;
  for (uint32_t i = 0; i < 65536; i++) {
    std::string name = "Broken\\alias" + std::to_string(i) + ".bin";
    b.Place(name, block);
    listfile += name + "\n";
  }
  b.Add("good.txt", "good");
  b.Add("(listfile)", listfile + "good.txt\n", E | C, mpq_test::ZlibCodec());
  std::string path = dir + "/aliased.mpq";
  write(path, b.Build());
  return path;
}

}  // namespace mpq_costly
