// Warcraft III data folders: judging one, searching the usual places for
// them, describing one for the player, and the start-up version report.
#pragma once

#include <cstddef>
#include <cstdint>

// One judged folder; WC3Data_Find fills arrays of them.
struct wc3data_install_t {
  char path[256];
  uint8_t ok;        // War3.mpq is present and whole
  uint8_t tft;       // War3x.mpq whole and War3xLocal.mpq present
  uint8_t local;     // War3Local.mpq present
  uint8_t reforged;  // the folder holds Reforged files instead of the classic ones
  uint8_t patch;     // War3Patch.mpq present
  char version[32];
  char note[200];  // why the folder is unusable, or what is missing
  char label[40];  // where it was found
};
static_assert(sizeof(wc3data_install_t) == 533);

// What WC3Data_CheckMpq found of one archive.
enum wc3_mpq_outcome_t { WC3_MPQ_MISSING = 0, WC3_MPQ_DAMAGED = 1, WC3_MPQ_INCOMPLETE = 2, WC3_MPQ_WHOLE = 3 };
struct wc3_mpq_check_t {
  wc3_mpq_outcome_t outcome;
  uint32_t size_mb;      // the file's size (bytes >> 20)
  uint32_t expected_mb;  // the size its header asks for
};

constexpr int WC3DATA_PLACES = 27;
struct wc3data_place_t {
  const char *pattern;  // relative to $HOME unless it starts with '/'
  const char *label;
};
extern const wc3data_place_t wc3data_places[WC3DATA_PLACES];

// The entry of the folder whose name equals the given one ignoring case
// (a regular file, or a directory when asked), its path in the buffer.
bool WC3Data_FindEntry(const char *folder, const char *name, bool directory, char *buffer, size_t size);
wc3_mpq_check_t WC3Data_CheckMpq(const char *folder, const char *name);
bool WC3Data_Probe(const char *path, wc3data_install_t *out);
int WC3Data_Find(wc3data_install_t *array, int capacity);
void WC3Data_Describe(const wc3data_install_t *record, char *buffer, size_t size);
bool WC3Data_ArchivePath(const char *folder, const char *name, char *buffer, size_t size);

// The steps of the search, for the setup page and the tests.
bool WC3Data_Consider(wc3data_install_t *array, int *count, int capacity, const char *path, const char *label);
bool WC3Data_SamePlace(const char *a, const char *b);
void WC3Data_Rank(wc3data_install_t *array, int count);

// Readers of what the folder holds: the version column of ".build.info",
// and the version resource of a Windows executable (four 16-bit parts,
// high word of the high half first).
bool WC3Data_BuildInfoVersion(const char *text, size_t length, char *out, size_t size);
bool WC3Data_VersionResource(const uint8_t *data, size_t size, uint16_t file_version[4], uint16_t product_version[4]);

void Game_StartupDiagnostics();
