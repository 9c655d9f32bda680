// The skin: colours and metrics, the built-in values, the skin file reader and the
// tuning that SkinH_AdjustAero applies on top of a file's values.
#pragma once

#include <stddef.h>

#include <windows.h>

namespace jedata {

enum ColorId {
  kWindowBackground, kWindowText, kStaticText, kStaticTextDisabled,
  kButtonFace, kButtonFaceHover, kButtonFacePressed, kButtonFaceDisabled,
  kButtonBorder, kButtonBorderHover, kButtonBorderPressed, kButtonBorderFocus,
  kButtonBorderDisabled, kButtonText, kButtonTextDisabled,
  kEditBackground, kEditBackgroundReadOnly, kEditBackgroundDisabled, kEditText,
  kEditTextDisabled, kEditBorder, kEditBorderHover, kEditBorderFocus,
  kCheckBox, kCheckBoxHover, kCheckBoxChecked, kCheckBoxCheckedHover, kCheckBoxDisabled,
  kCheckBorder, kCheckBorderHover, kCheckBorderDisabled, kCheckMark, kCheckText,
  kCheckTextDisabled,
  kColorCount
};

enum MetricId { kCornerRadius, kButtonBorderWidth, kCheckSize, kCheckGap, kFocusWidth, kMetricCount };

struct Skin {
  COLORREF colors[kColorCount];
  int metrics[kMetricCount];
};

// The look without a skin file; the same values as resources/skin/win8.she.
Skin BuiltInSkin();

// Reads a skin file image. On success fills `*skin` (keys the file leaves out keep the
// values already in `*skin`) and returns SKIN_OK; otherwise returns SKIN_FILE_MALFORMED
// and leaves `*skin` untouched. Unknown keys are skipped so that newer files still load.
int ParseSkin(const unsigned char* data, size_t size, Skin* skin);

// ParseSkin on a file; SKIN_FILE_UNREADABLE when it cannot be read or is over 64 KiB.
int LoadSkinFile(const char* path, Skin* skin);

// SkinH_AdjustAero's values, already checked.
struct Tuning {
  int surfaceOpacity = 255;  // 1..255; how much of a surface colour shows over white
  int hueShift = 0;          // degrees, -180..180
  int saturation = 0;        // percent, -100..100
  int cornerRadius = -1;     // pixels; -1: the skin file's
  int borderWidth = -1;      // pixels; -1: the skin file's
  bool hoverOff = false;
  bool focusDotted = false;  // the system's dotted focus rectangle instead of the accent
};

// Checks the nine values; false (and `*tuning` untouched) when one is out of range.
bool MakeTuning(const int values[9], Tuning* tuning);

// The colours and metrics that are painted: `base` with `tuning` applied.
Skin ApplyTuning(const Skin& base, const Tuning& tuning);

}  // namespace jedata
