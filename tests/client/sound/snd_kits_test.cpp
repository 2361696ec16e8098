// Sound kits from UI\SoundInfo\UISounds.slk: names, file lists, directory
// bases and volumes; playing by number and by name; the missing-kit warning.
#include <cstring>

#include "common/api/sheet.h"
#include "common/core/com.h"
#include "tests/client/sound/snd_fixture.h"

using snd_test::SoundTest;

namespace {

const char *kSheet =
    "ID;PWXL;N;E\r\n"
    "B;X4;Y5;D0\r\n"
    "C;Y1;X1;K\"SoundName\"\r\n"
    "C;X2;K\"FileNames\"\r\n"
    "C;X3;K\"DirectoryBase\"\r\n"
    "C;X4;K\"Volume\"\r\n"
    "C;Y2;X1;K\"Click\"\r\n"
    "C;X2;K\",a.wav,,b.wav\"\r\n"
    "C;X3;K\"Sound\\Interface\\\"\r\n"
    "C;X4;K127\r\n"
    "C;Y3;X1;K\"Quiet\"\r\n"
    "C;X2;K\"q.wav\"\r\n"
    "C;X3;K\"(none)\"\r\n"
    "C;X4;K64\r\n"
    "C;Y4;X1;K\"NoFiles\"\r\n"
    "C;X4;K10\r\n"
    "C;Y5;X1;K\"Semi;;colon\"\r\n"
    "C;X2;K\"s.wav\"\r\n"
    "C;X4;K0\r\n"
    "E\r\n";

class Kits : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    static const sheet_host_t host = {FS_ReadFile, FS_FreeFile, MemAlloc, MemFree};
    FS_SetSheetHost(&host);
    Put("UI\\SoundInfo\\UISounds.slk", kSheet);
    PutConstant("Sound\\Interface\\a.wav", 44100, 1000);
    PutConstant("Sound\\Interface\\b.wav", 44100, 2000);
    PutConstant("q.wav", 44100, 3000);
    PutConstant("s.wav", 44100, 4000);
    // Kits load when the mixer starts.
    S_Shutdown();
    ASSERT_TRUE(S_Init());
    SDL_PauseAudioDevice(s.device, 1);
  }
};

TEST_F(Kits, RowsBecomeNumberedKits) {
  ASSERT_EQ(s.kit_count, 3u);  // the row without files is no kit
  const sound_kit_t &click = s.kits[1];
  EXPECT_EQ(click.number, 1u);
  EXPECT_STREQ(click.name, "Click");
  EXPECT_STREQ(click.files[0], "a.wav");
  EXPECT_STREQ(click.files[1], "b.wav");
  EXPECT_EQ(click.files[2], nullptr);
  EXPECT_STREQ(click.directory, "Sound\\Interface");
  EXPECT_EQ(click.volume, 1.0f);
  EXPECT_STREQ(s.kits[2].name, "Quiet");
  EXPECT_FLOAT_EQ(s.kits[2].volume, 64 / 127.0f);
  EXPECT_STREQ(s.kits[3].name, "Semi;colon");
  EXPECT_EQ(S_KitHash("click"), S_KitHash("CLICK"));
}

TEST_F(Kits, PlayingAKitPicksOneOfItsFiles) {
  bool heard[2] = {};
  for (int i = 0; i < 40; i++) {
    S_StopAllSounds();
    S_PlaySound(1);
    std::vector<int16_t> out = Mix(16);
    ASSERT_TRUE(out[0] == 1000 || out[0] == 2000) << out[0];
    heard[out[0] == 2000] = true;
  }
  EXPECT_TRUE(heard[0] && heard[1]);
  // A directory base in brackets is no directory; a volume of 0 plays at 1.
  S_StopAllSounds();
  S_PlaySoundByName("quiet");
  EXPECT_EQ(Mix(16)[0], static_cast<int16_t>(3000 * (64 / 127.0f)));
  S_StopAllSounds();
  S_PlaySoundByName("Semi;colon");
  EXPECT_EQ(Mix(16)[0], 4000);
  // Numbers outside the kits play nothing.
  S_StopAllSounds();
  S_PlaySound(0);
  S_PlaySound(4);
  S_PlaySound(8191);
  S_PlaySound(8192);
  S_PlaySound(-1);
  EXPECT_EQ(ActiveChannels(), 0);
}

TEST_F(Kits, AMissingKitIsToldOnceARun) {
  testing::internal::CaptureStderr();
  S_PlaySoundByName("Nothing");
  S_PlaySoundByName("Nothing");
  S_PlaySoundByName("Other");
  S_PlaySoundByName("Nothing");
  S_PlaySoundByName("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[sound] warning: no sound kit named 'Nothing'\n"
            "[sound] warning: no sound kit named 'Other'\n"
            "[sound] warning: no sound kit named 'Nothing'\n");
  EXPECT_EQ(ActiveChannels(), 0);
}

TEST_F(Kits, KitSoundsLeaveWithTheRegistrationPassLikeAnyOther) {
  S_PlaySound(2);
  S_StopAllSounds();
  ASSERT_EQ(s.sound_count, 1u);
  S_BeginRegistration();
  S_EndRegistration();
  EXPECT_EQ(s.sound_count, 0u);
  S_PlaySound(2);  // loaded again on demand
  EXPECT_EQ(ActiveChannels(), 1);
}

TEST_F(Kits, NoSheetNoKits) {
  ASSERT_EQ(remove((data_ + "/UI/SoundInfo/UISounds.slk").c_str()), 0);
  S_Shutdown();
  ASSERT_TRUE(S_Init());
  SDL_PauseAudioDevice(s.device, 1);
  EXPECT_EQ(s.kit_count, 0u);
  S_PlaySound(1);
  EXPECT_EQ(ActiveChannels(), 0);
}

}  // namespace

namespace {

struct SheetRow {
  char *key;
  float number;
  char *text;
};

TEST_F(Kits, SheetsReadNamedColumnsAnywhere) {
  Put("Sheet.slk",
      "ID;P\n"
      "C;X3;Y1;K\"Text\"\n"
      "C;X2;Y1;K\"number\"\n"
      "C;X1;Y1;K\"Key\"\n"
      "C;Y3;X3;K\"third\"\n"
      "C;X1;K\"c\"\n"
      "C;X2;K\"-2.5\"\n"
      "C;Y2;X1;K\"b\"\n"
      "C;X2;K1e3\n"
      "C;X2;K7\n"  // given twice: the last holds
      "garbage line without fields\n"
      "C;Y99999999;X1;K\"far away\"\n"
      "C;Y2;X9;K\"unnamed column\"\n");
  const sheet_column_t schema[] = {{"", offsetof(SheetRow, key), SHEET_STRING},
                                   {"Number", offsetof(SheetRow, number), SHEET_FLOAT},
                                   {"Text", offsetof(SheetRow, text), SHEET_STRING},
                                   {"Missing", offsetof(SheetRow, text), SHEET_STRING}};
  void *rows = nullptr;
  int count = Stb_SlkLoad("Sheet.slk", schema, 3, sizeof(SheetRow), &rows);
  ASSERT_EQ(count, 2);
  auto *r = static_cast<SheetRow *>(rows);
  EXPECT_STREQ(r[0].key, "b");
  EXPECT_EQ(r[0].number, 7.0f);
  EXPECT_EQ(r[0].text, nullptr);
  EXPECT_STREQ(r[1].key, "c");
  EXPECT_EQ(r[1].number, -2.5f);
  EXPECT_STREQ(r[1].text, "third");
  Stb_SlkFree(rows, count, schema, 3, sizeof(SheetRow));
  // A column past the row's end, or no file, gives no rows.
  EXPECT_EQ(Stb_SlkLoad("Sheet.slk", schema, 3, 8, &rows), 0);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(Stb_SlkLoad("None.slk", schema, 3, sizeof(SheetRow), &rows), 0);
}

}  // namespace
