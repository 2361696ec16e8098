// The tables exchanged with the renderer module through R_GetAPI: 64
// function slots out, 11 engine functions in. The client names the slots it
// calls.
#pragma once

extern "C" {

typedef void (*renderer_slot_t)(void);

struct renderer_api_t {
  renderer_slot_t slots[64];
};

struct renderer_import_t {
  renderer_slot_t slots[11];
};

renderer_api_t R_GetAPI(renderer_import_t import);

}  // extern "C"
