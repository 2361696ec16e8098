// Stand-in for the menu module: no menus, no slot filled.
#include "common/api/menu_api.h"

static menu_import_t mi;

extern "C" menu_api_t M_GetAPI(menu_import_t import) {
  mi = import;
  return menu_api_t{};
}
