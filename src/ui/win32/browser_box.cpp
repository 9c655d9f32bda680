// The web browser box: the system's browser control (CLSID_WebBrowser) hosted in place
// through a minimal client site. Where the control cannot be created (no HTML engine
// installed), the box stays an empty strip that still remembers its address.
#include <exdisp.h>
#include <ole2.h>
#include <oleidl.h>

#include <string>

#include "ui/win32/com_ptr.h"
#include "ui/win32/controls.h"
#include "ui/win32/wide_text.h"

namespace lumivo {
namespace {

// Text zoom on the control's scale 0 to 4.
constexpr int kZoomLevel = 2;

// Client site, in-place site and frame in one object, living as long as its box. COM
// reference counts are not used for its lifetime: the box deletes it after the control
// has let go of it (Close and SetClientSite(null)).
class BrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
 public:
  explicit BrowserSite(HWND box) : box_(box) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (for both the in-place site and the frame)
  STDMETHODIMP GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = box_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    if (frame != nullptr) *frame = this;
    if (document != nullptr) *document = nullptr;
    if (position != nullptr) GetClientRect(box_, position);
    if (clip != nullptr) GetClientRect(box_, clip);
    if (info != nullptr) {
      info->fMDIApp = FALSE;
      info->hwndFrame = GetAncestor(box_, GA_ROOT);
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus, tool bars or status bar.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  HWND box_;
};

struct BrowserBox {
  explicit BrowserBox(HWND box) : site(box) {}
  BrowserSite site;
  ComPtr<IOleObject> object;
  ComPtr<IWebBrowser2> browser;
};

// Creates and activates the control in the box, then sets offline, silent and the zoom
// level, in that order. Leaves `box->browser` empty when any step of the creation fails.
void CreateBrowser(HWND hwnd, BrowserBox* box) {
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              box->object.ReceiveVoid()))) {
    return;
  }
  if (FAILED(box->object->SetClientSite(&box->site))) {
    box->object.Reset();
    return;
  }
  RECT area;
  GetClientRect(hwnd, &area);
  if (FAILED(box->object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &box->site, 0, hwnd, &area)) ||
      FAILED(box->object->QueryInterface(IID_IWebBrowser2, box->browser.ReceiveVoid()))) {
    box->object->Close(OLECLOSE_NOSAVE);
    box->object->SetClientSite(nullptr);
    box->object.Reset();
    return;
  }
  box->browser->put_Offline(VARIANT_TRUE);
  box->browser->put_Silent(VARIANT_TRUE);
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = kZoomLevel < 0 ? 0 : (kZoomLevel > 4 ? 4 : kZoomLevel);
  box->browser->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

void DestroyBrowser(BrowserBox* box) {
  if (box->browser) {
    box->browser->Stop();
    box->browser.Reset();
  }
  if (box->object) {
    box->object->Close(OLECLOSE_NOSAVE);
    box->object->SetClientSite(nullptr);
    box->object.Reset();
  }
}

void Navigate(BrowserBox* box, const std::wstring& address) {
  if (!box->browser || address.empty()) return;
  BSTR url = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
  if (url == nullptr) return;
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  flags.lVal = 0;
  VARIANT none;
  VariantInit(&none);
  box->browser->Navigate(url, &flags, &none, &none, &none);
  SysFreeString(url);
}

LRESULT HandleBrowserBoxMessage(BrowserBox* box, HWND hwnd, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      CreateBrowser(hwnd, box);
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      if (create->lpszName != nullptr) Navigate(box, create->lpszName);
      return 0;
    }
    case WM_SIZE:
      if (box->browser) {
        box->browser->put_Width(LOWORD(lparam));
        box->browser->put_Height(HIWORD(lparam));
      }
      break;
    case WM_DESTROY:
      DestroyBrowser(box);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

WindowClass BrowserBoxWindowClass() {
  return {kBrowserBoxClass, StatefulWindowProc<BrowserBox, HandleBrowserBoxMessage>,
          reinterpret_cast<LPCWSTR>(IDC_ARROW), COLOR_WINDOW};
}

void SetBrowserAddress(HWND box, const Text& address) {
  const std::wstring wide = ToWide(address);
  SetWindowTextW(box, wide.c_str());
  if (BrowserBox* state = WindowState<BrowserBox>(box)) Navigate(state, wide);
}

bool BrowserBoxHasBrowser(HWND box) {
  const BrowserBox* state = WindowState<BrowserBox>(box);
  return state != nullptr && static_cast<bool>(state->browser);
}

}  // namespace lumivo
