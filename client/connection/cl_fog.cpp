// Cell planes the game sends in rows: the fog of war (svc_fog_of_war) and
// the terrain mask (a chunk after the frame header). Both encode cells as
// bits or as runs; a payload is checked whole before any cell is written.
#include <cstdio>
#include <cstring>

#include "client/client.h"

// Neither plane may make a peer allocate more than this many cells.
constexpr uint64_t MAX_PLANE_CELLS = 0x400000;

enum { ENCODING_RUNS_FROM_0 = 0, ENCODING_RUNS_FROM_1 = 1, ENCODING_BITS = 2 };

// Runs: 255 adds 255 cells and keeps the value; any other byte adds that
// many cells and flips it (0 flips without cells).
bool CL_RunsValid(const uint8_t *runs, uint32_t length, uint64_t cells) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < length; i++) total += runs[i];
  return total == cells;
}

void CL_UnpackRuns(const uint8_t *payload, uint32_t length, uint64_t cells, cl_run_writer_t writer, void *context) {
  if (!length) return;
  if (payload[0] == ENCODING_BITS) {
    for (uint64_t cell = 0; cell < cells; cell++) {
      uint8_t bit = (payload[1 + (cell >> 3)] >> (cell & 7)) & 1;
      writer(cell, bit, 1, context);
    }
    return;
  }
  uint8_t value = payload[0] ? 1 : 0;
  uint64_t at = 0;
  for (uint32_t i = 1; i < length; i++) {
    uint8_t run = payload[i];
    if (run) writer(at, value, run, context);
    at += run;
    if (run != 255) value ^= 1;
  }
}

// The encoding byte and what follows must describe exactly `cells` cells.
static bool payload_valid(const uint8_t *payload, uint32_t length, uint64_t cells) {
  if (length < 2) return false;
  if (payload[0] == ENCODING_BITS) return length == ((cells + 7) >> 3) + 1;
  if (payload[0] == ENCODING_RUNS_FROM_0 || payload[0] == ENCODING_RUNS_FROM_1)
    return CL_RunsValid(payload + 1, length - 1, cells);
  return false;
}

struct mask_writer_t {
  uint8_t *cells;
  bool changed;
};

static void write_mask_run(uint64_t start, uint8_t value, uint64_t count, void *context) {
  auto *writer = static_cast<mask_writer_t *>(context);
  for (uint64_t i = 0; i < count; i++) {
    uint8_t &cell = writer->cells[start + i];
    if (cell != value) {
      cell = value;
      writer->changed = true;
    }
  }
}

bool CL_ParseTerrainMaskChunk(sizebuf_t *message) {
  if (MSG_Remaining(message) < 24) {
    fprintf(stderr, "CL_ParseFrame: invalid terrain-mask chunk %ux%u first=%u rows=%u payload=%u\n", 0u, 0u, 0u, 0u,
            0u);
    return false;
  }
  uint32_t width = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t height = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t first = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t rows = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t length = static_cast<uint16_t>(MSG_ReadShort(message));
  MSG_ReadShort(message);
  float origin_x = MSG_ReadFloat(message);
  float origin_y = MSG_ReadFloat(message);
  float cell_size = MSG_ReadFloat(message);
  uint64_t all_cells = static_cast<uint64_t>(width) * height;
  bool valid = width && height && rows && first < height && height - first >= rows && cell_size > 0.0f &&
               MSG_Remaining(message) >= length && all_cells <= MAX_PLANE_CELLS && length >= 2;
  if (!valid) {
    fprintf(stderr, "CL_ParseFrame: invalid terrain-mask chunk %ux%u first=%u rows=%u payload=%u\n", width, height,
            first, rows, length);
    return false;
  }
  const uint8_t *payload = message->data + message->readcount;
  uint64_t cells = static_cast<uint64_t>(rows) * width;
  if (!payload_valid(payload, length, cells)) {
    fprintf(stderr, "CL_ParseFrame: invalid terrain-mask RLE %ux%u first=%u rows=%u payload=%u\n", width, height,
            first, rows, length);
    return false;
  }
  if (!cl.terrain_mask || cl.mask_width != width || cl.mask_height != height || cl.mask_origin[0] != origin_x ||
      cl.mask_origin[1] != origin_y || cl.mask_cell != cell_size) {
    MemFree(cl.terrain_mask);
    cl.terrain_mask = static_cast<uint8_t *>(MemAlloc(all_cells));
    if (!cl.terrain_mask) {
      fprintf(stderr, "CL_ParseFrame: failed to allocate %u-cell terrain mask\n", static_cast<unsigned>(all_cells));
      cl.mask_width = cl.mask_height = 0;
      return false;
    }
    cl.mask_width = width;
    cl.mask_height = height;
    cl.mask_origin[0] = origin_x;
    cl.mask_origin[1] = origin_y;
    cl.mask_cell = cell_size;
    cl.mask_revision++;
  }
  mask_writer_t writer{cl.terrain_mask + static_cast<uint64_t>(first) * width, false};
  CL_UnpackRuns(payload, length, cells, write_mask_run, &writer);
  if (writer.changed) cl.mask_revision++;
  message->readcount += length;
  return true;
}

enum { FOG_CLEAR = 0x01, FOG_VISIBLE = 0x02, FOG_EXPLORED = 0x04, FOG_FORMAT = 0x08 };
enum { PLANE_VISIBLE = 0, PLANE_EXPLORED = 1, PLANE_COMBINED = 2 };

void CL_ClearFogRows(int plane, uint32_t first_row, uint32_t rows) {
  if (!cl.fog[plane] || first_row >= cl.fog_height) return;
  if (rows > cl.fog_height - first_row) rows = cl.fog_height - first_row;
  memset(cl.fog[plane] + static_cast<uint64_t>(first_row) * cl.fog_width, 0, static_cast<uint64_t>(rows) * cl.fog_width);
}

struct fog_writer_t {
  uint8_t *planes[2];  // the planes present, in order
  uint64_t plane_cells;  // cells of one plane in the sent rows
  uint64_t first_cell;   // first row x width
};

// Splits a run at the end of a plane; within a plane the sent rows are
// consecutive in memory.
static void CL_FogUnpackRun(uint64_t start, uint8_t value, uint64_t count, void *context) {
  auto *writer = static_cast<fog_writer_t *>(context);
  while (count) {
    uint64_t plane = start / writer->plane_cells;
    uint64_t within = start % writer->plane_cells;
    uint64_t piece = writer->plane_cells - within < count ? writer->plane_cells - within : count;
    memset(writer->planes[plane] + writer->first_cell + within, value, piece);
    start += piece;
    count -= piece;
  }
}

void CL_ParseFogOfWar(sizebuf_t *message) {
  uint32_t flags = static_cast<uint32_t>(MSG_ReadByte(message));
  uint32_t width = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t height = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t first = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t rows = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t length = static_cast<uint16_t>(MSG_ReadShort(message));
  uint32_t available = MSG_Remaining(message);
  const uint8_t *payload = message->data + message->readcount;
  auto skip = [&] { message->readcount += length < available ? length : available; };

  int planes = ((flags & FOG_VISIBLE) ? 1 : 0) + ((flags & FOG_EXPLORED) ? 1 : 0);
  uint64_t all_cells = static_cast<uint64_t>(width) * height;
  uint64_t cells = static_cast<uint64_t>(width) * rows * static_cast<uint64_t>(planes);
  bool valid = width && height && planes && (flags & FOG_FORMAT) && first < height && height - first >= rows &&
               available >= length && length > 1 && cells && all_cells <= MAX_PLANE_CELLS;
  if (!valid || !payload_valid(payload, length, cells)) return skip();

  if (cl.fog_width != width || cl.fog_height != height || !cl.fog[0] || !cl.fog[1] || !cl.fog[2]) {
    for (uint8_t *&plane : cl.fog) {
      MemFree(plane);
      plane = static_cast<uint8_t *>(MemAlloc(all_cells));
    }
    if (!cl.fog[0] || !cl.fog[1] || !cl.fog[2]) {
      for (uint8_t *&plane : cl.fog) {
        MemFree(plane);
        plane = nullptr;
      }
      cl.fog_width = cl.fog_height = 0;
      return skip();
    }
    cl.fog_width = width;
    cl.fog_height = height;
    cl.fog_revision++;
  }
  if (flags & FOG_CLEAR) {
    CL_ClearFogRows(PLANE_VISIBLE, first, rows);
    CL_ClearFogRows(PLANE_EXPLORED, first, rows);
  }
  fog_writer_t writer{};
  int present = 0;
  if (flags & FOG_VISIBLE) writer.planes[present++] = cl.fog[PLANE_VISIBLE];
  if (flags & FOG_EXPLORED) writer.planes[present++] = cl.fog[PLANE_EXPLORED];
  writer.plane_cells = static_cast<uint64_t>(width) * rows;
  writer.first_cell = static_cast<uint64_t>(first) * width;
  CL_UnpackRuns(payload, length, cells, CL_FogUnpackRun, &writer);

  for (uint64_t i = writer.first_cell; i < writer.first_cell + writer.plane_cells; i++)
    cl.fog[PLANE_COMBINED][i] = cl.fog[PLANE_VISIBLE][i] ? 255 : cl.fog[PLANE_EXPLORED][i] ? 128 : 0;
  cl.fog_revision++;
  message->readcount += length;
}
