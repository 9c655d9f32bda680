// The banner: a JPEG from the program's resources, decoded by OLE's picture loader.
#include <ocidl.h>
#include <olectl.h>

#include "ui/win32/com_ptr.h"
#include "ui/win32/controls.h"
#include "ui/win32/global_memory.h"

namespace lumivo {
namespace {

struct PictureBox {
  explicit PictureBox(HWND) {}
  ComPtr<IPicture> picture;
};

// Decodes RCDATA resource `name` of the program; empty when it is missing or not an image.
ComPtr<IPicture> LoadResourcePicture(const wchar_t* name) {
  ComPtr<IPicture> picture;
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (found == nullptr) return picture;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return picture;
  // OLE reads pictures from streams, and a stream over memory wants a global block.
  HGLOBAL copy = CopyToGlobalMemory(data, size);
  if (copy == nullptr) return picture;
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, stream.Receive()))) {
    GlobalFree(copy);
    return picture;
  }
  if (FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                            picture.ReceiveVoid()))) {
    picture.Reset();
  }
  return picture;
}

// The picture's size in HIMETRIC units and in pixels of `dc`.
struct PictureSize {
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  int pixelsX = 0;
  int pixelsY = 0;
};

PictureSize SizeOf(IPicture* picture, HDC dc) {
  PictureSize size;
  picture->get_Width(&size.width);
  picture->get_Height(&size.height);
  size.pixelsX = MulDiv(size.width, GetDeviceCaps(dc, LOGPIXELSX), 2540);
  size.pixelsY = MulDiv(size.height, GetDeviceCaps(dc, LOGPIXELSY), 2540);
  return size;
}

void Paint(HWND hwnd, PictureBox* box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (box->picture) {
    // Drawn at its own size in pixels from the box's corner.
    const PictureSize s = SizeOf(box->picture.Get(), dc);
    box->picture->Render(dc, 0, 0, s.pixelsX, s.pixelsY, 0, s.height, s.width, -s.height, nullptr);
  }
  EndPaint(hwnd, &ps);
}

LRESULT HandlePictureBoxMessage(PictureBox* box, HWND hwnd, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      if (create->lpszName != nullptr && create->lpszName[0] != L'\0') {
        box->picture = LoadResourcePicture(create->lpszName);
      }
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd, box);
      return 0;
    case WM_ERASEBKGND:
      if (box->picture) return 1;  // the picture covers the box
      break;
    case WM_LBUTTONDOWN:
      // On the press, as a click on the banner is meant to act at once.
      SendMessageW(GetParent(hwnd), WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

bool PictureBoxImageSize(HWND hwnd, SIZE* size) {
  const PictureBox* box = WindowState<PictureBox>(hwnd);
  if (box == nullptr || !box->picture) return false;
  HDC dc = GetDC(hwnd);
  const PictureSize s = SizeOf(box->picture.Get(), dc);
  ReleaseDC(hwnd, dc);
  size->cx = s.pixelsX;
  size->cy = s.pixelsY;
  return true;
}

WindowClass PictureBoxWindowClass() {
  return {kPictureBoxClass, StatefulWindowProc<PictureBox, HandlePictureBoxMessage>,
          reinterpret_cast<LPCWSTR>(IDC_HAND), COLOR_BTNFACE};
}

}  // namespace lumivo
