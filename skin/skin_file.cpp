/*
 * Turns skin text into a `Skin` of colours and metrics and derives the painted skin from it.
 * `BuiltInSkin` fills the defaults from the two key tables. `LoadSkinFile` reads at most 64 KiB
 * and hands the bytes to `ParseSkin`, which needs ".SHE", then a "/1" line, then "key = value"
 * lines parsed into a copy that replaces the caller's skin only when every line passes.
 * `MakeTuning` checks the nine `SkinH_AdjustAero` integers, and `ApplyTuning` turns a base skin
 * and a `Tuning` into new colours and metrics.
 */
#include "skin_file.h"

#include <math.h>

#include "skin_api.h"

namespace jedata {
namespace {

// Surfaces are the fills that SkinH_AdjustAero's opacity lightens; inks (texts, borders,
// marks) keep their contrast.
enum Role { kSurface, kInk };

// Binds a file key to its slot in `Skin::colors`, its built-in value and its role; `role` decides
// whether `ApplyTuning` lightens the colour.
struct ColorKey {
  const char* name;
  ColorId id;
  COLORREF value;
  Role role;
};

// Entries are written by `id`, not by position, so their order here does not matter; the
// static_assert only checks that the count equals `kColorCount`.
constexpr ColorKey kColorKeys[] = {
    {"window.background", kWindowBackground, RGB(0xF3, 0xF3, 0xF3), kSurface},
    {"window.text", kWindowText, RGB(0x1F, 0x1F, 0x1F), kInk},
    {"static.text", kStaticText, RGB(0x1F, 0x1F, 0x1F), kInk},
    {"static.text.disabled", kStaticTextDisabled, RGB(0xA0, 0xA0, 0xA0), kInk},
    {"button.face", kButtonFace, RGB(0xFD, 0xFD, 0xFD), kSurface},
    {"button.face.hover", kButtonFaceHover, RGB(0xE5, 0xF1, 0xFB), kSurface},
    {"button.face.pressed", kButtonFacePressed, RGB(0xCC, 0xE4, 0xF7), kSurface},
    {"button.face.disabled", kButtonFaceDisabled, RGB(0xF0, 0xF0, 0xF0), kSurface},
    {"button.border", kButtonBorder, RGB(0xD0, 0xD0, 0xD0), kInk},
    {"button.border.hover", kButtonBorderHover, RGB(0x3C, 0x8D, 0xD6), kInk},
    {"button.border.pressed", kButtonBorderPressed, RGB(0x2A, 0x6F, 0xB0), kInk},
    {"button.border.focus", kButtonBorderFocus, RGB(0x00, 0x67, 0xC0), kInk},
    {"button.border.disabled", kButtonBorderDisabled, RGB(0xE0, 0xE0, 0xE0), kInk},
    {"button.text", kButtonText, RGB(0x1F, 0x1F, 0x1F), kInk},
    {"button.text.disabled", kButtonTextDisabled, RGB(0xA0, 0xA0, 0xA0), kInk},
    {"edit.background", kEditBackground, RGB(0xFF, 0xFF, 0xFF), kSurface},
    {"edit.background.readonly", kEditBackgroundReadOnly, RGB(0xFA, 0xFA, 0xFA), kSurface},
    {"edit.background.disabled", kEditBackgroundDisabled, RGB(0xF0, 0xF0, 0xF0), kSurface},
    {"edit.text", kEditText, RGB(0x1F, 0x1F, 0x1F), kInk},
    {"edit.text.disabled", kEditTextDisabled, RGB(0xA0, 0xA0, 0xA0), kInk},
    {"edit.border", kEditBorder, RGB(0xC8, 0xC8, 0xC8), kInk},
    {"edit.border.hover", kEditBorderHover, RGB(0x8A, 0x8A, 0x8A), kInk},
    {"edit.border.focus", kEditBorderFocus, RGB(0x00, 0x67, 0xC0), kInk},
    {"check.box", kCheckBox, RGB(0xFF, 0xFF, 0xFF), kSurface},
    {"check.box.hover", kCheckBoxHover, RGB(0xF0, 0xF6, 0xFC), kSurface},
    {"check.box.checked", kCheckBoxChecked, RGB(0x00, 0x67, 0xC0), kSurface},
    {"check.box.checked.hover", kCheckBoxCheckedHover, RGB(0x19, 0x75, 0xC5), kSurface},
    {"check.box.disabled", kCheckBoxDisabled, RGB(0xF0, 0xF0, 0xF0), kSurface},
    {"check.border", kCheckBorder, RGB(0x8A, 0x8A, 0x8A), kInk},
    {"check.border.hover", kCheckBorderHover, RGB(0x3C, 0x8D, 0xD6), kInk},
    {"check.border.disabled", kCheckBorderDisabled, RGB(0xC8, 0xC8, 0xC8), kInk},
    {"check.mark", kCheckMark, RGB(0xFF, 0xFF, 0xFF), kInk},
    {"check.text", kCheckText, RGB(0x1F, 0x1F, 0x1F), kInk},
    {"check.text.disabled", kCheckTextDisabled, RGB(0xA0, 0xA0, 0xA0), kInk},
};
static_assert(sizeof(kColorKeys) / sizeof(kColorKeys[0]) == kColorCount);

// A metric's file key, its slot in `Skin::metrics`, its built-in value and the inclusive range
// that `ParseNumber` accepts from a file.
struct MetricKey {
  const char* name;
  MetricId id;
  int value;
  int min;
  int max;
};

constexpr MetricKey kMetricKeys[] = {
    {"corner.radius", kCornerRadius, 4, 0, 16},
    {"button.border.width", kButtonBorderWidth, 1, 1, 4},
    {"check.size", kCheckSize, 13, 9, 32},
    {"check.gap", kCheckGap, 5, 0, 20},
    {"focus.width", kFocusWidth, 1, 0, 3},
};
static_assert(sizeof(kMetricKeys) / sizeof(kMetricKeys[0]) == kMetricCount);

// A larger file is refused: `LoadSkinFile` gives SKIN_FILE_UNREADABLE and `ParseSkin` gives
// SKIN_FILE_MALFORMED.
constexpr size_t kMaxFileSize = 64 * 1024;

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// [begin, end) with blanks trimmed at both ends.
void Trim(const unsigned char** begin, const unsigned char** end) {
  while (*begin < *end && IsBlank(**begin)) ++*begin;
  while (*end > *begin && IsBlank((*end)[-1])) --*end;
}

// Exact, case-sensitive match of the whole range, so "check.box" does not match "check.box.hover":
// the loop ends with '.' still left in `word`.
bool Equals(const unsigned char* begin, const unsigned char* end, const char* word) {
  for (; begin < end; ++begin, ++word) {
    if (*word == '\0' || *begin != static_cast<unsigned char>(*word)) return false;
  }
  return *word == '\0';
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts only "#RRGGBB", in either letter case. For example "#3C8DD6" gives RGB(0x3C, 0x8D,
// 0xD6). `*color` is written only on success.
bool ParseColor(const unsigned char* begin, const unsigned char* end, COLORREF* color) {
  if (end - begin != 7 || *begin != '#') return false;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    int high = HexDigit(begin[1 + 2 * i]);
    int low = HexDigit(begin[2 + 2 * i]);
    if (high < 0 || low < 0) return false;
    rgb[i] = high * 16 + low;
  }
  *color = RGB(rgb[0], rgb[1], rgb[2]);
  return true;
}

// At most four digits keeps `value` at or below 9999, so it cannot overflow. There is no sign, so
// negatives fail. "13" for check.size (9..32) passes, "40" does not.
bool ParseNumber(const unsigned char* begin, const unsigned char* end, int min, int max,
                 int* number) {
  if (begin == end || end - begin > 4) return false;
  int value = 0;
  for (; begin < end; ++begin) {
    if (*begin < '0' || *begin > '9') return false;
    value = value * 10 + (*begin - '0');
  }
  if (value < min || value > max) return false;
  *number = value;
  return true;
}

// One "key = value" line; false when it is malformed or its value is bad.
bool ParseLine(const unsigned char* begin, const unsigned char* end, Skin* skin) {
  Trim(&begin, &end);
  // After trimming, blank lines and lines that start with ';' are comments and are accepted.
  if (begin == end || *begin == ';') return true;
  const unsigned char* equals = begin;
  while (equals < end && *equals != '=') ++equals;
  if (equals == end) return false;
  const unsigned char* keyEnd = equals;
  // The key ends at the first '='. Any later '=' stays in the value, where the colour and number
  // parsers reject it.
  const unsigned char* value = equals + 1;
  Trim(&begin, &keyEnd);
  Trim(&value, &end);
  // An empty key is malformed. An empty value fails only for known keys, in their parsers.
  if (begin == keyEnd) return false;
  for (const ColorKey& key : kColorKeys) {
    if (Equals(begin, keyEnd, key.name)) return ParseColor(value, end, &skin->colors[key.id]);
  }
  for (const MetricKey& key : kMetricKeys) {
    if (Equals(begin, keyEnd, key.name)) {
      return ParseNumber(value, end, key.min, key.max, &skin->metrics[key.id]);
    }
  }
  // Unknown keys are skipped, even with an empty value, so files with more keys still load.
  return true;  // a key of a newer skin
}

// Hue rotation and saturation change in HSL space; greys stay grey.
COLORREF ShiftHueAndSaturation(COLORREF color, int hueShift, int saturation) {
  double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  double high = fmax(r, fmax(g, b));
  double low = fmin(r, fmin(g, b));
  double chroma = high - low;
  // Greys have no hue. Returning early also keeps `chroma` and the saturation denominator nonzero
  // below.
  if (chroma <= 0) return color;
  double lightness = (high + low) / 2;
  double s = chroma / (1 - fabs(2 * lightness - 1));
  double h = high == r ? fmod((g - b) / chroma + 6, 6) : high == g ? (b - r) / chroma + 2
                                                                  : (r - g) / chroma + 4;
  // `h * 60` is in [0, 360) and `hueShift` is at least -180, so the +360 keeps `fmod` positive.
  // For example, red (0) shifted by -120 gives 240.
  h = fmod(h * 60 + hueShift + 360, 360);
  // -100 gives 0 and turns any colour grey; +100 doubles the saturation, capped at 1.
  s = fmin(1, s * (100 + saturation) / 100);
  double c = (1 - fabs(2 * lightness - 1)) * s;
  double x = c * (1 - fabs(fmod(h / 60, 2) - 1));
  double rgb[3] = {0, 0, 0};
  // `h` is below 360, so `sector` is 0..5. In sector 0, red gets `c` and green gets `x`, as in the
  // tables below.
  int sector = static_cast<int>(h / 60);
  const int kMax[6] = {0, 1, 1, 2, 2, 0};  // channel holding c, per sector
  const int kMid[6] = {1, 0, 2, 1, 0, 2};  // channel holding x
  rgb[kMax[sector % 6]] = c;
  rgb[kMid[sector % 6]] = x;
  double m = lightness - c / 2;
  int out[3];
  for (int i = 0; i < 3; ++i) {
    // Rounds to the nearest step and clamps, so floating-point error cannot push a channel outside
    // 0..255.
    int v = static_cast<int>(lround((rgb[i] + m) * 255));
    out[i] = v < 0 ? 0 : (v > 255 ? 255 : v);
  }
  return RGB(out[0], out[1], out[2]);
}

// Blends toward white. Opacity 255 leaves a channel unchanged and 0 makes it white; channel 0 at
// opacity 128 gives 255 - 255 * 128 / 255 = 127.
COLORREF OverWhite(COLORREF color, int opacity) {
  auto mix = [opacity](int channel) { return 255 - (255 - channel) * opacity / 255; };
  return RGB(mix(GetRValue(color)), mix(GetGValue(color)), mix(GetBValue(color)));
}

}  // namespace

Skin BuiltInSkin() {
  Skin skin;
  for (const ColorKey& key : kColorKeys) skin.colors[key.id] = key.value;
  for (const MetricKey& key : kMetricKeys) skin.metrics[key.id] = key.value;
  return skin;
}

// Size and magic failures count as malformed here; `LoadSkinFile` has already mapped empty and
// oversized files to unreadable.
int ParseSkin(const unsigned char* data, size_t size, Skin* skin) {
  static const unsigned char kMagic[] = {'.', 'S', 'H', 'E'};
  if (data == nullptr || size < 4 || size > kMaxFileSize) return SKIN_FILE_MALFORMED;
  for (int i = 0; i < 4; ++i) {
    if (data[i] != kMagic[i]) return SKIN_FILE_MALFORMED;
  }
  const unsigned char* end = data + size;
  const unsigned char* line = data + 4;
  // Keys absent from the file keep the caller's values, and a failing line returns before `*skin`
  // is touched.
  Skin parsed = *skin;
  bool first = true;
  while (line < end) {
    const unsigned char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    const unsigned char* next = lineEnd < end ? lineEnd + 1 : end;
    // Accepts CRLF line ends as well as LF.
    if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
    if (first) {
      // The format version; a later major version may mean anything.
      if (!Equals(line, lineEnd, "/1")) return SKIN_FILE_MALFORMED;
      first = false;
    } else {
      for (const unsigned char* p = line; p < lineEnd; ++p) {
        // A control character other than tab rejects the whole file.
        if (*p < 0x20 && *p != '\t') return SKIN_FILE_MALFORMED;
      }
      if (!ParseLine(line, lineEnd, &parsed)) return SKIN_FILE_MALFORMED;
    }
    line = next;
  }
  // A file that is just ".SHE" has no version line and is malformed.
  if (first) return SKIN_FILE_MALFORMED;
  *skin = parsed;
  return SKIN_OK;
}

int LoadSkinFile(const char* path, Skin* skin) {
  if (path == nullptr || *path == '\0') return SKIN_FILE_UNREADABLE;
  // FILE_SHARE_WRITE lets the read succeed while another process holds the file open for writing.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SKIN_FILE_UNREADABLE;
  // One byte more than allowed, to tell a file at the limit from a longer one.
  const DWORD capacity = kMaxFileSize + 1;
  auto* buffer = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, capacity));
  if (buffer == nullptr) {
    CloseHandle(file);
    return SKIN_FILE_UNREADABLE;
  }
  DWORD total = 0;
  bool ok = true;
  // Reads until end of file, a read error or `capacity` bytes. Reaching `capacity` means the file
  // is over the limit.
  while (total < capacity) {
    DWORD got = 0;
    if (!ReadFile(file, buffer + total, capacity - total, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += got;
  }
  CloseHandle(file);
  // `ParseSkin` runs only on a complete, non-empty read within the limit, so an unreadable file
  // leaves `*skin` as the caller passed it.
  int result = (!ok || total == 0 || total > kMaxFileSize) ? SKIN_FILE_UNREADABLE
                                                           : ParseSkin(buffer, total, skin);
  HeapFree(GetProcessHeap(), 0, buffer);
  return result;
}

// Checks each value against its range by position; the last two must be 0. If any is out of range
// it returns false and leaves `*tuning` unchanged.
bool MakeTuning(const int values[9], Tuning* tuning) {
  struct Range { int min, max; };
  static constexpr Range kRanges[9] = {{0, 255}, {-180, 180}, {-100, 100}, {0, 16}, {0, 4},
                                       {0, 1},   {0, 1},      {0, 0},      {0, 0}};
  for (int i = 0; i < 9; ++i) {
    if (values[i] < kRanges[i].min || values[i] > kRanges[i].max) return false;
  }
  Tuning t;
  // A zero means "no change". Opacity 0 becomes 255 (no lightening), and radius or border 0
  // becomes -1, which `ApplyTuning` treats as keeping the skin's metric. For (210, 0, 0, 3, 0,
  // ...) the result is opacity 210, corner radius 3 and the skin's border width.
  t.surfaceOpacity = values[0] == 0 ? 255 : values[0];
  t.hueShift = values[1];
  t.saturation = values[2];
  t.cornerRadius = values[3] == 0 ? -1 : values[3];
  t.borderWidth = values[4] == 0 ? -1 : values[4];
  t.hoverOff = values[5] != 0;
  t.focusDotted = values[6] != 0;
  *tuning = t;
  return true;
}

// Always starts from `base`, never from an earlier result, so repeated tuning calls do not
// compound.
Skin ApplyTuning(const Skin& base, const Tuning& tuning) {
  Skin out = base;
  for (const ColorKey& key : kColorKeys) {
    COLORREF color = base.colors[key.id];
    // Skipping the HSL round trip when both are zero keeps colours exact instead of re-rounded.
    if (tuning.hueShift != 0 || tuning.saturation != 0) {
      color = ShiftHueAndSaturation(color, tuning.hueShift, tuning.saturation);
    }
    // Only surfaces are lightened, so texts, borders and marks keep their contrast.
    if (key.role == kSurface) color = OverWhite(color, tuning.surfaceOpacity);
    out.colors[key.id] = color;
  }
  if (tuning.cornerRadius >= 0) out.metrics[kCornerRadius] = tuning.cornerRadius;
  if (tuning.borderWidth >= 0) out.metrics[kButtonBorderWidth] = tuning.borderWidth;
  return out;
}

}  // namespace jedata
