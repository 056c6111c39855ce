#pragma once

#include <string>
#include <vector>

#include "forms/component.h"
#include "forms/types.h"

namespace orcev {

class TWinControl;
class TForm;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of its parent a control that is not aligned keeps its distance
// to when the parent's size changes, as a set of flags. Left and right
// both: it stretches with the parent's width; neither: its centre keeps its
// share of the width (and so for top and bottom).
using TAnchors = uint8_t;
constexpr TAnchors akLeft = 1;
constexpr TAnchors akTop = 2;
constexpr TAnchors akRight = 4;
constexpr TAnchors akBottom = 8;
constexpr TAnchors akDefault = akLeft | akTop;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8;  // points
    bool Bold = false;
    bool Italic = false;
    TColor Color = clWindowText;
    bool operator==(const TFont&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Anything that sits on a form: a position and size in its parent's client
// area (pixels at 96 per inch), alignment, visibility, enabled state, text,
// colour, font and hint. A control is destroyed by its owner; a parent
// destroys the controls it holds when it goes.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control into `parent`'s children (at the end of its tab
    // order when it is a windowed control); null takes it out.
    void SetParent(TWinControl* parent);
    // The form the control sits on, following its parents; null when none.
    TForm* ParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // Followed while the control is not aligned; akLeft and akTop (the
    // default) keep it where it is.
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to a visible form.
    virtual bool Showing() const;

    // The control's own flag.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled itself and every parent: what the user can reach.
    bool EffectiveEnabled() const;

    // Caption and Text are one value: labels and buttons call it the
    // caption, edits the text. A masked edit's Text is its stored value
    // (TMaskEdit::EditText is what it shows).
    const std::string& Caption() const { return text_; }
    void SetCaption(const std::string& text) { SetText(text); }
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& text);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    void SetFontName(const std::string& name);
    void SetFontSize(int points);
    void SetFontBold(bool bold);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }

    // Runs OnClick. A programmatic click runs it whatever the enabled state;
    // the user's clicks come through TForm::ClickControl, which checks it.
    virtual void Click();
    TNotifyEvent OnClick;

    // What a mouse click on the control does once the form has let it
    // through (enabled and showing): Click() for most controls.
    virtual void UserClick();
    // A double click, after the click it ends (TForm::DblClickControl).
    TNotifyEvent OnDblClick;

protected:
    // Text changed through SetText; edits run their change event here.
    virtual void TextChanged() {}
    // Reports a change of size to the parent's alignment.
    void RequestAlign();
    // The parent's client area went from `before` to `now` (widths and
    // heights in Right and Bottom of rects at 0, 0); runs before the parent aligns its
    // controls again. The control follows its anchors.
    virtual void ParentResized(const TRect& before, const TRect& now);

    std::string text_;

private:
    friend class TWinControl;

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_ = akDefault;
    // What the anchors work from: the bounds the control had and its
    // parent's size then; taken again whenever the bounds are no longer
    // those the anchors gave it last (the layout or the user moved it).
    TRect anchorBase_, anchorParent_, anchored_;
    bool hasAnchored_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    std::string hint_;
    bool showHint_ = false;
    TColor color_ = clBtnFace;
    TFont font_;
    TCursor cursor_ = TCursor::crDefault;
};

// A control that holds others and can take the focus: children, tab order,
// enter and exit events, key events.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }
    // True when c is this control or sits inside it, at any depth.
    bool ContainsControl(const TControl* c) const;

    // Position in the parent's tab order, from 0. Setting it moves the
    // control there and shifts the others; a value past the end puts it last.
    // Set before the control has a parent, it applies when it gets one.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabList() const { return tabList_; }

    // Showing, enabled through its parents, on a form, and of a kind that
    // takes the focus at all (containers such as panels pass it on, and
    // answer false).
    virtual bool CanFocus() const;
    // Whether controls of this kind ever take the focus themselves.
    virtual bool AcceptsFocus() const { return true; }
    // This is its form's focused control.
    bool Focused() const;
    // A focus request on this control's form (TForm::FocusControl); false
    // when a handler kept the focus elsewhere. Throws EInvalidOperation when
    // the control cannot take the focus.
    bool SetFocus();

    // The client area, in the control's own coordinates, after borders and
    // bevels; aligned children fill it.
    virtual TRect ClientRect() const;
    void AlignControls();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

    // Focus events, run by the form as the focus moves: the handlers and
    // whatever the control does of its own. A throw from DoExit keeps the
    // focus where it was.
    virtual void DoEnter();
    virtual void DoExit();

    // A key going down while the control has the focus, after OnKeyDown has
    // let it through; true when the control used it (an edit's Backspace, a
    // grid's arrows). Keys it leaves go on to the form (Tab).
    virtual bool HandleKeyDown(uint16_t key, TShiftState shift);
    // A character typed, after OnKeyPress has let it through.
    virtual void HandleKeyPress(char32_t key);

protected:
    virtual void ChildAdded(TControl*) {}
    virtual void ChildRemoved(TControl*) {}

private:
    friend class TControl;
    void AddControl(TControl* c);
    void RemoveControl(TControl* c);

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    bool aligning_ = false;
    TRect alignedSize_;  // the client size the controls were last aligned in
    bool hasAligned_ = false;
    int pendingTabOrder_ = -1;  // the last tab order set, for a parent to come
};

// Sets the enabled flag of every control inside `parent` at any depth (not
// of `parent` itself).
void SetChildrenEnabled(TWinControl* parent, bool enabled);

// Layout code's way to add a control: created owned by `owner` (which
// destroys it), named, and placed in `parent` when one is given.
template <class T>
T* NewControl(TComponent* owner, TWinControl* parent, std::string name) {
    T* c = new T(owner);
    c->SetName(std::move(name));
    if (parent)
        c->SetParent(parent);
    return c;
}

}  // namespace orcev
