// The map browser's snapshots that the menu module reads through its import
// table (MapSiteStatus, MapSiteRow): copies filled under the browser's lock.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct mapsite_status_t {
  uint32_t Changes;  // grows with every change the menu should see
  uint32_t Rows;
  uint32_t Page;
  uint32_t Pages;
  uint8_t Available;  // HTTPS or a feed folder can be used
  uint8_t Busy;       // a search page is wanted or being read
  uint32_t Downloading;  // id of the running download, 0 none
  uint32_t Percent;
  uint32_t Downloaded;  // id of the last finished (or found) download
  char Query[64];
  char Status[160];
};

struct mapsite_row_t {
  uint32_t Id;
  uint32_t Players;
  uint32_t Downloads;
  uint32_t AreaWidth;
  uint32_t AreaHeight;
  char Tileset;
  uint8_t DetailRead;
  uint8_t NewerExists;
  uint8_t OnDisk;
  uint8_t TooBig;  // the stated size is beyond 2,147,483,647 bytes
  char Title[128];
  char Author[64];
  char File[128];
  char SizeText[24];
  char Category[48];
  char Date[24];
  char GameVersion[32];
  char RecommendedPlayers[48];
  char Description[512];
  char DiskPath[256];     // game path, '\' separators
  char PreviewPath[256];  // game path of the cached TGA, '\' separators
};

}  // extern "C"

static_assert(sizeof(mapsite_status_t) == 256, "mapsite_status_t layout");
static_assert(offsetof(mapsite_status_t, Available) == 16 && offsetof(mapsite_status_t, Downloading) == 20 &&
                  offsetof(mapsite_status_t, Query) == 32 && offsetof(mapsite_status_t, Status) == 96,
              "mapsite_status_t layout");
static_assert(sizeof(mapsite_row_t) == 1548, "mapsite_row_t layout");
static_assert(offsetof(mapsite_row_t, Tileset) == 20 && offsetof(mapsite_row_t, TooBig) == 24 &&
                  offsetof(mapsite_row_t, Title) == 25 && offsetof(mapsite_row_t, Description) == 521 &&
                  offsetof(mapsite_row_t, DiskPath) == 1033 && offsetof(mapsite_row_t, PreviewPath) == 1289,
              "mapsite_row_t layout");
