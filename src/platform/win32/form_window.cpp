/*
 * Builds one top-level form from a list of control specs and runs it. Clicks, edits and close
 * requests go to FormEvents, and any exception a handler throws is reported through UserInterface.
 * WindowProc finds the object through the window's user data, set during WM_NCCREATE, and passes
 * messages to HandleMessage. Controls are kept by id in controls_ and in creation order in order_,
 * which drives focus movement, and a page number hides controls that are off the current notebook
 * page. Label texts and progress positions are throttled through one timer, and a directory list
 * bound to a drive combo box lets the user pick a folder.
 */
#include "platform/win32/form_window.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "base/sjis.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/ui_font.h"
#include "platform/win32/win32_handles.h"
#include "platform/win32/win32_text.h"

namespace koru::platform::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"KoruForm";
// The id of the single timer that flushes throttled label texts and progress positions.
constexpr UINT_PTR kChangeTimer = 1;
// Also the period of that timer.
constexpr DWORD kLabelIntervalMs = 30;
// 5242880 is 5 × 1024 × 1024 characters, set as the rich edit's text limit.
constexpr int kRichEditLimit = 5242880;
// The row height answered to WM_MEASUREITEM.
constexpr int kDirectoryItemHeight = 16;
// Pixels of indent per folder level in the directory list.
constexpr int kDirectoryIndent = 10;
// A combo box is created with room for its drop-down list below the field.
constexpr int kDropDownHeight = 200;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// The rich edit lives in msftedit.dll, taken from the system folder only (the program
// runs elevated, often from a download folder). Loaded once for the process.
bool LoadRichEdit() {
  // The static loads the library at the first call and keeps it for the process; later calls
  // return the same answer.
  static UniqueModule module(
      ::LoadLibraryExW(L"msftedit.dll", /*file=*/nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  return static_cast<bool>(module);
}

// Registers once per process, so the window procedure of the first call is the one used.
void RegisterFormClass(WNDPROC window_proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_DBLCLKS;
  window_class.hInstance = Instance();
  window_class.lpszClassName = kFormClass;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one, passed as the brush, is the Win32 way to give a class a
  // system-colour background.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.hIcon = static_cast<HICON>(
      ::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(
      ::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  window_class.lpfnWndProc = window_proc;
  ::RegisterClassExW(&window_class);
  registered = true;
}

// SetClientSize uses the same styles, so the outer size is worked out the same way.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

}  // namespace

// Controls are created in layout order, which becomes both the tab order and the order
// FocusNextAfter walks.
FormWindow::FormWindow(FormEvents& events, UserInterface& ui, std::span<const ControlSpec> layout,
                       const FormOptions& options)
    : events_(events),
      ui_(ui),
      options_(options),
      throttle_([] { return static_cast<uint32_t>(::GetTickCount()); }, kLabelIntervalMs),
      font_(CreateUiFont()),
      black_brush_(::CreateSolidBrush(RGB(0, 0, 0))) {
  RegisterFormClass(&FormWindow::WindowProc);
  // AdjustWindowRectEx grows the client rectangle to the outer size for these styles, so the
  // client area is exactly client_width × client_height.
  RECT frame = {0, 0, options.client_width, options.client_height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  ::CreateWindowExW(kExStyle, kFormClass, Wide(options.caption).c_str(), kStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                    options.owner, /*menu=*/nullptr, Instance(), this);
  // hwnd_ is set by WindowProc during WM_NCCREATE, before CreateWindowExW returns; it stays null
  // when creation fails before that point.
  window_.reset(hwnd_);
  if (!window_) throw std::runtime_error("CreateWindowEx failed");
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const ControlSpec& spec : layout) CreateControl(spec);
}

// Clearing the user data first means any message arriving from here on finds no object in
// WindowProc and goes to DefWindowProc.
FormWindow::~FormWindow() {
  if (hwnd_ != nullptr) ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  window_.reset();
}

// Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer and go straight
// to DefWindowProc.
LRESULT CALLBACK FormWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  FormWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  // Nothing may be thrown through the system's frames: the last line of defence.
  try {
    return self->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& error) {
    self->ui_.ShowHandlerError(error.what());
  } catch (...) {
    self->ui_.ShowHandlerError("unexpected error");
  }
  return 0;
}

// Runs one event handler and reports any std::exception it throws; other exceptions pass on to the
// catch-all in WindowProc.
template <typename Handler>
void FormWindow::Guard(Handler handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ui_.ShowHandlerError(error.what());
  }
}

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The low word is the control id and the high word the notification code.
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_CLOSE:
      Guard([&] { events_.OnCloseBox(); });
      return 0;
    case WM_TIMER:
      // Only this form's own timer is handled here; any other falls through to DefWindowProc.
      if (wparam == kChangeTimer) {
        ShowPendingChanges();
        return 0;
      }
      break;
    case DM_GETDEFID:
      // Names the default push button when the dialog manager asks for it.
      if (default_id_ != 0) return MAKELRESULT(default_id_, DC_HASDEFID);
      break;
    case kWmFormKey:
      // Answers 1 when the form took Enter, and 0 when the focused control should keep it, as an
      // open drop-down does.
      if (wparam == VK_RETURN) return OnEnterKey() ? 1 : 0;
      return 0;
    case WM_NEXTDLGCTL: {
      // Multi-line edits pass Tab on with this message, which only dialogs answer by
      // themselves: without it Tab would stop in the licence text.
      const HWND next = LOWORD(lparam) != 0 ? reinterpret_cast<HWND>(wparam)
                                            : ::GetNextDlgTabItem(hwnd_, ::GetFocus(), wparam != 0);
      if (next != nullptr) ::SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        // The focus is remembered on deactivation so that reactivation brings it back rather than
        // starting over at the first control.
        last_focus_ = ::GetFocus();
      } else if (last_focus_ != nullptr && ::IsWindow(last_focus_)) {
        // A control disabled or hidden meanwhile (by a page the box led to) passes it on.
        Control* last = ControlOf(last_focus_);
        if (last != nullptr && !Reachable(*last)) {
          FocusNextAfter(*last);
        } else {
          ::SetFocus(last_focus_);
        }
        // Returning 0 stops DefWindowProc from putting the focus on the window itself.
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (!OnPaintBackground) break;
      // A themed control asks for what lies below its transparent parts with its own DC
      // (then WM_PRINTCLIENT, unless this answered); the window's own erase is left to
      // WM_PAINT, which covers everything.
      if (::WindowFromDC(reinterpret_cast<HDC>(wparam)) != hwnd_) {
        DrawBackground(reinterpret_cast<HDC>(wparam));
      }
      // 1 tells the system the background counts as erased.
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_PRINTCLIENT:
      // Themed buttons draw their parent below their transparent corners this way; left
      // to DefWindowProc the corners would stay unpainted over the picture.
      DrawBackground(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_CTLCOLORSTATIC:
      // Right labels are drawn white on black, with the form's own brush, which lives as long as
      // the form.
      for (auto& [id, control] : controls_) {
        if (control.window == reinterpret_cast<HWND>(lparam) &&
            control.spec.kind == ControlKind::kRightLabel) {
          const HDC dc = reinterpret_cast<HDC>(wparam);
          ::SetTextColor(dc, RGB(255, 255, 255));
          ::SetBkColor(dc, RGB(0, 0, 0));
          return reinterpret_cast<LRESULT>(black_brush_.get());
        }
      }
      break;
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      // The directory list is the only owner-drawn control, so one fixed height answers for it.
      item->itemHeight = kDirectoryItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM:
      return DrawDirectoryItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

void FormWindow::CreateControl(const ControlSpec& spec) {
  // BUTTON covers the four button kinds; every other kind sets its own class.
  const wchar_t* window_class = L"BUTTON";
  DWORD style = WS_CHILD;
  DWORD ex_style = 0;
  int height = spec.rect.height;
  switch (spec.kind) {
    case ControlKind::kButton:
      style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case ControlKind::kDefaultButton:
      style |= BS_DEFPUSHBUTTON | WS_TABSTOP;
      default_id_ = spec.id;
      break;
    case ControlKind::kCheckBox:
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case ControlKind::kRadioButton:
      style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
      break;
    case ControlKind::kLabel:
      window_class = L"STATIC";
      style |= SS_LEFTNOWORDWRAP;
      break;
    case ControlKind::kRightLabel:
      window_class = L"STATIC";
      style |= SS_RIGHT;
      break;
    case ControlKind::kWrapLabel:
      window_class = L"STATIC";
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case ControlKind::kEdit:
      window_class = L"EDIT";
      style |= ES_AUTOHSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kRichEdit:
      // Falls back to a plain EDIT class when msftedit.dll could not be loaded.
      window_class = LoadRichEdit() ? MSFTEDIT_CLASS : L"EDIT";
      style |= ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kDirectoryList:
      window_class = L"LISTBOX";
      style |= LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
               WS_VSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kDriveCombo:
      window_class = L"COMBOBOX";
      style |= CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
      // The combo window's height includes its drop-down list; SetBounds adds the same amount.
      height += kDropDownHeight;
      break;
    case ControlKind::kProgressBar:
      window_class = PROGRESS_CLASSW;
      break;
    case ControlKind::kSeparator:
      window_class = L"STATIC";
      style |= SS_ETCHEDHORZ;
      break;
  }
  // Every control but the second and later radio buttons of a run starts a group, so
  // arrow keys move between the radio buttons of one group only.
  const bool continues_radio_group =
      spec.kind == ControlKind::kRadioButton && !order_.empty() &&
      controls_.at(order_.back()).spec.kind == ControlKind::kRadioButton;
  // For three radio buttons in a row, only the first gets WS_GROUP; a check box after them starts
  // a new group.
  if (!continues_radio_group) style |= WS_GROUP;

  Control control;
  control.spec = spec;
  control.window = ::CreateWindowExW(ex_style, window_class, Wide(spec.text).c_str(), style,
                                     spec.rect.left, spec.rect.top, spec.rect.width, height, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)),
                                     Instance(), /*param=*/nullptr);
  ::SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // Plain-text mode and the larger limit are set right after creation, while the control is still
  // empty.
  if (spec.kind == ControlKind::kRichEdit) {
    ::SendMessageW(control.window, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    ::SendMessageW(control.window, EM_EXLIMITTEXT, 0, kRichEditLimit);
  }
  if (spec.kind == ControlKind::kDriveCombo) {
    // Binds to the most recently created directory list, so the list must come before the combo in
    // the layout; with none, bound_list stays 0 and the combo stands alone.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      if (controls_.at(*it).spec.kind == ControlKind::kDirectoryList) {
        control.bound_list = *it;
        break;
      }
    }
  }
  if (spec.kind == ControlKind::kDirectoryList) {
    control.chooser = std::make_unique<FolderChooser>(files_);
  }
  // The entry is stored first so that FillDriveCombo and UpdateVisibility work on the stored
  // control.
  auto [it, inserted] = controls_.emplace(spec.id, std::move(control));
  order_.push_back(spec.id);
  if (spec.kind == ControlKind::kDriveCombo) FillDriveCombo(it->second);
  UpdateVisibility(it->second);
}

void FormWindow::OnCommand(int id, int code) {
  // Esc arrives as IDCANCEL. It is handled before the control lookup and acts only as a click on
  // cancel_id, when that button is enabled and visible; otherwise it is dropped.
  if (id == IDCANCEL) {
    // Esc clicks the abort button, when it can be clicked.
    if (options_.cancel_id != 0 && Enabled(options_.cancel_id) &&
        ::IsWindowVisible(At(options_.cancel_id).window)) {
      Guard([&] { events_.OnClick(options_.cancel_id); });
    }
    return;
  }
  auto it = controls_.find(id);
  // updating_ is set by SetText, so notifications a control sends while its text is set in code,
  // such as EN_CHANGE, are not reported as user changes.
  if (it == controls_.end() || updating_) return;
  Control& control = it->second;
  switch (control.spec.kind) {
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      // Enter reaches a default button even when it is disabled or on a hidden page.
      if (code == BN_CLICKED && ::IsWindowEnabled(control.window) &&
          ::IsWindowVisible(control.window)) {
        Guard([&] { events_.OnClick(id); });
      }
      break;
    case ControlKind::kEdit:
      if (code == EN_CHANGE) Guard([&] { events_.OnChange(id); });
      break;
    case ControlKind::kDirectoryList:
      // A double click opens the folder under it.
      if (code == LBN_DBLCLK) OnDirectoryOpen(control);
      break;
    case ControlKind::kDriveCombo:
      if (code == CBN_SELCHANGE) OnDriveSelected(control);
      break;
    default:
      break;
  }
}

void FormWindow::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(hwnd_, &paint);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  if (OnPaintBackground) {
    // Drawn off screen first, so the gradient and the picture never flicker.
    const int width = client.right;
    const int height = client.bottom;
    UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    // At least 1×1, so a zero-sized client area still gets a valid bitmap.
    UniqueGdiObject bitmap(::CreateCompatibleBitmap(dc, std::max(width, 1), std::max(height, 1)));
    {
      // The inner block puts the DC's old bitmap back before either object is destroyed, because a
      // bitmap still selected into a DC cannot be deleted.
      ScopedSelect select(memory.get(), bitmap.get());
      DrawBackground(memory.get());
      ::BitBlt(dc, 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
    }
  } else {
    DrawBackground(dc);
  }
  ::EndPaint(hwnd_, &paint);
  // OnFirstPaint runs once, after the first frame has been put on screen.
  if (!first_paint_done_) {
    first_paint_done_ = true;
    if (OnFirstPaint) Guard([&] { OnFirstPaint(); });
  }
}

void FormWindow::DrawBackground(HDC dc) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // With no background painter, the client area is filled in the system button-face colour.
  if (OnPaintBackground) {
    Guard([&] { OnPaintBackground(dc, client.right, client.bottom); });
  } else {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  }
}

void FormWindow::CenterWindow() {
  RECT frame;
  ::GetWindowRect(hwnd_, &frame);
  RECT area;
  // Centres over the owner's window rectangle, or over the work area when there is no owner or its
  // rectangle cannot be read.
  if (options_.owner == nullptr || !::GetWindowRect(options_.owner, &area)) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  // For example, an owner spanning x 100 to 900 with a form 400 wide gives left = 100 + (800 −
  // 400) / 2 = 300.
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::Show() {
  CenterWindow();
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
  ::UpdateWindow(hwnd_);
  // Focus is placed only if nothing inside the form has it: the default button when it is enabled
  // and visible, otherwise the first tab stop.
  if (::GetFocus() == nullptr || !::IsChild(hwnd_, ::GetFocus())) {
    HWND first =
        default_id_ != 0 && Enabled(default_id_) && ::IsWindowVisible(At(default_id_).window)
            ? At(default_id_).window
            : ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (first != nullptr) ::SetFocus(first);
  }
}

int FormWindow::ShowModal() {
  HWND owner = options_.owner;
  // The owner takes no input while this form runs, as a dialog's owner does.
  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  Show();
  PushModalWindow(hwnd_);
  while (true) {
    // Checked before each message. A handler sets a nonzero modal result, OnCloseQuery may veto
    // the close, and the veto handler may clear the result, which is why it is tested again.
    if (events_.ModalResult() != 0) {
      bool close = false;
      Guard([&] { close = events_.OnCloseQuery(); });
      if (close && events_.ModalResult() != 0) break;
    }
    MSG message;
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT is posted again so that an enclosing message loop ends as well; -1, an error, just
      // ends this loop.
      if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    DispatchThreadMessage(message);
  }
  PopModalWindow(hwnd_);
  // The owner is enabled again before this window hides, so that it takes the activation.
  if (owner != nullptr) ::EnableWindow(owner, TRUE);
  ::ShowWindow(hwnd_, SW_HIDE);
  // Whatever result the handlers left, which is 0 when GetMessage ended the loop without one.
  return events_.ModalResult();
}

// An unknown id throws std::out_of_range, which Guard reports when the call comes from a handler.
FormWindow::Control& FormWindow::At(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::to_string(id));
  return it->second;
}

void FormWindow::UpdateVisibility(Control& control) {
  // A negative page means every page; the visible flag and the page must both allow the control.
  // SW_SHOWNA shows it without activating it.
  const bool shown = control.visible && (control.spec.page < 0 || control.spec.page == page_);
  ::ShowWindow(control.window, shown ? SW_SHOWNA : SW_HIDE);
}

void FormWindow::SetCaption(const std::string& caption) {
  ::SetWindowTextW(hwnd_, Wide(caption).c_str());
}

// Same styles as the constructor, so the client size comes out exact; the position is kept.
void FormWindow::SetClientSize(int width, int height) {
  RECT frame = {0, 0, width, height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetText(int id, const std::string& text) {
  Control& control = At(id);
  // updating_ brackets the change so OnCommand ignores the notifications it causes.
  updating_ = true;
  switch (control.spec.kind) {
    case ControlKind::kDirectoryList:
      // For a directory list the text is a folder: the chooser takes it and the list is refilled.
      control.chooser->SetFolder(text);
      FillDirectoryList(control);
      break;
    case ControlKind::kDriveCombo:
      if (!text.empty()) {
        // Only the first character, the drive letter, is used; the bound list changes drive only
        // when ChangeDrive succeeds.
        SelectDrive(control, text[0]);
        if (control.bound_list != 0) {
          Control& list = At(control.bound_list);
          if (list.chooser->ChangeDrive(text[0])) FillDirectoryList(list);
        }
      }
      break;
    case ControlKind::kLabel:
    case ControlKind::kRightLabel:
    case ControlKind::kWrapLabel:
      SetLabelText(control, text);
      break;
    default:
      ::SetWindowTextW(control.window, Wide(text).c_str());
      // Caret to the start and scroll to it, so the text is shown from the top.
      if (control.spec.kind == ControlKind::kRichEdit) {
        ::SendMessageW(control.window, EM_SETSEL, 0, 0);
        ::SendMessageW(control.window, EM_SCROLLCARET, 0, 0);
      }
      break;
  }
  updating_ = false;
}

void FormWindow::SetLabelText(Control& control, const std::string& text) {
  // A label that changed less than kLabelIntervalMs ago takes its new text with the
  // next timer tick: a long operation names each of thousands of entries, and every
  // change of a window's text is a round trip to the window system (under Wine, to its
  // server). The last text always arrives.
  if (!throttle_.Offer(control.spec.id)) {
    // Only the latest text waits; any earlier pending one is replaced.
    control.pending_text = text;
    control.has_pending_text = true;
    ArmChangeTimer();
    return;
  }
  // A direct write clears any pending text, so a later tick cannot put older text back.
  control.has_pending_text = false;
  ::SetWindowTextW(control.window, Wide(text).c_str());
}

void FormWindow::ArmChangeTimer() {
  // One timer serves every control; it is armed again only after it has fired.
  if (change_timer_armed_) return;
  ::SetTimer(hwnd_, kChangeTimer, throttle_.interval_ms(), /*function=*/nullptr);
  change_timer_armed_ = true;
}

void FormWindow::ShowPendingChanges() {
  ::KillTimer(hwnd_, kChangeTimer);
  change_timer_armed_ = false;
  for (const int id : throttle_.Tick()) {
    Control& control = At(id);
    // A pending position, 0 or more, is shown before any pending text.
    if (control.pending_position >= 0) ShowPosition(control, control.pending_position);
    if (!control.has_pending_text) continue;
    control.has_pending_text = false;
    ::SetWindowTextW(control.window, Wide(control.pending_text).c_str());
  }
}

std::string FormWindow::Text(int id) {
  Control& control = At(id);
  // Pending text is answered first, so a caller reads back what it set even before it appears on
  // screen.
  if (control.has_pending_text) return control.pending_text;
  switch (control.spec.kind) {
    case ControlKind::kDirectoryList:
      return control.chooser->folder();
    case ControlKind::kDriveCombo: {
      const LRESULT index = ::SendMessageW(control.window, CB_GETCURSEL, 0, 0);
      if (index == CB_ERR) return std::string();
      // The item data holds the upper-case drive letter that FillDriveCombo stored.
      return std::string(
          1, static_cast<char>(::SendMessageW(control.window, CB_GETITEMDATA, index, 0)));
    }
    default: {
      const int length = ::GetWindowTextLengthW(control.window);
      // One extra element for the NUL that GetWindowTextW writes; the string is then trimmed to
      // the count copied.
      std::wstring text(static_cast<size_t>(length) + 1, L'\0');
      const int copied = ::GetWindowTextW(control.window, text.data(), length + 1);
      text.resize(static_cast<size_t>(std::max(copied, 0)));
      return Narrow(text);
    }
  }
}

void FormWindow::SetBounds(int id, const ControlRect& rect) {
  Control& control = At(id);
  // The same drop-down height as in CreateControl is added, so the field keeps the height the rect
  // gives.
  const int extra = control.spec.kind == ControlKind::kDriveCombo ? kDropDownHeight : 0;
  ::MoveWindow(control.window, rect.left, rect.top, rect.width, rect.height + extra, TRUE);
}

ControlRect FormWindow::Bounds(int id) {
  RECT rect;
  ::GetWindowRect(At(id).window, &rect);
  ::MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
  // GetWindowRect answers in screen coordinates; both corners are mapped into the form's client
  // coordinates.
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void FormWindow::SetVisible(int id, bool visible) {
  Control& control = At(id);
  // Visibility is cleared before FocusNextAfter, so Reachable skips this control and the focus
  // moves on.
  if (!visible && ControlOf(::GetFocus()) == &control) {
    control.visible = false;
    FocusNextAfter(control);
  }
  control.visible = visible;
  UpdateVisibility(control);
}

bool FormWindow::Visible(int id) { return At(id).visible; }

void FormWindow::SetEnabled(int id, bool enabled) {
  Control& control = At(id);
  // Windows drops the focus of a control it disables: the keyboard would die until a click.
  if (!enabled && ControlOf(::GetFocus()) == &control) {
    ::EnableWindow(control.window, FALSE);
    // The control is disabled first, so Reachable rejects it while the focus is moved on.
    FocusNextAfter(control);
    return;
  }
  ::EnableWindow(control.window, enabled);
}

bool FormWindow::Enabled(int id) { return ::IsWindowEnabled(At(id).window) != FALSE; }

void FormWindow::SetChecked(int id, bool checked) {
  Control& control = At(id);
  ::SendMessageW(control.window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // Radio buttons of one page exclude each other.
  if (checked && control.spec.kind == ControlKind::kRadioButton) {
    // BM_SETCHECK does not uncheck the others as a click would. The loop unchecks every other
    // radio button with the same page number, which groups all the every-page (-1) buttons
    // together.
    for (auto& [other_id, other] : controls_) {
      if (other_id != id && other.spec.kind == ControlKind::kRadioButton &&
          other.spec.page == control.spec.page) {
        ::SendMessageW(other.window, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
}

bool FormWindow::Checked(int id) {
  return ::SendMessageW(At(id).window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void FormWindow::SetFocus(int id) { ::SetFocus(At(id).window); }

void FormWindow::SetProgress(int id, int position, int maximum) {
  // Long operations report progress thousands of times, and every position sent repaints
  // the bar at once (about a millisecond under Wine). So a position is sent only when it
  // moves the bar by a pixel, and no sooner than kLabelIntervalMs after the last one: a
  // newer position waits for the timer, and the last one always arrives.
  Control& control = At(id);
  // A negative maximum counts as 0, and the position is clamped into 0..maximum.
  maximum = std::max(maximum, 0);
  position = std::clamp(position, 0, maximum);
  // A new range resets shown_pixel so the next position is always sent, and the bar's width is
  // measured again.
  if (maximum != control.maximum) {
    ::SendMessageW(control.window, PBM_SETRANGE32, 0, maximum);
    control.maximum = maximum;
    control.shown_pixel = -1;
    RECT client{};
    ::GetClientRect(control.window, &client);
    control.bar_width = client.right - client.left;
  }
  // MulDiv rounds: with maximum 1000 on a 200-pixel bar, position 7 gives 1 pixel and 8 gives 2
  // (1.6 rounded).
  const int pixel = maximum == 0 ? 0 : ::MulDiv(position, control.bar_width, maximum);
  // A position that lands on the pixel already shown is skipped, unless it is the final one.
  if (pixel == control.shown_pixel && position != maximum) return;
  // The final position bypasses the throttle, so a finished bar is full at once.
  if (!throttle_.Offer(id) && position != maximum) {
    control.pending_position = position;
    ArmChangeTimer();
    return;
  }
  ShowPosition(control, position);
}

void FormWindow::ShowPosition(Control& control, int position) {
  ::SendMessageW(control.window, PBM_SETPOS, position, 0);
  // Uses the same formula as SetProgress; clearing the pending position keeps the timer from
  // sending it again.
  control.shown_pixel =
      control.maximum == 0 ? 0 : ::MulDiv(position, control.bar_width, control.maximum);
  control.pending_position = -1;
}

void FormWindow::ShowNotebookPage(int page) {
  // The focused control is found before the page changes, while its page still counts as current.
  Control* focused = ControlOf(::GetFocus());
  page_ = page;
  // The new page's controls first, so that the focus can move onto them before the old
  // page's go.
  for (const bool shown : {true, false}) {
    for (auto& [id, control] : controls_) {
      if (control.spec.page >= 0 && (control.spec.page == page_) == shown) {
        UpdateVisibility(control);
      }
    }
    // Runs after the new page's controls are shown and while the old page's are still visible, so
    // the focus can move straight onto the new page.
    if (shown && focused != nullptr && !Reachable(*focused)) FocusNextAfter(*focused);
  }
}

// IsChild also matches a control's own child windows, such as the edit field inside a combo box.
FormWindow::Control* FormWindow::ControlOf(HWND window) {
  if (window == nullptr) return nullptr;
  for (auto& [id, control] : controls_) {
    if (control.window == window || ::IsChild(control.window, window)) return &control;
  }
  return nullptr;
}

// Labels, separators and progress bars have no WS_TABSTOP, so they are never reachable.
bool FormWindow::Reachable(const Control& control) {
  return control.visible && (control.spec.page < 0 || control.spec.page == page_) &&
         (::GetWindowLongW(control.window, GWL_STYLE) & WS_TABSTOP) != 0 &&
         ::IsWindowEnabled(control.window);
}

// Walks order_ onward from the control and wraps around, skipping the control itself: with order
// {1, 2, 3} and control 3, it tries 1 and then 2.
void FormWindow::FocusNextAfter(const Control& control) {
  const auto at = std::find(order_.begin(), order_.end(), control.spec.id);
  if (at == order_.end()) return;
  const size_t start = static_cast<size_t>(at - order_.begin());
  for (size_t step = 1; step < order_.size(); ++step) {
    Control& next = At(order_[(start + step) % order_.size()]);
    if (Reachable(next)) {
      ::SetFocus(next.window);
      return;
    }
  }
  // Nothing left to take it: the window itself keeps the keyboard (Esc, access keys).
  ::SetFocus(hwnd_);
}

// Returns true when the form has taken Enter.
bool FormWindow::OnEnterKey() {
  Control* focused = ControlOf(::GetFocus());
  if (focused != nullptr) {
    switch (focused->spec.kind) {
      case ControlKind::kButton:
      case ControlKind::kDefaultButton:
        // As in every Windows dialog: the focused push button, not the default one.
        if (Reachable(*focused)) Guard([&] { events_.OnClick(focused->spec.id); });
        // A focused button that is not reachable swallows Enter without a click.
        return true;
      case ControlKind::kDirectoryList:
        OnDirectoryOpen(*focused);
        return true;
      case ControlKind::kDriveCombo:
        // An open drop-down takes Enter to close itself.
        if (::SendMessageW(focused->window, CB_GETDROPPEDSTATE, 0, 0)) return false;
        break;
      default:
        break;
    }
  }
  // The default button is clicked only when it is reachable.
  if (default_id_ != 0 && Reachable(At(default_id_))) {
    Guard([&] { events_.OnClick(default_id_); });
  }
  return true;
}

// TRUE erases the background as well.
void FormWindow::Repaint() { ::InvalidateRect(hwnd_, nullptr, TRUE); }

void FormWindow::BringToFront() { ::SetForegroundWindow(hwnd_); }

// --- The folder choice ----------------------------------------------------------------

void FormWindow::FillDirectoryList(Control& list) {
  // Like the classic directory list, the list makes its folder the process's current one:
  // a folder the user moved away from (the install folder during a removal) is then no
  // longer held in use and can be removed.
  const FolderChooser& chooser = *list.chooser;
  // The current directory changes only when the chooser has a folder.
  if (!chooser.folder().empty()) ::SetCurrentDirectoryW(Wide(chooser.folder()).c_str());
  ::SendMessageW(list.window, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list.window, LB_RESETCONTENT, 0, 0);
  for (const FolderChooser::Item& item : chooser.items()) {
    const LRESULT index = ::SendMessageW(list.window, LB_ADDSTRING, 0,
                                         reinterpret_cast<LPARAM>(Wide(item.label).c_str()));
    ::SendMessageW(list.window, LB_SETITEMDATA, index, item.level);
  }
  // -1 clears the selection when the list is empty; otherwise the chooser's current item is
  // selected.
  const WPARAM selected = chooser.items().empty() ? static_cast<WPARAM>(-1) : chooser.current();
  ::SendMessageW(list.window, LB_SETCURSEL, selected, 0);
  ::SendMessageW(list.window, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list.window, nullptr, TRUE);
}

void FormWindow::OnDirectoryOpen(Control& list) {
  const LRESULT index = ::SendMessageW(list.window, LB_GETCURSEL, 0, 0);
  // LB_ERR, a negative value, means nothing is selected.
  if (index < 0) return;
  // A folder removed meanwhile: the list is read again where it was.
  if (!list.chooser->Open(static_cast<size_t>(index)))
    list.chooser->SetFolder(list.chooser->folder());
  FillDirectoryList(list);
  // The change is reported after the list has been refilled.
  Guard([&] { events_.OnChange(list.spec.id); });
}

void FormWindow::FillDriveCombo(Control& combo) {
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i set means drive 'A' + i exists: bit 2 gives the label "c:" and the item data 'C'.
    if (!(drives & (1u << i))) continue;
    const wchar_t letter = static_cast<wchar_t>(L'a' + i);
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    std::wstring label = std::wstring(1, letter) + L":";
    // Only fixed drives are asked for their name: a removable one would spin up or ask
    // for a disc.
    const UINT type = ::GetDriveTypeW(root);
    // The buffer matches the MAX_PATH + 1 size passed to GetVolumeInformationW.
    wchar_t volume[MAX_PATH + 1] = {};
    if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
        ::GetVolumeInformationW(root, volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr,
                                0) &&
        volume[0] != L'\0') {
      label += L" [";
      label += volume;
      label += L"]";
    }
    const LRESULT index =
        ::SendMessageW(combo.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    ::SendMessageW(combo.window, CB_SETITEMDATA, index, 'A' + i);
  }
}

void FormWindow::SelectDrive(Control& combo, char letter) {
  // Lowercase letters are raised to upper case (32 is the ASCII case distance) to compare with the
  // item data; with no match the selection stays as it was.
  const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
  const LRESULT count = ::SendMessageW(combo.window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (::SendMessageW(combo.window, CB_GETITEMDATA, i, 0) == upper) {
      ::SendMessageW(combo.window, CB_SETCURSEL, i, 0);
      return;
    }
  }
}

void FormWindow::OnDriveSelected(Control& combo) {
  // Text reads the letter back from the item data, so it is upper case.
  const std::string letter = Text(combo.spec.id);
  if (letter.empty()) return;
  if (combo.bound_list != 0) {
    Control& list = At(combo.bound_list);
    if (!list.chooser->ChangeDrive(letter[0])) {
      // A drive without its disc: the list, the box and the labels stay where they were.
      if (list.chooser->drive() != 0) SelectDrive(combo, list.chooser->drive());
      ui_.ShowMessage(kWarningCaption, "ドライブ " + letter + ": の準備ができていません",
                      MessageIcon::kWarning, MessageButtons::kOk);
      return;
    }
    // The list is refilled and reported before the combo's own change event.
    FillDirectoryList(list);
    Guard([&] { events_.OnChange(list.spec.id); });
  }
  Guard([&] { events_.OnChange(combo.spec.id); });
}

LRESULT FormWindow::DrawDirectoryItem(const DRAWITEMSTRUCT& item) {
  // itemID is -1 when an empty list draws only its focus, and nothing is drawn then.
  if (item.CtlType != ODT_LISTBOX || item.itemID == static_cast<UINT>(-1)) return TRUE;
  const HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int level = static_cast<int>(item.itemData);
  RECT glyph = item.rcItem;
  // For level 2 the glyph starts 2 + 20 = 22 pixels into the row; it is 14 × 10 pixels, with a tab
  // 6 pixels wide sitting 1 pixel above it.
  glyph.left += 2 + level * kDirectoryIndent;
  glyph.top += 3;
  glyph.right = glyph.left + 14;
  glyph.bottom = glyph.top + 10;
  // A folder: a tab and a body, in the shell's folder yellow.
  UniqueGdiObject body(::CreateSolidBrush(RGB(0xF0, 0xC8, 0x50)));
  RECT tab = {glyph.left, glyph.top - 1, glyph.left + 6, glyph.top + 1};
  ::FillRect(dc, &tab, static_cast<HBRUSH>(body.get()));
  ::FillRect(dc, &glyph, static_cast<HBRUSH>(body.get()));
  ::FrameRect(dc, &glyph, ::GetSysColorBrush(COLOR_GRAYTEXT));

  // The text is read back from the list, which stores it because of LBS_HASSTRINGS.
  const int length = static_cast<int>(::SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0));
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  ::SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  RECT text_rect = item.rcItem;
  // The text starts 4 pixels to the right of the glyph.
  text_rect.left = glyph.right + 4;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // The form's font is selected for the text, and ScopedSelect puts the previous one back on
  // return.
  ScopedSelect select(dc, font_.get());
  ::DrawTextW(dc, text.c_str(), -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The focus rectangle covers the whole row.
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &item.rcItem);
  return TRUE;
}

}  // namespace koru::platform::win32
