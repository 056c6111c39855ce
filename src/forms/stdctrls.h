#pragma once

// The standard controls: labels, panels, group boxes, edits, masked edits,
// buttons, radio buttons, check boxes, page controls, scroll boxes,
// splitters and images.

#include <string>
#include <vector>

#include "data/field.h"  // TAlignment
#include "forms/controls.h"
#include "rtl/editmask.h"

namespace orcev {

class TForm;

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TBorderStyle { bsNone, bsSingle };

// A text on a form; it takes no focus. FocusControl is the control the
// label names (its caption is that control's name for a screen reader);
// the form clears it when that control leaves the form.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool t);

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSize_ = true;
    bool transparent_ = false;
    TWinControl* focusControl_ = nullptr;
};

// A container with an outer and an inner bevel and an optional caption.
// It passes the focus on to its controls and takes none itself.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    bool AcceptsFocus() const override { return false; }
    TRect ClientRect() const override;

    TBevelCut BevelOuter() const { return bevelOuter_; }
    TBevelCut BevelInner() const { return bevelInner_; }
    int BevelWidth() const { return bevelWidth_; }
    int BorderWidth() const { return borderWidth_; }
    void SetBevelOuter(TBevelCut b);
    void SetBevelInner(TBevelCut b);
    void SetBevelWidth(int w);
    void SetBorderWidth(int w);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

private:
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
    TBevelCut bevelInner_ = TBevelCut::bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TAlignment alignment_ = TAlignment::taCenter;
};

// A framed group of controls with a caption; takes no focus itself.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);
    bool AcceptsFocus() const override { return false; }
    TRect ClientRect() const override;
};

// A one-line text entry. Typed characters go through OnKeyPress, then the
// character case, the read-only flag and the maximum length (characters);
// every change of the text, typed or set by code, runs OnChange. The caret
// and the selection are counted in characters.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);

    int MaxLength() const { return maxLength_; }  // 0: no limit
    void SetMaxLength(int n) { maxLength_ = n; }
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase c);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool r);
    // Entering the control selects all of its text (as Tab does).
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool a) { autoSelect_ = a; }

    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    void SetSel(int start, int length);
    void SelectAll();
    std::string SelText() const;

    TNotifyEvent OnChange;

    void DoEnter() override;
    bool HandleKeyDown(uint16_t key, TShiftState shift) override;
    void HandleKeyPress(char32_t key) override;

protected:
    // Runs for every change of the text, typed or set by code: the change
    // event. Derived edits may extend it (and call it).
    void TextChanged() override;
    // Whether a typed character may go in at the caret, and in which form
    // (a masked edit checks it against its mask). 0 refuses it.
    virtual char32_t AcceptChar(char32_t key);
    // Replaces the selection with `text` as typing does.
    virtual void ReplaceSelection(const std::string& text);
    // Deletes for Backspace (back) or Delete.
    virtual void DeleteChar(bool back);
    void SetTextAndCaret(const std::string& text, int caret);

private:
    int maxLength_ = 0;
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
    bool readOnly_ = false;
    bool autoSelect_ = true;
    int selStart_ = 0;
    int selLength_ = 0;
    bool typing_ = false;  // TextChanged runs for typed text, not text set by code
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// An edit with an edit mask of the class library's form "mask;save;blank"
// (">aaaa;0; "). Typing works over the shown text in overwrite mode; the
// mask refuses what does not fit its slot and applies its case. Text is the
// stored value (without literals when the mask says so), EditText what is
// shown; setting Text lays the value into the mask. An empty mask makes it
// a plain edit.
class TMaskEdit : public TCustomEdit {
public:
    explicit TMaskEdit(TComponent* owner) : TCustomEdit(owner) {}
    const std::string& EditMask() const { return mask_.EditMask(); }
    void SetEditMask(const std::string& mask);
    bool IsMasked() const { return mask_.IsMasked(); }

    std::string Text() const override;
    void SetText(const std::string& text) override;
    std::string EditText() const { return text_; }

    void HandleKeyPress(char32_t key) override;

protected:
    void DeleteChar(bool back) override;

private:
    TEditMask mask_;
};

// A push button. It takes no focus; a click sets the form's modal result
// (when it has one) and runs OnClick.
class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r) { modalResult_ = r; }
    bool Default() const { return default_; }
    void SetDefault(bool d) { default_ = d; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool c) { cancel_ = c; }
    void Click() override;

private:
    TModalResult modalResult_ = mrNone;
    bool default_ = false;
    bool cancel_ = false;
};

// A tool button with a glyph; no focus.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* owner);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    // The glyph: a resource name or file path the driver can load, and the
    // number of images side by side in it (normal, disabled, ...).
    const std::string& Glyph() const { return glyph_; }
    void SetGlyph(const std::string& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);

private:
    bool flat_ = false;
    std::string glyph_;
    int numGlyphs_ = 1;
};

// A radio button; checking one unchecks the other radio buttons of the same
// parent. Becoming checked, by the user or by code, runs OnClick.
class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* owner);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void UserClick() override;
    bool HandleKeyDown(uint16_t key, TShiftState shift) override;

private:
    bool checked_ = false;
};

// A check box; every change of Checked runs OnClick.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void UserClick() override;
    void HandleKeyPress(char32_t key) override;

private:
    bool checked_ = false;
};

class TPageControl;

// One page of a page control; only the active page is showing.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    bool AcceptsFocus() const override { return false; }
    bool Showing() const override;
    TPageControl* PageControl() const;
    void SetPageControl(TPageControl* pc);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int PageIndex() const;

private:
    bool tabVisible_ = true;
};

// Pages with tabs; its tab sheets are its children.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    bool AcceptsFocus() const override { return false; }
    TRect ClientRect() const override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(index); }
    TTabSheet* ActivePage() const { return active_; }
    // Runs OnChanging (which may refuse) and OnChange when the page changes.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);

    TNotifyEvent OnChange;
    std::function<void(TObject* sender, bool& allowChange)> OnChanging;

protected:
    void ChildAdded(TControl* c) override;
    void ChildRemoved(TControl* c) override;

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

// A container that scrolls its controls; takes no focus itself.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* owner);
    bool AcceptsFocus() const override { return false; }
    TRect ClientRect() const override;
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);

private:
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
};

// A bar between two aligned controls; dragging it (MoveBy) resizes the
// control before it in its alignment, never below MinSize. Give it the
// alignment of the control it resizes (alTop below a top band).
class TSplitter : public TControl {
public:
    explicit TSplitter(TComponent* owner);
    int MinSize() const { return minSize_; }
    void SetMinSize(int m) { minSize_ = m; }
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool b) { beveled_ = b; }
    // The control this splitter resizes, or null.
    TControl* ResizedControl() const;
    // A drag by `delta` pixels (down or right positive).
    void MoveBy(int delta);
    TNotifyEvent OnMoved;

    // Proportional: when the parent grows or shrinks, the control this
    // splitter resizes keeps its share of the parent's height (or width),
    // as far as the client-aligned control beside it keeps its minimum;
    // otherwise (the default) it keeps its size and the client-aligned
    // control takes the change.
    bool Proportional() const { return proportional_; }
    void SetProportional(bool p) { proportional_ = p; }

protected:
    void ParentResized(const TRect& before, const TRect& now) override;

private:
    int minSize_ = 30;
    bool beveled_ = false;
    bool proportional_ = false;
    // The share kept: the resized control's size over the parent's then,
    // taken again when its size is no longer the one given it last.
    int baseSize_ = 0, baseExtent_ = 0, givenSize_ = -1;
};

// A picture holder: a resource name or file path the driver can load.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    const std::string& Picture() const { return picture_; }
    void SetPicture(const std::string& p);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool s);
    bool Center() const { return center_; }
    void SetCenter(bool c);

private:
    std::string picture_;
    bool stretch_ = false;
    bool center_ = false;
};

}  // namespace orcev
