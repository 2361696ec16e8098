// Previews: WebP and JPEG pictures decoded from memory into TGA files of at
// most 512 x 512 pixels; anything else leaves no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/mapsite/ms_test_kit.h"
#include "support/test_support.h"

namespace {

struct Tga {
  int type = 0, width = 0, height = 0, bits = 0, descriptor = 0;
  size_t size = 0;
  std::string pixels;
};

Tga ReadTga(const std::string &path) {
  Tga tga;
  std::string bytes = ms_test::Read(path);
  tga.size = bytes.size();
  if (bytes.size() < 18) return tga;
  auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  tga.type = u8(2);
  tga.width = u8(12) | u8(13) << 8;
  tga.height = u8(14) | u8(15) << 8;
  tga.bits = u8(16);
  tga.descriptor = u8(17);
  EXPECT_EQ(u8(0), 0);
  EXPECT_EQ(u8(1), 0);
  tga.pixels = bytes.substr(18);
  return tga;
}

class MapSitePreview : public ::testing::Test {
 protected:
  std::string Path(const std::string &name) { return dir_ / ("cache/mapsite/" + name); }
  gvn_test::TempDir dir_;
};

TEST_F(MapSitePreview, PicturesBecomeTgaFiles) {
  const struct {
    const char *what;
    bool webp;
    int width, height;
  } cases[] = {
      {"WebP 512 x 512", true, 512, 512},
      {"JPEG 512 x 512", false, 512, 512},
      {"WebP 1 x 1", true, 1, 1},
      {"JPEG 320 x 200", false, 320, 200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string picture = ms_test::Picture(c.webp, c.width, c.height, 220, 30, 40);
    ASSERT_FALSE(picture.empty()) << "no encoder";
    std::string path = Path(std::string(c.what) + ".tga");
    char error[320];
    ASSERT_EQ(MS_PreviewToTga(reinterpret_cast<const uint8_t *>(picture.data()), picture.size(), path.c_str(), error,
                              sizeof(error)),
              MS_PREVIEW_OK);
    Tga tga = ReadTga(path);
    EXPECT_EQ(tga.size, 18u + 4u * c.width * c.height);
    EXPECT_EQ(tga.type, 2);
    EXPECT_EQ(tga.width, c.width);
    EXPECT_EQ(tga.height, c.height);
    EXPECT_EQ(tga.bits, 32);
    EXPECT_EQ(tga.descriptor, 0x28);
    // Blue, green, red, alpha.
    size_t middle = 4 * (static_cast<size_t>(c.height / 2) * c.width + c.width / 2);
    EXPECT_NEAR(static_cast<uint8_t>(tga.pixels[middle + 0]), 40, 14);
    EXPECT_NEAR(static_cast<uint8_t>(tga.pixels[middle + 1]), 30, 14);
    EXPECT_NEAR(static_cast<uint8_t>(tga.pixels[middle + 2]), 220, 14);
    EXPECT_EQ(static_cast<uint8_t>(tga.pixels[middle + 3]), 255);
    EXPECT_FALSE(gvn_test::Exists(path + ".tmp"));
  }
  // The size the browser's cache holds for the largest preview.
  EXPECT_EQ(ReadTga(Path("WebP 512 x 512.tga")).size, 1048594u);
}

TEST_F(MapSitePreview, WhatIsNoPreviewLeavesNoFile) {
  std::string gif = "GIF89a" + std::string(100, 'x');
  static const char riff_bytes[] = "RIFF\x10\0\0\0WEBPVP8 garbage garbage garbage";
  std::string riff(riff_bytes, sizeof(riff_bytes) - 1);
  std::string jpeg = ms_test::Picture(false, 64, 64, 1, 2, 3);
  const struct {
    const char *what;
    std::string data;
    int result;
  } cases[] = {
      {"600 x 400", ms_test::Picture(true, 600, 400, 1, 2, 3), MS_PREVIEW_UNDECODABLE},
      {"400 x 600", ms_test::Picture(false, 400, 600, 1, 2, 3), MS_PREVIEW_UNDECODABLE},
      {"513 x 8", ms_test::Picture(true, 513, 8, 1, 2, 3), MS_PREVIEW_UNDECODABLE},
      // The decoder refuses these before it allocates a frame for them.
      {"a JPEG claiming 16000 x 16000", ms_test::JpegClaiming(16000, 16000), MS_PREVIEW_UNDECODABLE},
      {"a JPEG claiming 60000 x 60000", ms_test::JpegClaiming(60000, 60000), MS_PREVIEW_UNDECODABLE},
      {"a cut JPEG header", jpeg.substr(0, 40), MS_PREVIEW_UNDECODABLE},
      {"a WebP header over garbage", riff, MS_PREVIEW_UNDECODABLE},
      {"a GIF", gif, MS_PREVIEW_NO_PICTURE},
      {"text", "<html>not found</html>", MS_PREVIEW_NO_PICTURE},
      {"twelve bytes", std::string("RIFF\0\0\0\0WEBP", 12), MS_PREVIEW_TOO_SHORT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("refused.tga");
    char error[320];
    EXPECT_EQ(MS_PreviewToTga(reinterpret_cast<const uint8_t *>(c.data.data()), c.data.size(), path.c_str(), error,
                              sizeof(error)),
              c.result);
    EXPECT_FALSE(gvn_test::Exists(path));
    EXPECT_FALSE(gvn_test::Exists(path + ".tmp"));
  }
}

}  // namespace
