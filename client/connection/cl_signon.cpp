// The sign-on steps the client says to the server: "new", the continuations
// the server mirrors back, and "begin". Each goes in the unreliable message,
// which a busy host may drop unread, so a step is said again about once a
// second until the server's answer to it comes, and never after (the
// server ignores a step it has answered already).
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "common/core/com.h"

namespace {
constexpr uint32_t SIGNON_RESEND_MS = 1000;
// A step is said at most once a second within the server's step allowance:
// the sequences of the packets that carried it fit here.
constexpr int CARRIERS = 32;

struct step_t {
  char text[MSG_STRING2_SIZE];
  void (*prelude)();  // what goes before the text each time it is said
  uint32_t said;      // cl_realtime when it was last written
  uint8_t pending;    // no answer yet
  uint8_t unsent;     // written since the last transmit
  uint8_t told;       // the log said it is being said again
  uint32_t carriers[CARRIERS];
  int carrier_count, next_carrier;
};
step_t step;

void say() {
  if (step.prelude) step.prelude();
  CL_WriteUserCommand(step.text);
  step.said = cl_realtime;
  step.unsent = 1;
}

// In a lobby the setup goes to every member whenever it changes; only one
// sent while the server read a packet that carried "new" answers it.
bool answers_new_in_lobby() {
  if (strcmp(step.text, "new") != 0) return false;
  if (!Netchan_IsSequenced(&cls.netchan)) return true;
  for (int i = 0; i < step.carrier_count; i++)
    if (step.carriers[i] == cls.netchan.incoming_acknowledged) return true;
  return false;
}
}  // namespace

void CL_SignonSay(const char *text, void (*prelude)()) {
  step = step_t{};
  snprintf(step.text, sizeof(step.text), "%s", text);
  step.prelude = prelude;
  step.pending = 1;
  say();
}

void CL_SignonAnswered(signon_answer_t answer) {
  if (!step.pending) return;
  bool begin = strcmp(step.text, "begin") == 0;
  bool answered = false;
  switch (answer) {
    case SIGNON_ANSWER_MIRROR: answered = !begin; break;
    case SIGNON_ANSWER_LOBBY: answered = answers_new_in_lobby(); break;
    case SIGNON_ANSWER_FRAME: answered = begin; break;
  }
  if (answered) step.pending = 0;
}

bool CL_SignonPending(const char *text) { return step.pending && strcmp(step.text, text) == 0; }

void CL_SignonTransmitted() {
  if (!step.unsent || CL_Message()->cursize) return;
  step.unsent = 0;
  step.carriers[step.next_carrier] = cls.netchan.last_unreliable_sequence;
  step.next_carrier = (step.next_carrier + 1) % CARRIERS;
  if (step.carrier_count < CARRIERS) step.carrier_count++;
}

void CL_SignonFrame() {
  if (!step.pending || cls.state != CLS_CONNECTED || cl_realtime - step.said < SIGNON_RESEND_MS) return;
  if (!step.told) {
    // The host named the continuations: no control byte reaches the log.
    char shown[sizeof(step.text)];
    snprintf(shown, sizeof(shown), "%s", step.text);
    Com_CleanText(shown);
    fprintf(stderr, "CL_Signon: no answer to \"%s\" yet; saying it again each second until one comes\n", shown);
  }
  step.told = 1;
  say();
}

void CL_SignonClear() { step = step_t{}; }
