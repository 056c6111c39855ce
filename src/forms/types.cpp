/*
 * Converts keys and shift states to menu shortcuts, shortcuts to text and back, and two
 * enumerations to fixed names. A shortcut packs the key code into its low byte and the modifiers
 * into its top three bits. ShortCutToText relies on KeyText for the key part, and TextToShortCut
 * has no parser of its own: it searches for the value whose text matches, so both directions
 * follow one set of spellings. Nothing here keeps state between calls.
 */
#include "forms/types.h"

#include "rtl/utf8.h"

namespace orcev {

namespace {

struct KeyName {
    uint16_t key;
    const char* name;
};

// Names as the class library writes them in shortcut texts.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// An empty result marks a key without a name, and ShortCutToText depends on that. Function keys
// are numbered from VK_F1, so 120 gives 120 - 112 + 1, "F9".
std::string KeyText(uint16_t key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        return std::string(1, static_cast<char>(key));
    }
    if (key >= VK_F1 && key <= VK_F12) {
        return "F" + std::to_string(key - VK_F1 + 1);
    }
    for (const KeyName& k : kKeyNames) {
        if (k.key == key) {
            return k.name;
        }
    }
    return "";
}

}  // namespace

// The flags are translated one by one because the two sets use different bits: ssCtrl is 4 but
// scCtrl is 0x4000. L (76) with ssCtrl gives 76 + 16384 = 16460.
TShortCut ShortCut(uint16_t key, TShiftState shift) {
    // A code above 255 would run into the modifier bits, so it yields no shortcut.
    if (key & 0xFF00) {
        return 0;
    }
    TShortCut sc = key;
    if (shift & ssShift)
        sc |= scShift;
    if (shift & ssCtrl)
        sc |= scCtrl;
    if (shift & ssAlt)
        sc |= scAlt;
    return sc;
}

std::string ShortCutToText(TShortCut shortCut) {
    std::string key = KeyText(shortCut & 0xFF);
    if (key.empty()) {
        return "";
    }
    // The modifier order is fixed as Shift, Ctrl, Alt; TextToShortCut finds only texts written in
    // that order.
    std::string out;
    if (shortCut & scShift)
        out += "Shift+";
    if (shortCut & scCtrl)
        out += "Ctrl+";
    if (shortCut & scAlt)
        out += "Alt+";
    return out + key;
}

TShortCut TextToShortCut(const std::string& text) {
    for (int key = 1; key < 256; ++key) {
        // The three bits of mods run through the eight modifier combinations; 3, for example,
        // stands for Shift+Ctrl.
        for (int mods = 0; mods < 8; ++mods) {
            TShortCut sc =
                static_cast<TShortCut>(key | ((mods & 1) ? scShift : 0) |
                                       ((mods & 2) ? scCtrl : 0) | ((mods & 4) ? scAlt : 0));
            if (SameText(ShortCutToText(sc), text)) {
                return sc;
            }
        }
    }
    return 0;
}

const char* MsgDlgTypeName(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return "warning";
        case TMsgDlgType::mtError:
            return "error";
        case TMsgDlgType::mtInformation:
            return "information";
        case TMsgDlgType::mtConfirmation:
            return "confirmation";
        case TMsgDlgType::mtCustom:
            return "custom";
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // about an unhandled enumerator.
    return "?";
}

const char* ChangeName(TChange change) {
    switch (change) {
        case TChange::Parent:
            return "Parent";
        case TChange::Bounds:
            return "Bounds";
        case TChange::Text:
            return "Text";
        case TChange::Visible:
            return "Visible";
        case TChange::Enabled:
            return "Enabled";
        case TChange::Color:
            return "Color";
        case TChange::Font:
            return "Font";
        case TChange::Hint:
            return "Hint";
        case TChange::TabOrder:
            return "TabOrder";
        case TChange::ReadOnly:
            return "ReadOnly";
        case TChange::Selection:
            return "Selection";
        case TChange::Checked:
            return "Checked";
        case TChange::Style:
            return "Style";
        case TChange::Items:
            return "Items";
        case TChange::ActivePage:
            return "ActivePage";
        case TChange::Focus:
            return "Focus";
        case TChange::WindowState:
            return "WindowState";
        case TChange::ModalResult:
            return "ModalResult";
        case TChange::GridData:
            return "GridData";
        case TChange::GridCurrent:
            return "GridCurrent";
        case TChange::GridEditor:
            return "GridEditor";
        case TChange::GridColumns:
            return "GridColumns";
        case TChange::GridOptions:
            return "GridOptions";
        case TChange::Destroying:
            return "Destroying";
    }
    return "?";
}

}  // namespace orcev
