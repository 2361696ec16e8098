// Searching the places where Linux users keep Warcraft III: the environment,
// Wine prefixes and the game launchers' prefixes, other drives, the home
// folder, removable media and the working folder.
#include <glob.h>
#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "launcher/la_text.h"
#include "launcher/wc3data/wc3data.h"

#define BOTTLES "com.usebottles.bottles"
#define LUTRIS "net.lutris.Lutris"
#define STEAM "com.valvesoftware.Steam"
#define PROTON_TAIL "steamapps/compatdata/*/pfx/drive_c/Program Files*/Warcraft*"

const wc3data_place_t wc3data_places[WC3DATA_PLACES] = {
    {"Games/*/drive_c/Program Files*/Warcraft*", "Wine prefix"},
    {"Games/*/drive_c/Games/Warcraft*", "Wine prefix"},
    {".wine/drive_c/Program Files*/Warcraft*", "Wine prefix"},
    {"Games/Heroic/Prefixes/*/pfx/drive_c/Program Files*/Warcraft*", "Heroic"},
    {"Games/Heroic/Prefixes/*/*/pfx/drive_c/Program Files*/Warcraft*", "Heroic"},
    {".var/app/" BOTTLES "/data/bottles/bottles/*/drive_c/Program Files*/Warcraft*", "Bottles"},
    {".local/share/bottles/bottles/*/drive_c/Program Files*/Warcraft*", "Bottles"},
    {".local/share/Steam/" PROTON_TAIL, "Steam (Proton)"},
    {".steam/steam/" PROTON_TAIL, "Steam (Proton)"},
    {".var/app/" LUTRIS "/data/lutris/*/drive_c/Program Files*/Warcraft*", "Lutris"},
    {".var/app/" STEAM "/.local/share/Steam/" PROTON_TAIL, "Steam (Proton)"},
    {"snap/steam/common/.local/share/Steam/" PROTON_TAIL, "Steam (Proton)"},
    {"/run/media/*/*/" PROTON_TAIL, "Steam (Proton)"},
    {"/run/media/*/*/SteamLibrary/" PROTON_TAIL, "Steam (Proton)"},
    {"/mnt/*/Warcraft*", "Other drive"},
    {"/mnt/*/Games/*", "Other drive"},
    {"Warcraft*", "Home folder"},
    {"Games/*", "Home folder"},
    {"Games/*/Warcraft*", "Home folder"},
    {"Documents/Warcraft*", "Home folder"},
    {"Downloads/Warcraft*", "Home folder"},
    {"/run/media/*/*", "SD card or USB"},
    {"/run/media/*/*/*", "SD card or USB"},
    {"/run/media/*/*/Games/*", "SD card or USB"},
    {"/run/media/*/*/*/Warcraft*", "SD card or USB"},
    {"/media/*/*", "SD card or USB"},
    {"/media/*/*/*", "SD card or USB"},
};

bool WC3Data_SamePlace(const char *a, const char *b) {
  char real_a[PATH_MAX], real_b[PATH_MAX];
  if (realpath(a, real_a) && realpath(b, real_b)) return strcmp(real_a, real_b) == 0;
  return strcmp(a, b) == 0;
}

bool WC3Data_Consider(wc3data_install_t *array, int *count, int capacity, const char *path, const char *label) {
  if (*count >= capacity) return false;
  wc3data_install_t probe;
  WC3Data_Probe(path, &probe);
  bool damaged = !probe.ok && probe.note[0];
  if (!probe.ok && !probe.reforged && !damaged) return false;
  for (int i = 0; i < *count; i++)
    if (WC3Data_SamePlace(array[i].path, probe.path)) return false;
  LA_CopyText(probe.label, sizeof(probe.label), label);
  array[(*count)++] = probe;
  return true;
}

// Classic folders with The Frozen Throne, then the other classic ones, then
// the rest; the order within each stays as found.
void WC3Data_Rank(wc3data_install_t *array, int count) {
  auto standing = [](const wc3data_install_t &record) { return record.ok && record.tft ? 0 : record.ok ? 1 : 2; };
  std::stable_sort(array, array + count, [&](const wc3data_install_t &a, const wc3data_install_t &b) {
    return standing(a) < standing(b);
  });
}

static void consider_pattern(wc3data_install_t *array, int *count, int capacity, const char *pattern,
                             const char *label) {
  glob_t found{};
  if (glob(pattern, GLOB_NOSORT, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc && *count < capacity; i++)
      WC3Data_Consider(array, count, capacity, found.gl_pathv[i], label);
  globfree(&found);
}

int WC3Data_Find(wc3data_install_t *array, int capacity) {
  int count = 0;
  if (!array || capacity <= 0) return 0;
  const char *given = getenv("WARCRAFT_III_PATH");
  if (given && *given) WC3Data_Consider(array, &count, capacity, given, "WARCRAFT_III_PATH");
  const char *prefix = getenv("WINEPREFIX");
  if (prefix && *prefix && count < capacity) {
    char pattern[512];
    int length = snprintf(pattern, sizeof(pattern), "%s/drive_c/Program Files*/Warcraft*", prefix);
    if (length < static_cast<int>(sizeof(pattern)) && pattern[0] == '/')
      consider_pattern(array, &count, capacity, pattern, "Wine prefix");
  }
  const char *home = getenv("HOME");
  for (const wc3data_place_t &place : wc3data_places) {
    if (count >= capacity) break;
    char pattern[512];
    int length;
    if (place.pattern[0] == '/')
      length = snprintf(pattern, sizeof(pattern), "%s", place.pattern);
    else if (home && *home)
      length = snprintf(pattern, sizeof(pattern), "%s/%s", home, place.pattern);
    else
      continue;
    if (length >= static_cast<int>(sizeof(pattern))) continue;
    consider_pattern(array, &count, capacity, pattern, place.label);
  }
  // Beside the game: kept by their full path, so the choice still holds
  // when the program starts from another folder.
  for (const char *relative : {".", "data", "Warcraft III"}) {
    if (count >= capacity) break;
    char real[PATH_MAX];
    WC3Data_Consider(array, &count, capacity, realpath(relative, real) ? real : relative, "Next to the game");
  }
  WC3Data_Rank(array, count);
  return count;
}
