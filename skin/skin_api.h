// jedata.dll: the skin library that gives the program's windows their flat look.
//
// Both entry points use the stdcall convention (WINAPI: the callee pops its arguments)
// and are exported under their plain names, without "@8"/"@36" decoration, so that a
// program binds them with GetProcAddress(module, "SkinH_AttachEx"). They return 0 on
// success and one of the codes below otherwise; a failure never leaves the caller's
// windows unusable (they keep the built-in look or the system's).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Reads the skin file at `skinFile` (an ANSI path) and skins every window that the
// calling thread creates afterwards, and those it has already. A missing or malformed
// file keeps the built-in colours, still skins the windows and returns
// SKIN_FILE_UNREADABLE or SKIN_FILE_MALFORMED. `password` is accepted for callers that
// pass one; our skin files are not encrypted, so it is not used (null is allowed).
// Calling it again re-reads the file and repaints the skinned windows.
int __stdcall SkinH_AttachEx(const char* skinFile, const char* password);

// Tunes the skin; see skin/README.md for the nine values. Out-of-range values change
// nothing and give SKIN_BAD_ARGUMENT. May be called before SkinH_AttachEx.
// Example: SkinH_AdjustAero(210, 0, 0, 3, 0, 0, 0, 0, 0).
int __stdcall SkinH_AdjustAero(int surfaceOpacity, int hueShift, int saturation,
                               int cornerRadius, int borderWidth, int hoverOff,
                               int focusStyle, int reserved1, int reserved2);

#ifdef __cplusplus
}
#endif

enum SkinResult {
  SKIN_OK = 0,
  SKIN_FILE_UNREADABLE = 1,  // missing, unreadable, empty or larger than 64 KiB
  SKIN_FILE_MALFORMED = 2,   // not ".SHE", unknown version, a bad line or value
  SKIN_HOOK_FAILED = 3,      // the window hook could not be installed
  SKIN_BAD_ARGUMENT = 4,
};
