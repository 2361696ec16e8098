// Message buffers: every message on the wire or the loopback, every channel
// payload and the command buffer's text go through sizebuf_t. Values are
// little-endian; reads past the end give zeros and consume nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/net_records.h"

extern "C" {

struct sizebuf_t {
  uint8_t *data;       // caller-owned storage
  uint32_t maxsize;
  uint32_t cursize;
  uint32_t readcount;
  uint8_t overflowed;  // a write did not fit; cleared by SZ_Clear
};
static_assert(offsetof(sizebuf_t, data) == 0);
static_assert(offsetof(sizebuf_t, maxsize) == 8);
static_assert(offsetof(sizebuf_t, cursize) == 12);
static_assert(offsetof(sizebuf_t, readcount) == 16);
static_assert(offsetof(sizebuf_t, overflowed) == 20);
static_assert(sizeof(sizebuf_t) == 24);

// The modules read server messages with these, so they keep C names.
uint32_t MSG_Read(sizebuf_t *buffer, void *destination, uint32_t length);
int MSG_ReadByte(sizebuf_t *buffer);
int32_t MSG_ReadLong(sizebuf_t *buffer);

}  // extern "C"

// Text fields read with MSG_ReadString (a config string, a mirrored line).
constexpr uint32_t MSG_STRING_SIZE = 256;
constexpr uint32_t MSG_STRING2_SIZE = 2048;

void SZ_Init(sizebuf_t *buffer, uint8_t *storage, uint32_t size);
void SZ_Clear(sizebuf_t *buffer);
void *SZ_GetSpace(sizebuf_t *buffer, uint32_t length);
void SZ_Write(sizebuf_t *buffer, const void *bytes, uint32_t length);
void SZ_Printf(sizebuf_t *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Writes: a value that does not fit sets overflowed and writes nothing.
bool MSG_Write(sizebuf_t *buffer, const void *bytes, uint32_t length);
void MSG_WriteByte(sizebuf_t *buffer, int value);
void MSG_WriteShort(sizebuf_t *buffer, int value);
void MSG_WriteLong(sizebuf_t *buffer, int32_t value);
void MSG_WriteFloat(sizebuf_t *buffer, float value);
void MSG_WriteString(sizebuf_t *buffer, const char *text);  // null writes ""
void MSG_WritePos(sizebuf_t *buffer, const float position[3]);
void MSG_WriteDir(sizebuf_t *buffer, const float direction[3]);
void MSG_WriteAngle(sizebuf_t *buffer, float radians);

// Reads.
uint32_t MSG_Remaining(const sizebuf_t *buffer);
int MSG_ReadShort(sizebuf_t *buffer);
float MSG_ReadFloat(sizebuf_t *buffer);
void MSG_ReadPos(sizebuf_t *buffer, float position[3]);
void MSG_ReadDir(sizebuf_t *buffer, float direction[3]);
float MSG_ReadAngle(sizebuf_t *buffer);
uint32_t MSG_ReadStringN(sizebuf_t *buffer, char *destination, uint32_t size);  // returns the length kept
uint32_t MSG_ReadString(sizebuf_t *buffer, char destination[MSG_STRING_SIZE]);
const char *MSG_ReadString2(sizebuf_t *buffer);  // per-thread buffer, valid until this thread's next call

// Delta encoding. Records with owned strings (NF_STRING) must be copied with
// MSG_CopyRecord / MSG_CopyPlayerState, never by assignment, and released
// with MSG_FreeRecordStrings / MSG_FreePlayerState.
uint32_t MSG_GetBits(const void *from, const void *to, const net_field_t *table, bool window);
void MSG_WriteFields(sizebuf_t *buffer, const void *record, const net_field_t *table, uint32_t mask, bool window);
// False when a string field has no NUL before the message's end: the field
// keeps its value and the rest of the message is consumed.
bool MSG_ReadFields(sizebuf_t *buffer, void *record, const net_field_t *table, uint32_t mask, bool window);
void MSG_CopyRecord(void *to, const void *from, size_t size, const net_field_t *table);
void MSG_FreeRecordStrings(void *record, const net_field_t *table);

void MSG_WriteEntityBits(sizebuf_t *buffer, uint32_t mask, int number);
void MSG_WritePlayerBits(sizebuf_t *buffer, uint32_t mask, int number);
int MSG_ReadEntityBits(sizebuf_t *buffer, uint32_t *mask);  // returns the record number
int MSG_ReadPlayerBits(sizebuf_t *buffer, uint32_t *mask);

// A null base stands for the all-zero record. The writers return whether
// anything was written.
bool MSG_WriteDeltaEntity(sizebuf_t *buffer, const entity_state_t *from, const entity_state_t *to, bool always);
void MSG_ReadDeltaEntity(sizebuf_t *buffer, entity_state_t *record, int number, uint32_t mask);
void MSG_WriteDeltaPlayerState(sizebuf_t *buffer, const player_state_t *from, const player_state_t *to);
bool MSG_ReadDeltaPlayerState(sizebuf_t *buffer, player_state_t *record, int number, uint32_t mask);
void MSG_CopyPlayerState(player_state_t *to, const player_state_t *from);
void MSG_FreePlayerState(player_state_t *state);
bool MSG_WriteDeltaUIFrame(sizebuf_t *buffer, const ui_frame_t *from, const ui_frame_t *to, bool always);
bool MSG_ReadDeltaUIFrame(sizebuf_t *buffer, ui_frame_t *record, int number, uint32_t mask);
bool MSG_WriteDeltaUIWindowFrame(sizebuf_t *buffer, const ui_frame_t *from, const ui_frame_t *to, bool always);
bool MSG_ReadDeltaUIWindowFrame(sizebuf_t *buffer, ui_frame_t *record, int number, uint32_t mask);

// Controller input of clc_input. On refusal nothing is consumed.
void MSG_WriteInput(sizebuf_t *buffer, const input_event_t *event);
bool MSG_ReadInput(sizebuf_t *buffer, input_event_t *event);
bool MSG_InputValid(const input_event_t *event);
