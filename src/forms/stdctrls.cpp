/*
 * Gives the standard controls their behaviour: default sizes, client areas, and what text, checks,
 * pages and sizes do under keys, clicks and calls from code. Setters go through SetProperty, whose
 * answer tells whether more work is due, such as realigning children or running Click. Typed text
 * flows from HandleKeyPress or DeleteChar into SetTextAndCaret, which sets caret and text together
 * and ends in TextChanged, where OnChange runs. Checks and pages settle their own state before the
 * click or OnChange handlers run, so that a handler sees the finished change. Splitters find the
 * control they resize by its position beside them.
 */
#include "forms/stdctrls.h"

#include <algorithm>

#include "forms/forms.h"
#include "rtl/utf8.h"

namespace orcev {

// ---- TLabel -----------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 65, 13);
}

void TLabel::SetFocusControl(TWinControl* control) {
    SetProperty(focusControl_, control, TChange::Style);
}

void TLabel::SetAlignment(TAlignment a) {
    SetProperty(alignment_, a, TChange::Style);
}

// Stores the flag and reports a style change; no size is worked out here.
void TLabel::SetAutoSize(bool autoSize) {
    SetProperty(autoSize_, autoSize, TChange::Style);
}

void TLabel::SetTransparent(bool t) {
    SetProperty(transparent_, t, TChange::Style);
}

// ---- TPanel, TGroupBox --------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 185, 41);
}

// The area left for child controls, inside the border and the bevels in use. With a border of 3
// and one bevel of width 1 on a 185 by 41 panel, the inset is 4 and the result is {4, 4, 181, 37}.
// The std::max calls keep right and bottom from falling before left and top when the panel is
// smaller than its frame.
TRect TPanel::ClientRect() const {
    int inset = borderWidth_;
    if (bevelOuter_ != TBevelCut::bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != TBevelCut::bvNone)
        inset += bevelWidth_;
    return {inset, inset, std::max(inset, Width() - inset), std::max(inset, Height() - inset)};
}

void TPanel::SetBevelOuter(TBevelCut b) {
    if (SetProperty(bevelOuter_, b, TChange::Style)) {
        // The bevel is part of the inset in ClientRect, so aligned children have to be laid out
        // again. The other setters that feed the inset do the same.
        AlignControls();
    }
}

void TPanel::SetBevelInner(TBevelCut b) {
    if (SetProperty(bevelInner_, b, TChange::Style)) {
        AlignControls();
    }
}

void TPanel::SetBevelWidth(int w) {
    if (SetProperty(bevelWidth_, w, TChange::Style)) {
        AlignControls();
    }
}

void TPanel::SetBorderWidth(int w) {
    if (SetProperty(borderWidth_, w, TChange::Style)) {
        AlignControls();
    }
}

void TPanel::SetAlignment(TAlignment a) {
    SetProperty(alignment_, a, TChange::Style);
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 185, 105);
}

// Leaves 15 at the top for the caption and 2 on the other sides: a box of 185 by 105 gives {2, 15,
// 183, 103}.
TRect TGroupBox::ClientRect() const {
    return {2, 15, std::max(2, Width() - 2), std::max(15, Height() - 2)};
}

// ---- TCustomEdit --------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
}

// Choosing upper or lower case also converts the text already there; going to another setting
// leaves that text as it is, since the former case is not kept.
void TCustomEdit::SetCharCase(TEditCharCase c) {
    if (!SetProperty(charCase_, c, TChange::Style)) {
        return;
    }
    if (c == TEditCharCase::ecUpperCase) {
        SetText(UpperCase(text_));
    } else if (c == TEditCharCase::ecLowerCase) {
        SetText(LowerCase(text_));
    }
}

void TCustomEdit::SetReadOnly(bool r) {
    SetProperty(readOnly_, r, TChange::ReadOnly);
}

// Start and length count characters, not bytes, and are cut to the text: in a text of 5, SetSel(3,
// 10) selects 2 characters from position 3. The start is clamped first because the longest
// possible length depends on it. An unchanged selection sends no notification.
void TCustomEdit::SetSel(int start, int length) {
    int len = static_cast<int>(Utf8Length(text_));
    start = std::clamp(start, 0, len);
    length = std::clamp(length, 0, len - start);
    if (start == selStart_ && length == selLength_) {
        return;
    }
    selStart_ = start;
    selLength_ = length;
    NotifyChanged(TChange::Selection);
}

void TCustomEdit::SelectAll() {
    SetSel(0, static_cast<int>(Utf8Length(text_)));
}

std::string TCustomEdit::SelText() const {
    // Utf8Copy counts from 1 while selStart_ counts from 0, hence the + 1.
    return Utf8Copy(text_, selStart_ + 1, selLength_);
}

void TCustomEdit::TextChanged() {
    // Text set by code: the caret goes to the end. Typing has put it where
    // the typing goes on.
    int len = static_cast<int>(Utf8Length(text_));
    if (!typing_ && (selStart_ != len || selLength_ != 0)) {
        selStart_ = len;
        selLength_ = 0;
        NotifyChanged(TChange::Selection);
    }
    if (OnChange) {
        OnChange(this);
    }
}

// The path for edits made by the user. An unchanged text just moves the caret, without OnChange.
// Otherwise the caret is stored as given, without clamping, so the caller must pass a position
// that lies inside the new text.
void TCustomEdit::SetTextAndCaret(const std::string& text, int caret) {
    if (text == text_) {
        SetSel(caret, 0);
        return;
    }
    // The caret first, so that OnChange sees where typing goes on.
    selStart_ = caret;
    selLength_ = 0;
    text_ = text;
    NotifyChanged(TChange::Text);
    NotifyChanged(TChange::Selection);
    // Marks the change as typing while TextChanged runs, which keeps it from sending the caret to
    // the end. The destructor clears the flag even when OnChange throws; left set, it would stop
    // later texts set by code from moving the caret.
    struct Typing {
        bool& t;
        explicit Typing(bool& flag) : t(flag) { t = true; }
        ~Typing() { t = false; }
    } typing(typing_);
    TextChanged();
}

// Selects the text before the base runs its part, so whatever the base calls on entering finds the
// selection in place and can still change it.
void TCustomEdit::DoEnter() {
    if (autoSelect_) {
        SelectAll();
    }
    TWinControl::DoEnter();
}

// Turns a typed character into the one to insert, following the case setting. HandleKeyPress drops
// the character when the answer is 0.
char32_t TCustomEdit::AcceptChar(char32_t key) {
    switch (charCase_) {
        case TEditCharCase::ecUpperCase:
            return UpperChar(key);
        case TEditCharCase::ecLowerCase:
            return LowerChar(key);
        default:
            return key;
    }
}

// Puts the text in place of the selection, or at the caret when nothing is selected. The work is
// done in UTF-32 so that the selection's character positions index the string directly.
void TCustomEdit::ReplaceSelection(const std::string& text) {
    std::u32string s = Utf8ToUtf32(text_);
    std::u32string ins = Utf8ToUtf32(text);
    size_t start = std::min<size_t>(selStart_, s.size());
    size_t len = std::min<size_t>(selLength_, s.size() - start);
    // A maximum of 0 means no limit. What does not fit is cut from the inserted text, not from the
    // text around it: with "abcde", one character selected and a maximum of 6, four characters
    // stay, so "xyz" goes in as "xy". When there is no room, the method returns before the
    // selection is touched.
    if (maxLength_ > 0 && s.size() - len + ins.size() > static_cast<size_t>(maxLength_)) {
        size_t room = maxLength_ > static_cast<int>(s.size() - len)
                          ? static_cast<size_t>(maxLength_) - (s.size() - len)
                          : 0;
        ins.resize(room);
        if (ins.empty()) {
            return;
        }
    }
    s.replace(start, len, ins);
    SetTextAndCaret(Utf32ToUtf8(s), static_cast<int>(start + ins.size()));
}

// Deletes the selection or the character beside the caret, before it when back is true. The work
// is done on a copy, and when the helper answers false nothing is set and OnChange does not run.
// The std::max calls keep a negative position from turning into a huge size_t.
void TCustomEdit::DeleteChar(bool back) {
    std::string text = text_;
    size_t caret = static_cast<size_t>(std::max(selStart_, 0));
    if (Utf8DeleteAtCaret(text, caret, static_cast<size_t>(std::max(selLength_, 0)), back)) {
        SetTextAndCaret(std::move(text), static_cast<int>(caret));
    }
}

// Answers true when the key has been used up here. Backspace and Delete count as used in a
// read-only edit too, although they change nothing.
bool TCustomEdit::HandleKeyDown(uint16_t key, TShiftState shift) {
    if (key == 'A' && shift == ssCtrl) {
        SelectAll();  // what is typed next replaces the whole text
        return true;
    }
    int len = static_cast<int>(Utf8Length(text_));
    // The moving end is taken to be the end of the selection.
    int caret = selStart_ + selLength_;
    switch (key) {
        case VK_BACK:
        case VK_DELETE:
            if (!readOnly_) {
                DeleteChar(key == VK_BACK);
            }
            return true;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END: {
            // Without Shift, Left and Right first collapse a selection to its near end: with 3
            // characters selected from position 2, Left goes to 2 and Right to 5. With nothing
            // selected they move by one, staying within 0 and the text's length.
            int to = key == VK_HOME  ? 0
                     : key == VK_END ? len
                     : key == VK_LEFT
                         ? std::max(0, (selLength_ ? selStart_ : caret - 1))
                         : std::min(len, (selLength_ && !(shift & ssShift)) ? caret : caret + 1);
            if (shift & ssShift) {
                // With the caret at 3 and nothing selected, Shift+Right selects one character from
                // 3, and Shift+Home selects the three before it.
                int anchor = selStart_;
                SetSel(std::min(anchor, to), std::abs(to - anchor));
            } else {
                SetSel(to, 0);
            }
            return true;
        }
        default:
            return false;
    }
}

void TCustomEdit::HandleKeyPress(char32_t key) {
    // Codes below 32 are control characters, such as those of Enter and Backspace, and are not
    // text.
    if (key < 32 || readOnly_) {
        return;
    }
    char32_t c = AcceptChar(key);
    if (c == 0) {
        return;
    }
    ReplaceSelection(Utf8Encode(c));
}

// ---- TMaskEdit ------------------------------------------------------------------

void TMaskEdit::SetEditMask(const std::string& mask) {
    if (mask == mask_.EditMask()) {
        return;
    }
    // Under a mask, text_ holds the shown form, so the stored value must be read with the old mask
    // before mask_ is replaced. It is then shown again through the new one.
    std::string stored = Text();
    mask_ = TEditMask(mask);
    NotifyChanged(TChange::Style);
    std::string shown = mask_.IsMasked() ? mask_.ShownText(stored) : stored;
    if (shown != text_) {
        SetTextAndCaret(shown, 0);
    }
}

// The value without the mask's display form. Code that needs what is on screen uses text_ instead.
std::string TMaskEdit::Text() const {
    return mask_.IsMasked() ? mask_.StoredText(text_) : text_;
}

// Takes a stored value and keeps its shown form. Two values that look the same under the mask
// count as no change, so OnChange does not run.
void TMaskEdit::SetText(const std::string& text) {
    if (!mask_.IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    std::string shown = mask_.ShownText(text);
    if (!SetProperty(text_, shown, TChange::Text)) {
        return;
    }
    TextChanged();
}

void TMaskEdit::HandleKeyPress(char32_t key) {
    if (!mask_.IsMasked()) {
        TCustomEdit::HandleKeyPress(key);
        return;
    }
    if (key < 32 || ReadOnly()) {
        return;
    }
    std::string shown = text_;
    size_t caret = static_cast<size_t>(SelStart());
    // The mask alone decides here, on copies of the text and caret: AcceptChar and the length
    // limit are not consulted. A refused character leaves the edit as it was.
    if (!mask_.TypeChar(shown, caret, static_cast<size_t>(SelLength()), key)) {
        return;
    }
    SetTextAndCaret(shown, static_cast<int>(caret));
}

void TMaskEdit::DeleteChar(bool back) {
    if (!mask_.IsMasked()) {
        TCustomEdit::DeleteChar(back);
        return;
    }
    std::string shown = text_;
    size_t caret = static_cast<size_t>(SelStart());
    if (back) {
        mask_.Backspace(shown, caret, static_cast<size_t>(SelLength()));
    } else {
        mask_.Delete(shown, caret, static_cast<size_t>(SelLength()));
    }
    // When the mask moves the caret but leaves the text alone, this sets the caret and OnChange
    // does not run.
    SetTextAndCaret(shown, static_cast<int>(caret));
}

// ---- Buttons --------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // The result is set before the base click, so a handler run by that click finds it already on
    // the form and can replace it.
    if (modalResult_ != mrNone) {
        if (TForm* f = ParentForm()) {
            f->SetModalResult(modalResult_);
        }
    }
    TControl::Click();
}

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetFlat(bool flat) {
    SetProperty(flat_, flat, TChange::Style);
}

void TSpeedButton::SetGlyph(const std::string& glyph) {
    SetProperty(glyph_, glyph, TChange::Style);
}

void TSpeedButton::SetNumGlyphs(int n) {
    SetProperty(numGlyphs_, n, TChange::Style);
}

// ---- TRadioButton, TCheckBox ----------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 113, 17);
}

// A change in either direction is reported, but Click runs just for the button that becomes
// checked. The recursive calls with false return before the loop, so they cannot start another
// round.
void TRadioButton::SetChecked(bool checked) {
    if (!SetProperty(checked_, checked, TChange::Checked)) {
        return;
    }
    if (!checked) {
        return;
    }
    if (TWinControl* p = Parent()) {
        for (int i = 0; i < p->ControlCount(); ++i) {
            auto* r = dynamic_cast<TRadioButton*>(p->Controls(i));
            if (r && r != this) {
                r->SetChecked(false);
            }
        }
    }
    // Comes after the siblings are cleared, so that a click handler finds one button checked in
    // the group. Checking from code runs it as well.
    Click();
}

void TRadioButton::UserClick() {
    // SetChecked runs Click itself; a click on a button already checked therefore does nothing.
    SetChecked(true);
}

bool TRadioButton::HandleKeyDown(uint16_t key, TShiftState) {
    if (key == VK_SPACE) {
        SetChecked(true);
        return true;
    }
    if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT) {
        return false;
    }
    // Arrows move among the radio buttons of the same parent, checking the
    // one they reach.
    TWinControl* p = Parent();
    // Arrow keys count as handled even when there is nowhere to go.
    if (!p) {
        return true;
    }
    std::vector<TRadioButton*> group;
    for (TWinControl* w : p->TabList()) {
        if (auto* r = dynamic_cast<TRadioButton*>(w); r && r->CanFocus()) {
            group.push_back(r);
        }
    }
    auto it = std::find(group.begin(), group.end(), this);
    if (group.size() < 2 || it == group.end()) {
        return true;
    }
    size_t i = static_cast<size_t>(it - group.begin());
    bool forward = key == VK_DOWN || key == VK_RIGHT;
    // Adding size - 1 steps back without taking an unsigned index below zero: in a group of 3,
    // going back from 0 gives (0 + 2) % 3 = 2, the last button.
    TRadioButton* next = group[(i + (forward ? 1 : group.size() - 1)) % group.size()];
    // Focus moves first. If the move is refused, for instance by an exit handler, the check stays
    // on the present button.
    if (next->SetFocus()) {
        next->SetChecked(true);
    }
    return true;
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool checked) {
    if (!SetProperty(checked_, checked, TChange::Checked)) {
        return;
    }
    // Runs on a change made by code too, so a click handler that sets Checked to a new value runs
    // again from inside itself.
    Click();
}

void TCheckBox::UserClick() {
    SetChecked(!checked_);
}

// Space is taken as a typed character, after OnKeyPress, so a handler there can swallow it before
// the box toggles.
void TCheckBox::HandleKeyPress(char32_t key) {
    if (key == U' ') {
        SetChecked(!checked_);
    }
}

// ---- Pages ----------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    // Makes the page fill the client area of its page control.
    SetAlign(TAlign::alClient);
}

// The owner of the page is read from the parent, with no pointer of its own to keep in step; null
// when the parent is not a page control.
TPageControl* TTabSheet::PageControl() const {
    return dynamic_cast<TPageControl*>(Parent());
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    SetParent(pc);
}

// Being visible is not enough: the page must also be the active one, in a page control that is
// itself showing.
bool TTabSheet::Showing() const {
    TPageControl* pc = PageControl();
    return Visible() && pc && pc->ActivePage() == this && pc->Showing();
}

void TTabSheet::SetTabVisible(bool v) {
    if (!SetProperty(tabVisible_, v, TChange::Style)) {
        return;
    }
    if (TPageControl* pc = PageControl()) {
        // Hiding the last visible tab, or showing the first, moves the top of the client area, so
        // the pages are laid out again.
        pc->AlignControls();
    }
}

// The position among the pages, counting those whose tabs are hidden; -1 outside a page control.
int TTabSheet::PageIndex() const {
    TPageControl* pc = PageControl();
    if (!pc) {
        return -1;
    }
    for (int i = 0; i < pc->PageCount(); ++i) {
        if (pc->Pages(i) == this) {
            return i;
        }
    }
    return -1;
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

// The tab strip takes 24 at the top while at least one tab is visible, otherwise 6. At 289 by 193
// with tabs the result is {4, 24, 285, 189}.
TRect TPageControl::ClientRect() const {
    bool tabs =
        std::any_of(pages_.begin(), pages_.end(), [](TTabSheet* p) { return p->TabVisible(); });
    int top = tabs ? 24 : 6;
    return {4, top, std::max(4, Width() - 4), std::max(top, Height() - 4)};
}

void TPageControl::ChildAdded(TControl* c) {
    if (auto* page = dynamic_cast<TTabSheet*>(c)) {
        pages_.push_back(page);
        // The first page becomes active by itself, without OnChanging or OnChange.
        if (!active_) {
            active_ = page;
        }
        NotifyChanged(TChange::Items);
    }
}

void TPageControl::ChildRemoved(TControl* c) {
    // `c` may be half destroyed already: compare addresses only.
    auto it = std::find_if(pages_.begin(), pages_.end(),
                           [c](TTabSheet* p) { return static_cast<TControl*>(p) == c; });
    if (it == pages_.end()) {
        return;
    }
    bool wasActive = *it == active_;
    pages_.erase(it);
    if (wasActive) {
        // When the active page goes, the first one left takes its place. No handler is asked,
        // since the old page cannot stay.
        active_ = pages_.empty() ? nullptr : pages_.front();
    }
    NotifyChanged(TChange::Items);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page of another page control is ignored, while null is accepted and leaves no page active.
    if (page == active_ || (page && page->PageControl() != this)) {
        return;
    }
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, allow);
    }
    if (!allow) {
        return;
    }
    // Set before the notification and OnChange, so both find the new page in place.
    active_ = page;
    NotifyChanged(TChange::ActivePage);
    if (OnChange) {
        OnChange(this);
    }
}

int TPageControl::ActivePageIndex() const {
    return active_ ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range asks for no active page; OnChanging can still refuse that.
    SetActivePage(index >= 0 && index < PageCount() ? pages_[index] : nullptr);
}

// ---- TScrollBox, TSplitter, TImage ------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 185, 41);
}

TRect TScrollBox::ClientRect() const {
    int b = borderStyle_ == TBorderStyle::bsSingle ? 2 : 0;
    return {b, b, std::max(b, Width() - b), std::max(b, Height() - b)};
}

void TScrollBox::SetBorderStyle(TBorderStyle b) {
    // The border takes 2 from each side of the client area, so a change of style needs a new
    // layout.
    if (SetProperty(borderStyle_, b, TChange::Style)) {
        AlignControls();
    }
}

TSplitter::TSplitter(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetCursor(TCursor::crHSplit);
}

// Finds the first visible sibling with the same alignment whose edge touches the splitter. For an
// alLeft splitter at Left 150, that is a control with Left + Width = 150. Null when none touches
// or the splitter has another alignment.
TControl* TSplitter::ResizedControl() const {
    TWinControl* p = Parent();
    if (!p) {
        return nullptr;
    }
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) {
            continue;
        }
        switch (Align()) {
            case TAlign::alTop:
                if (c->Top() + c->Height() == Top())
                    return c;
                break;
            case TAlign::alBottom:
                if (c->Top() == Top() + Height())
                    return c;
                break;
            case TAlign::alLeft:
                if (c->Left() + c->Width() == Left())
                    return c;
                break;
            case TAlign::alRight:
                if (c->Left() == Left() + Width())
                    return c;
                break;
            default:
                break;
        }
    }
    return nullptr;
}

// A positive delta means right or down. That enlarges a control aligned left or top and shrinks
// one aligned right or bottom: from 150, a delta of 20 gives 170 or 130.
void TSplitter::MoveBy(int delta) {
    TControl* c = ResizedControl();
    TWinControl* p = Parent();
    if (!c || !p || delta == 0) {
        return;
    }
    bool vertical = Align() == TAlign::alTop || Align() == TAlign::alBottom;
    bool grows = Align() == TAlign::alTop || Align() == TAlign::alLeft;
    int size = vertical ? c->Height() : c->Width();
    int wanted = size + (grows ? delta : -delta);
    // What the client-aligned control beside it can give up.
    int room = 0;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* other = p->Controls(i);
        if (other->Visible() && other->Align() == TAlign::alClient) {
            room = std::max(room, (vertical ? other->Height() : other->Width()) - minSize_);
        }
    }
    // With a size of 150, a minimum of 30 and a client control of 300, the room is 270 and the
    // limit 420. With no client control the room is 0 and the control cannot grow. The inner
    // std::max keeps the upper bound from falling below the lower, which std::clamp requires.
    wanted = std::clamp(wanted, minSize_, std::max(minSize_, size + room));
    if (wanted == size) {
        return;
    }
    if (vertical) {
        c->SetHeight(wanted);
    } else {
        c->SetWidth(wanted);
    }
    if (OnMoved) {
        OnMoved(this);
    }
}

// With proportional_ on, keeps the resized control's share of the parent as the parent changes
// size.
void TSplitter::ParentResized(const TRect& before, const TRect& now) {
    TControl::ParentResized(before, now);
    TControl* c = proportional_ && Visible() ? ResizedControl() : nullptr;
    TWinControl* p = Parent();
    if (!c || !p) {
        return;
    }
    const bool vertical = Align() == TAlign::alTop || Align() == TAlign::alBottom;
    const int size = vertical ? c->Height() : c->Width();
    const int was = vertical ? before.Height() : before.Width();
    const int extent = vertical ? now.Height() : now.Width();
    // A size other than the one given here last time means something else set it, such as a drag,
    // and its share of the old extent becomes the new base. Otherwise the old base stays, so
    // rounding does not add up over many small resizes.
    if (size != givenSize_ || baseExtent_ <= 0) {
        baseSize_ = size;
        baseExtent_ = was;
    }
    // Without a positive extent there is no share to keep, and the division below would fail.
    if (baseExtent_ <= 0) {
        return;
    }
    // Rounds to the nearest whole size: a base of 100 in 400 at an extent of 403 is 100.75, and
    // 81000 / 800 gives 101. The product is formed in long long so that it does not overflow an
    // int.
    int wanted = static_cast<int>((static_cast<long long>(baseSize_) * extent * 2 + baseExtent_) /
                                  (2 * baseExtent_));
    // The client-aligned control beside it keeps at least the minimum.
    int room = 0;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* other = p->Controls(i);
        if (other->Visible() && other->Align() == TAlign::alClient) {
            // The client control is counted at its size under the old extent, so the parent's
            // change is added: 300 wide, a parent going from 600 to 500 and a minimum of 30 leave
            // a room of 170.
            room = std::max(
                room, (vertical ? other->Height() : other->Width()) + extent - was - minSize_);
        }
    }
    wanted = std::clamp(wanted, minSize_, std::max(minSize_, size + room));
    givenSize_ = wanted;
    if (vertical) {
        c->SetHeight(wanted);
    } else {
        c->SetWidth(wanted);
    }
}

TImage::TImage(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 105, 105);
}

// Keeps the picture as the string given. Nothing is loaded or checked here, so an unusable value
// raises no error at this point.
void TImage::SetPicture(const std::string& p) {
    SetProperty(picture_, p, TChange::Style);
}

void TImage::SetStretch(bool s) {
    SetProperty(stretch_, s, TChange::Style);
}

void TImage::SetCenter(bool c) {
    SetProperty(center_, c, TChange::Style);
}

}  // namespace orcev
