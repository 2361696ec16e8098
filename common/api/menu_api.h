// The tables exchanged with the menu module through M_GetAPI: 9 slots out,
// 51 engine entries in.
#pragma once

extern "C" {

typedef void (*menu_slot_t)(void);

struct menu_api_t {
  menu_slot_t slots[9];
};

struct menu_import_t {
  menu_slot_t slots[51];
};

menu_api_t M_GetAPI(menu_import_t import);

}  // extern "C"
