/*
 * Registers the picture box's and player strip's window classes, only on the first call per
 * process.
 */
#include "ui/win32/controls.h"

#include "ui/win32/player_strip.h"

namespace lumivo {

void RegisterControlClasses() {
  static const bool registered = [] {
    RegisterWindowClass(PictureBoxWindowClass());
    RegisterWindowClass(PlayerStripWindowClass());
    return true;
  }();
  (void)registered;
}

}  // namespace lumivo
