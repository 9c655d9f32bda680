#include "ui/win32/controls.h"

namespace lumivo {

void RegisterControlClasses() {
  static const bool registered = [] {
    RegisterWindowClass(PictureBoxWindowClass());
    RegisterWindowClass(BrowserBoxWindowClass());
    return true;
  }();
  (void)registered;
}

}  // namespace lumivo
