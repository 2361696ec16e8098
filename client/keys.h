// Key bindings.
#pragma once

#include <cstdio>

void Key_Init();
void Key_WriteBindings(FILE *file);
