// The stand-in renderer's recording, for tests: every slot call with its
// arguments written out when it is made, grouped by frame (a frame closes
// at EndFrame). GVN_RENDERER_RECORD=<file> also appends each closed frame
// to that file.
#pragma once

#include <cstdint>

extern "C" {

void R_RecordStart(void);  // clears what was recorded and starts recording
void R_RecordStop(void);
int R_RecordFrameCount(void);         // closed frames
int R_RecordCallCount(int frame);     // frame == R_RecordFrameCount(): the open frame
// "Name arguments" of one call, valid until the recording changes; null
// when out of range. *slot gets the slot number when given.
const char *R_RecordCall(int frame, int index, int *slot);

}  // extern "C"

// Inside the renderer: record one call when recording (printf-style).
void R_Record(int slot, const char *name, const char *format, ...) __attribute__((format(printf, 3, 4)));
bool R_Recording();
void R_RecordEndFrame();
// Writes the calls of the open frame to the file (at shutdown).
void R_RecordFlush();
