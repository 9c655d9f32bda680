// The banner: a JPEG from the program's resources, decoded by OLE's picture loader.
#include <ocidl.h>
#include <olectl.h>

#include "ui/win32/com_ptr.h"
#include "ui/win32/controls.h"

namespace lumivo {
namespace {

struct PictureBox {
  ComPtr<IPicture> picture;
};

// Decodes RCDATA resource `name` of the program; null when it is missing or not an image.
IPicture* LoadResourcePicture(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (found == nullptr) return nullptr;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) return nullptr;
  void* target = GlobalLock(copy);
  if (target == nullptr) {
    GlobalFree(copy);
    return nullptr;
  }
  CopyMemory(target, data, size);
  GlobalUnlock(copy);
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, stream.Receive()))) {
    GlobalFree(copy);
    return nullptr;
  }
  IPicture* picture = nullptr;
  if (FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                            reinterpret_cast<void**>(&picture)))) {
    return nullptr;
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
  if (box != nullptr && box->picture) {
    // Drawn at its own size in pixels from the box's corner.
    const PictureSize s = SizeOf(box->picture.Get(), dc);
    box->picture->Render(dc, 0, 0, s.pixelsX, s.pixelsY, 0, s.height, s.width, -s.height, nullptr);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK PictureBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* box = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      auto* created = new PictureBox;
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      if (create->lpszName != nullptr && create->lpszName[0] != L'\0') {
        *created->picture.Receive() = LoadResourcePicture(create->lpszName);
      }
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd, box);
      return 0;
    case WM_ERASEBKGND:
      if (box != nullptr && box->picture) return 1;  // the picture covers the box
      break;
    case WM_LBUTTONDOWN:
      // On the press, as a click on the banner is meant to act at once.
      SendMessageW(GetParent(hwnd), WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    case WM_NCDESTROY:
      delete box;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

bool PictureBoxImageSize(HWND hwnd, SIZE* size) {
  auto* box = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (box == nullptr || !box->picture) return false;
  HDC dc = GetDC(hwnd);
  const PictureSize s = SizeOf(box->picture.Get(), dc);
  ReleaseDC(hwnd, dc);
  size->cx = s.pixelsX;
  size->cy = s.pixelsY;
  return true;
}

void RegisterPictureBoxClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PictureBoxProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPictureBoxClass;
  RegisterClassExW(&wc);
}

}  // namespace lumivo
