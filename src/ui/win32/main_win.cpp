// lumivo.exe.
#include <windows.h>

#include "ui/win32/startup.h"

// Entry point: ignores every argument and exits with RunProgram's result.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return lumivo::RunProgram(); }
