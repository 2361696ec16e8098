// Key bindings. There is no binding table yet, so nothing is written.
#include "client/keys.h"

void Key_Init() {}
void Key_WriteBindings(FILE *) {}
