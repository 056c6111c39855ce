#pragma once

// Small value types shared by every part of the forms runtime: the root
// object, events, key codes and shift states, colours, cursors, modal
// results and the kinds of change the model reports to the UI driver.

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/exceptions.h"

namespace orcev {

// Root of everything that can be the sender of an event.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Misuse of a component or control: a duplicate name, focusing a control
// that cannot take the focus, a visible form made modal.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// ---- Keys -----------------------------------------------------------------
// Key codes are the class library's virtual-key numbers; letters and digits
// are their upper-case ASCII codes ('A' = 65, '0' = 48).
constexpr uint16_t VK_BACK = 8;
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_MENU = 18;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_PRIOR = 33;
constexpr uint16_t VK_NEXT = 34;
constexpr uint16_t VK_END = 35;
constexpr uint16_t VK_HOME = 36;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
constexpr uint16_t VK_INSERT = 45;
constexpr uint16_t VK_DELETE = 46;
constexpr uint16_t VK_F1 = 112;
constexpr uint16_t VK_F2 = 113;
constexpr uint16_t VK_F9 = 120;
constexpr uint16_t VK_F12 = 123;

// Shift state of a key or click, as a set of flags.
using TShiftState = uint8_t;
constexpr TShiftState ssNone = 0;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
// The character typed, by reference: a handler that sets it to 0 swallows it.
using TKeyPressEvent = std::function<void(TObject* sender, char32_t& key)>;

// A menu shortcut: the key code plus 0x2000 for Shift, 0x4000 for Ctrl and
// 0x8000 for Alt. Ctrl+L is 16460.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(uint16_t key, TShiftState shift);
// "Ctrl+L", "Shift+F9", "Ins"; "" for 0.
std::string ShortCutToText(TShortCut shortCut);
// The reverse of ShortCutToText; 0 for a text it does not know.
TShortCut TextToShortCut(const std::string& text);

// ---- Colours and cursors --------------------------------------------------
// 0x00BBGGRR for a plain colour; system colours have the top bit set and
// their index in the low byte, and the driver maps them onto its palette.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clScrollBar = 0x80000000;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnText = 0x80000012;
constexpr TColor clInfoBk = 0x80000018;
constexpr TColor clInfoText = 0x80000017;
constexpr TColor clDefault = 0x20000000;
inline bool IsSystemColor(TColor c) {
    return (c & 0x80000000u) != 0;
}

enum class TCursor { crDefault, crHourGlass, crArrow, crHSplit, crVSplit, crHandPoint };

// The busy animation's kinds: the turning ring alone, or with a text under
// it. The values are the kinds' numbers in the framework's calls.
enum class TBusyKind { bkPlain = 1, bkCaptioned = 6 };

// ---- Results of modal forms and message boxes ------------------------------
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
const char* MsgDlgTypeName(TMsgDlgType type);  // "warning", "error", ...

// Buttons of a message box, as a set.
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons mbYes = 1;
constexpr TMsgDlgButtons mbNo = 2;
constexpr TMsgDlgButtons mbOK = 4;
constexpr TMsgDlgButtons mbCancel = 8;
constexpr TMsgDlgButtons mbAbort = 16;
constexpr TMsgDlgButtons mbRetry = 32;
constexpr TMsgDlgButtons mbIgnore = 64;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// ---- Change notifications -------------------------------------------------
// What changed in a component; the model reports every change to the UI
// driver (TUIDriver::Changed) so that its widgets follow without polling.
enum class TChange {
    Parent,  // the control got a parent (a new control) or moved to another
    Bounds,  // position or size (also after alignment)
    Text,    // caption or text
    Visible,
    Enabled,  // the control's own flag; children follow their parents
    Color,
    Font,
    Hint,  // hint or show-hint
    TabOrder,
    ReadOnly,
    Selection,  // caret position and selected length of an edit
    Checked,    // radio button, check box, menu item
    Style,      // any other look: bevels, align, flat, glyph, edit mask, char case
    Items,      // menu items added or removed, pages of a page control
    ActivePage,
    Focus,        // on a form: its focused control changed
    WindowState,  // on a form: normal, minimised, maximised
    ModalResult,  // on a form: a modal form's loop may end
    GridData,     // a grid's rows changed: loaded, edited, appended, deleted
    GridCurrent,  // a grid's current cell changed, or the rows it shows
    GridEditor,   // a grid's in-place editor opened, closed or changed its text
    GridColumns,  // a grid's columns, their widths, titles, button styles
    GridOptions,  // a grid's options
    Destroying,   // the component is being destroyed; forget every reference to it
};
const char* ChangeName(TChange change);

}  // namespace orcev
