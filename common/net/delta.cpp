// Delta encoding: a change mask over a field table, then the changed fields
// in row order. The same table drives the change test, the writer and the
// reader. Fields are reached by byte offset and copied with memcpy, so a
// record needs no particular alignment.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/net/msg.h"

static constexpr double ANGLE16_WRITE = 10430.378350470453;   // 65536 / 2pi
static constexpr double ANGLE16_READ = 0.00009587379924285257;  // 2pi / 65536
static constexpr double TWO_PI = 6.283185307179586;

// Bytes of the record a field occupies, for the change test.
static constexpr uint8_t field_sizes[NF_STRING + 1] = {1, 2, 4, 4, 4, 4, 16, 8, 16, 12, 12, 4, 0, 0};
static size_t stored_size(int32_t type) { return type >= 0 && type <= NF_STRING ? field_sizes[type] : 4; }

static bool is_string(int32_t type) { return type == NF_STRING || type == NF_STRING_REF; }

static const char *get_string(const void *record, uint64_t offset) {
  const char *text;
  memcpy(&text, static_cast<const uint8_t *>(record) + offset, sizeof(text));
  return text;
}

static void set_string(void *record, uint64_t offset, const char *text) {
  memcpy(static_cast<uint8_t *>(record) + offset, &text, sizeof(text));
}

// Window frames keep a 32-bit string-table offset in the pointer's place.
static uint32_t get_window_offset(const void *record, uint64_t offset) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(get_string(record, offset)));
}

static float get_float(const uint8_t *field, int index) {
  float value;
  memcpy(&value, field + index * 4, 4);
  return value;
}

static void set_float(uint8_t *field, int index, float value) { memcpy(field + index * 4, &value, 4); }

static char *copy_string(const char *text, size_t length) {
  auto *copy = static_cast<char *>(MemAlloc(length + 1));
  if (copy) memcpy(copy, text, length);
  return copy;
}

template <typename T>
static T load(const uint8_t *at) {
  T value;
  memcpy(&value, at, sizeof(value));
  return value;
}

// Whether a field's bytes differ, as a few plain loads: the sizes are the
// table's, tested in a chain the branch predictor learns along the rows.
static bool bytes_differ(const uint8_t *x, const uint8_t *y, size_t size) {
  if (size == 4) return load<uint32_t>(x) != load<uint32_t>(y);
  if (size == 2) return load<uint16_t>(x) != load<uint16_t>(y);
  if (size == 1) return *x != *y;
  if (size == 12)
    return ((load<uint64_t>(x) ^ load<uint64_t>(y)) | (load<uint32_t>(x + 8) ^ load<uint32_t>(y + 8))) != 0;
  if (size == 16)
    return ((load<uint64_t>(x) ^ load<uint64_t>(y)) | (load<uint64_t>(x + 8) ^ load<uint64_t>(y + 8))) != 0;
  if (size == 8) return load<uint64_t>(x) != load<uint64_t>(y);
  return memcmp(x, y, size) != 0;
}

uint32_t MSG_GetBits(const void *from, const void *to, const net_field_t *table, bool window) {
  uint32_t mask = 0;
  const auto *a = static_cast<const uint8_t *>(from);
  const auto *b = static_cast<const uint8_t *>(to);
  for (int i = 0; i < 32 && table[i].name; i++) {
    const net_field_t &row = table[i];
    if (row.type > NF_STRING || row.type < 0) continue;
    bool changed;
    if (is_string(row.type)) {
      if (window) {
        changed = get_window_offset(from, row.offset) != get_window_offset(to, row.offset);
      } else {
        // By content: a base and a deep copy of it hold different pointers to
        // the same text. An empty new text is never sent.
        const char *old_text = get_string(from, row.offset);
        const char *new_text = get_string(to, row.offset);
        if (!new_text || !*new_text)
          changed = false;
        else
          changed = strcmp(old_text ? old_text : "", new_text) != 0;
      }
    } else {
      changed = bytes_differ(a + row.offset, b + row.offset, stored_size(row.type));
    }
    if (changed) mask |= 1u << i;
  }
  return mask;
}

// The largest wire form of a field of fixed size (four floats).
static constexpr uint32_t FIXED_FIELD_MAX = 16;

static uint8_t *put_short(uint8_t *out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  return out + 2;
}

static uint8_t *put_long(uint8_t *out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
  return out + 4;
}

// The wire form of a field of fixed size (every type but the strings) into
// out, which has room for FIXED_FIELD_MAX bytes; gives the bytes written.
static uint32_t put_fixed_field(uint8_t *out, const uint8_t *field, int32_t type) {
  uint8_t *at = out;
  switch (type) {
    case NF_BYTE: *at++ = field[0]; break;
    case NF_SHORT: at = put_short(at, load<uint16_t>(field)); break;
    case NF_LONG:
    case NF_FLOAT: at = put_long(at, load<uint32_t>(field)); break;
    case NF_FLOAT_SHORT: at = put_short(at, Com_FloatToInt(get_float(field, 0))); break;
    case NF_FLOAT_X500: at = put_short(at, Com_FloatToInt(static_cast<double>(get_float(field, 0)) * 500.0)); break;
    case NF_VEC4_SNORM:
      for (int k = 0; k < 4; k++) at = put_short(at, Com_FloatToInt(static_cast<double>(get_float(field, k)) * 32767.0));
      break;
    case NF_VEC2:
    case NF_VEC3:
    case NF_VEC4: {
      int count = type == NF_VEC2 ? 2 : type == NF_VEC3 ? 3 : 4;
      for (int k = 0; k < count; k++) at = put_long(at, load<uint32_t>(field + k * 4));
      break;
    }
    case NF_VEC3_SHORT:
      for (int k = 0; k < 3; k++) at = put_short(at, Com_FloatToInt(get_float(field, k)));
      break;
    case NF_ANGLE16: {
      double turns = std::fmod(static_cast<double>(get_float(field, 0)), TWO_PI);
      at = put_short(at, Com_FloatToInt(std::floor(turns * ANGLE16_WRITE + 0.5)));
      break;
    }
    default: break;
  }
  return static_cast<uint32_t>(at - out);
}

static void write_field(sizebuf_t *buffer, const uint8_t *field, const net_field_t &row, const void *record,
                        bool window) {
  switch (row.type) {
    case NF_STRING_REF:
      if (window) {
        MSG_WriteLong(buffer, static_cast<int32_t>(get_window_offset(record, row.offset)));
        break;
      }
      [[fallthrough]];
    case NF_STRING: MSG_WriteString(buffer, get_string(record, row.offset)); break;
    default: {
      uint8_t bytes[FIXED_FIELD_MAX];
      uint32_t length = put_fixed_field(bytes, field, row.type);
      if (length) MSG_Write(buffer, bytes, length);
      break;
    }
  }
}

static int table_rows(const net_field_t *table) {
  int rows = 0;
  while (rows < 32 && table[rows].name) rows++;
  return rows;
}

static void write_fields(sizebuf_t *buffer, const void *record, const net_field_t *table, int rows, uint32_t mask,
                         bool window) {
  const auto *base = static_cast<const uint8_t *>(record);
  // Only the rows the mask names, in row order: a delta names a few.
  uint32_t left = rows < 32 ? mask & ((1u << rows) - 1) : mask;
  for (; left; left &= left - 1) {
    const net_field_t &row = table[__builtin_ctz(left)];
    // Most deltas go into a buffer with room: a field of fixed size is then
    // written in place, without the checked write's calls.
    bool fixed = row.type != NF_STRING_REF && row.type != NF_STRING;
    if (fixed && buffer->cursize <= buffer->maxsize && buffer->maxsize - buffer->cursize >= FIXED_FIELD_MAX) {
      buffer->cursize += put_fixed_field(buffer->data + buffer->cursize, base + row.offset, row.type);
      continue;
    }
    write_field(buffer, base + row.offset, row, record, window);
  }
}

void MSG_WriteFields(sizebuf_t *buffer, const void *record, const net_field_t *table, uint32_t mask, bool window) {
  write_fields(buffer, record, table, table_rows(table), mask, window);
}

// The length of the NUL-terminated text at the read position, or false when
// no NUL lies before the message's end.
static bool string_at_read(const sizebuf_t *buffer, uint32_t *length) {
  uint32_t remaining = MSG_Remaining(buffer);
  if (!remaining) return false;
  const void *nul = memchr(buffer->data + buffer->readcount, 0, remaining);
  if (!nul) return false;
  *length = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - (buffer->data + buffer->readcount));
  return true;
}

bool MSG_ReadFields(sizebuf_t *buffer, void *record, const net_field_t *table, uint32_t mask, bool window) {
  auto *base = static_cast<uint8_t *>(record);
  for (int i = 0; i < 32 && table[i].name; i++) {
    if (!(mask & (1u << i))) continue;
    const net_field_t &row = table[i];
    uint8_t *field = base + row.offset;
    switch (row.type) {
      case NF_BYTE: field[0] = static_cast<uint8_t>(MSG_ReadByte(buffer)); break;
      case NF_SHORT: {
        uint16_t v = static_cast<uint16_t>(MSG_ReadShort(buffer));
        memcpy(field, &v, 2);
        break;
      }
      case NF_LONG: {
        int32_t v = MSG_ReadLong(buffer);
        memcpy(field, &v, 4);
        break;
      }
      case NF_FLOAT: set_float(field, 0, MSG_ReadFloat(buffer)); break;
      case NF_FLOAT_SHORT: set_float(field, 0, static_cast<float>(MSG_ReadShort(buffer))); break;
      case NF_FLOAT_X500: set_float(field, 0, static_cast<float>(MSG_ReadShort(buffer) / 500.0)); break;
      case NF_VEC4_SNORM:
        for (int k = 0; k < 4; k++) set_float(field, k, static_cast<float>(MSG_ReadShort(buffer) / 32767.0));
        break;
      case NF_VEC2:
      case NF_VEC3:
      case NF_VEC4: {
        int count = row.type == NF_VEC2 ? 2 : row.type == NF_VEC3 ? 3 : 4;
        for (int k = 0; k < count; k++) set_float(field, k, MSG_ReadFloat(buffer));
        break;
      }
      case NF_VEC3_SHORT:
        for (int k = 0; k < 3; k++) set_float(field, k, static_cast<float>(MSG_ReadShort(buffer)));
        break;
      case NF_ANGLE16:
        set_float(field, 0, static_cast<float>(static_cast<uint16_t>(MSG_ReadShort(buffer)) * ANGLE16_READ));
        break;
      case NF_STRING_REF: {
        if (window) {
          uintptr_t offset = static_cast<uint32_t>(MSG_ReadLong(buffer));
          set_string(record, row.offset, reinterpret_cast<const char *>(offset));
          break;
        }
        uint32_t length;
        if (!string_at_read(buffer, &length)) {
          buffer->readcount = buffer->cursize;
          return false;
        }
        set_string(record, row.offset, reinterpret_cast<const char *>(buffer->data + buffer->readcount));
        buffer->readcount += length + 1;
        break;
      }
      case NF_STRING: {
        uint32_t length;
        if (!string_at_read(buffer, &length)) {
          buffer->readcount = buffer->cursize;
          return false;
        }
        char *copy = copy_string(reinterpret_cast<const char *>(buffer->data + buffer->readcount), length);
        buffer->readcount += length + 1;
        if (!copy) {
          fprintf(stderr, "MSG_ReadFields: out of memory for a %u-byte string\n", length);
          break;  // the old text stays
        }
        MemFree(const_cast<char *>(get_string(record, row.offset)));
        set_string(record, row.offset, copy);
        break;
      }
      default: break;  // unknown types carry nothing
    }
  }
  return true;
}

void MSG_CopyRecord(void *to, const void *from, size_t size, const net_field_t *table) {
  if (to == from) return;
  for (int i = 0; table[i].name; i++) {
    if (table[i].type != NF_STRING) continue;
    const char *mine = get_string(to, table[i].offset);
    // A text the two already share belongs to the source: leave it alone.
    if (mine != get_string(from, table[i].offset)) MemFree(const_cast<char *>(mine));
  }
  memcpy(to, from, size);
  for (int i = 0; table[i].name; i++) {
    if (table[i].type != NF_STRING) continue;
    const char *text = get_string(from, table[i].offset);
    set_string(to, table[i].offset, text ? copy_string(text, strlen(text)) : nullptr);
  }
}

void MSG_FreeRecordStrings(void *record, const net_field_t *table) {
  for (int i = 0; table[i].name; i++) {
    if (table[i].type != NF_STRING) continue;
    MemFree(const_cast<char *>(get_string(record, table[i].offset)));
    set_string(record, table[i].offset, nullptr);
  }
}

void MSG_WriteEntityBits(sizebuf_t *buffer, uint32_t mask, int number) {
  MSG_WriteLong(buffer, static_cast<int32_t>(mask));
  MSG_WriteShort(buffer, number);
}

void MSG_WritePlayerBits(sizebuf_t *buffer, uint32_t mask, int number) { MSG_WriteEntityBits(buffer, mask, number); }

// Record numbers are unsigned on the wire, so a hostile 0xFFFF cannot turn
// into a negative index.
int MSG_ReadEntityBits(sizebuf_t *buffer, uint32_t *mask) {
  *mask = static_cast<uint32_t>(MSG_ReadLong(buffer));
  return static_cast<uint16_t>(MSG_ReadShort(buffer));
}

int MSG_ReadPlayerBits(sizebuf_t *buffer, uint32_t *mask) { return MSG_ReadEntityBits(buffer, mask); }

// Which field each byte of an entity state belongs to, as its mask bit: the
// change test then reads the two states a word at a time and looks up only
// the bytes that differ. Entity states hold no strings, so this is
// MSG_GetBits over the same table.
struct entity_byte_fields_t {
  uint32_t bits[sizeof(entity_state_t)];
};

static entity_byte_fields_t entity_byte_fields() {
  entity_byte_fields_t map{};
  for (int i = 0; i < 32 && entityStateFields[i].name; i++) {
    const net_field_t &row = entityStateFields[i];
    if (row.type > NF_STRING || row.type < 0) continue;
    for (size_t b = 0; b < stored_size(row.type) && row.offset + b < sizeof(entity_state_t); b++)
      map.bits[row.offset + b] |= 1u << i;
  }
  return map;
}

static uint32_t entity_change_bits(const entity_state_t *from, const entity_state_t *to) {
  static_assert(sizeof(entity_state_t) % 8 == 0);
  static const entity_byte_fields_t map = entity_byte_fields();
  const auto *a = reinterpret_cast<const uint8_t *>(from);
  const auto *b = reinterpret_cast<const uint8_t *>(to);
  uint32_t mask = 0;
  for (size_t k = 0; k < sizeof(entity_state_t); k += 8) {
    uint64_t differ = load<uint64_t>(a + k) ^ load<uint64_t>(b + k);
    while (differ) {
      unsigned byte = static_cast<unsigned>(__builtin_ctzll(differ)) / 8;
      mask |= map.bits[k + byte];
      differ &= ~(uint64_t{0xff} << (byte * 8));
    }
  }
  return mask;
}

bool MSG_WriteDeltaEntity(sizebuf_t *buffer, const entity_state_t *from, const entity_state_t *to, bool always) {
  static const entity_state_t empty{};
  if (!from) from = &empty;
  uint32_t mask = entity_change_bits(from, to);
  if (!always && mask == 0) return false;
  static const int rows = table_rows(entityStateFields);
  MSG_WriteEntityBits(buffer, mask, to->number);
  write_fields(buffer, to, entityStateFields, rows, mask, false);
  return true;
}

void MSG_ReadDeltaEntity(sizebuf_t *buffer, entity_state_t *record, int number, uint32_t mask) {
  record->number = number;
  MSG_ReadFields(buffer, record, entityStateFields, mask, false);
}

void MSG_WriteDeltaPlayerState(sizebuf_t *buffer, const player_state_t *from, const player_state_t *to) {
  static const player_state_t empty{};
  if (!from) from = &empty;
  uint32_t mask = MSG_GetBits(from, to, playerStateFields, false);
  MSG_WritePlayerBits(buffer, mask, to->number);
  MSG_WriteFields(buffer, to, playerStateFields, mask, false);
  uint32_t stats = 0;
  for (int i = 0; i < PLAYER_STATS; i++)
    if (from->stats[i] != to->stats[i]) stats |= 1u << i;
  MSG_WriteLong(buffer, static_cast<int32_t>(stats));
  for (int i = 0; i < PLAYER_STATS; i++)
    if (stats & (1u << i)) MSG_WriteLong(buffer, to->stats[i]);
}

bool MSG_ReadDeltaPlayerState(sizebuf_t *buffer, player_state_t *record, int number, uint32_t mask) {
  record->number = number;
  if (!MSG_ReadFields(buffer, record, playerStateFields, mask, false)) return false;
  uint32_t stats = static_cast<uint32_t>(MSG_ReadLong(buffer));
  for (int i = 0; i < PLAYER_STATS; i++)
    if (stats & (1u << i)) record->stats[i] = MSG_ReadLong(buffer);
  return true;
}

void MSG_CopyPlayerState(player_state_t *to, const player_state_t *from) {
  MSG_CopyRecord(to, from, sizeof(*to), playerStateFields);
}

void MSG_FreePlayerState(player_state_t *state) { MSG_FreeRecordStrings(state, playerStateFields); }

static bool write_ui_frame(sizebuf_t *buffer, const ui_frame_t *from, const ui_frame_t *to, bool always, bool window) {
  static const ui_frame_t empty{};
  if (!from) from = &empty;
  uint32_t mask = MSG_GetBits(from, to, uiFrameFields, window);
  if (!mask && !always) return false;
  MSG_WriteLong(buffer, static_cast<int32_t>(mask));
  MSG_WriteShort(buffer, static_cast<int>(to->number));
  MSG_WriteFields(buffer, to, uiFrameFields, mask, window);
  return true;
}

bool MSG_WriteDeltaUIFrame(sizebuf_t *buffer, const ui_frame_t *from, const ui_frame_t *to, bool always) {
  return write_ui_frame(buffer, from, to, always, false);
}

bool MSG_ReadDeltaUIFrame(sizebuf_t *buffer, ui_frame_t *record, int number, uint32_t mask) {
  record->number = static_cast<uint32_t>(number);
  return MSG_ReadFields(buffer, record, uiFrameFields, mask, false);
}

bool MSG_WriteDeltaUIWindowFrame(sizebuf_t *buffer, const ui_frame_t *from, const ui_frame_t *to, bool always) {
  return write_ui_frame(buffer, from, to, always, true);
}

// Wire bytes of one window-frame field.
static uint32_t window_wire_size(int32_t type) {
  switch (type) {
    case NF_BYTE: return 1;
    case NF_LONG:
    case NF_FLOAT:
    case NF_STRING_REF: return 4;
    case NF_VEC4_SNORM:
    case NF_VEC2: return 8;
    case NF_VEC4: return 16;
    case NF_VEC3_SHORT: return 6;
    case NF_VEC3: return 12;
    default: return 2;
  }
}

bool MSG_ReadDeltaUIWindowFrame(sizebuf_t *buffer, ui_frame_t *record, int number, uint32_t mask) {
  uint32_t needed = 0;
  for (int i = 0; i < 32; i++) {
    if (!(mask & (1u << i))) continue;
    if (i >= UI_FRAME_FIELDS || uiFrameFields[i].type > NF_STRING_REF) return false;
    needed += window_wire_size(uiFrameFields[i].type);
  }
  if (buffer->readcount > buffer->cursize || MSG_Remaining(buffer) < needed) return false;
  record->number = static_cast<uint32_t>(number);
  MSG_ReadFields(buffer, record, uiFrameFields, mask, true);
  return true;
}
