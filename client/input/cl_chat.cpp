// The chat line: "messagemode" opens it during a match, text is typed into
// it, Enter sends it to the game as "say %s", Escape drops it.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"

constexpr size_t CHAT_SIZE = 200;  // 199 bytes and a NUL
static char chat_text[CHAT_SIZE];

bool CL_ChatActive() { return cls.key_dest == key_message; }
const char *CL_ChatText() { return chat_text; }

void CL_ChatOpen_f() {
  if (cls.key_dest != key_game || cls.state != CLS_ACTIVE || CL_WindowTextInputActive() ||
      CL_WindowPresentationActive())
    return;
  chat_text[0] = 0;
  cls.key_dest = key_message;
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void CL_ChatClose(bool send) {
  if (send && chat_text[0] && cls.state == CLS_ACTIVE) {
    char text[CHAT_SIZE + 8];
    snprintf(text, sizeof(text), "say %s", chat_text);
    CL_WriteUserCommand(text);
  }
  chat_text[0] = 0;
  cls.key_dest = key_game;
  if (CL_WindowTextInputActive())
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

// Line breaks and double quotes never enter the line, so the text stays
// one argument of one command; a character that does not fit whole is
// left out with everything after it.
void CL_ChatAppend(const char *text) {
  size_t used = strlen(chat_text);
  for (size_t i = 0, length = strlen(text); i < length;) {
    size_t next = IN_Utf8Forward(text, i, length);
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127 || c == '"') {
      i = next;
      continue;
    }
    if (used + (next - i) > CHAT_SIZE - 1) break;
    memcpy(chat_text + used, text + i, next - i);
    used += next - i;
    i = next;
  }
  chat_text[used] = 0;
}

void CL_ChatBackspace() { chat_text[IN_Utf8Back(chat_text, strlen(chat_text))] = 0; }
