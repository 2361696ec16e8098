// Network transport.
#pragma once

void NET_Init();
void NET_Shutdown();
