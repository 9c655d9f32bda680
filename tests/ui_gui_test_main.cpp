// main() of the window test programs: skipped (exit 77) without a display, the tests run
// in a single-threaded COM apartment, and the demo site they share stops before COM goes.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <memory>

#include "ui_gui_support.h"

namespace lumivo::gui_test {
namespace {
std::unique_ptr<DemoSite>& TheSharedSite() {
  static std::unique_ptr<DemoSite> site;
  return site;
}
}  // namespace

DemoSite& SharedDemoSite(const char* exePath) {
  std::unique_ptr<DemoSite>& site = TheSharedSite();
  if (!site) site = std::make_unique<DemoSite>(exePath);
  return *site;
}

}  // namespace lumivo::gui_test

int main(int argc, char** argv) {
  // Windows need a display; without one (LUMIVO_WINE_DISPLAY unset) the run is skipped.
  if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
    std::printf("no display: GUI tests skipped\n");
    return 77;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  lumivo::gui_test::TheSharedSite().reset();
  CoUninitialize();
  return result;
}
