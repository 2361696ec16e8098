#include "common/core/com.h"

int main(int argc, char **argv) { return Com_Main(argc, argv); }
