// Stand-in for the renderer module: it draws nothing and fills no slot.
#include "common/api/renderer_api.h"

static renderer_import_t ri;

extern "C" renderer_api_t R_GetAPI(renderer_import_t import) {
  ri = import;
  return renderer_api_t{};
}
