#include "ui/desktop/app_entry.h"

int main(int argc, char** argv) { return zelmor::appMain(argc, argv); }
