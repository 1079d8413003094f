#include "app/app_main.h"

int main(int argc, char** argv) { return vorlo::RunApplication(argc, argv); }
