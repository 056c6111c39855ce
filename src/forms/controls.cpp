#include "forms/controls.h"

#include <algorithm>

#include "forms/forms.h"

namespace orcev {

// ---- TControl -------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    BeginDestroy();
    // Takes the control out of its parent's lists, so the parent keeps no dangling pointer. The
    // Parent report at the end of SetParent is dropped, since destruction has begun.
    SetParent(nullptr);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    // A cycle would make the walks up parent_, as in ParentForm and EffectiveEnabled, run forever.
    // It is refused before anything is changed, so a throw leaves the control where it was.
    if (parent == this || (parent && dynamic_cast<TWinControl*>(this) &&
                           static_cast<TWinControl*>(this)->ContainsControl(parent))) {
        throw EInvalidOperation("Um controle não pode ser o seu próprio pai");
    }
    if (parent_) {
        // The form has to be told while parent_ is still set, because ParentForm finds it by
        // climbing that link.
        if (TForm* f = ParentForm()) {
            f->ControlRemoving(this);
        }
        TWinControl* old = parent_;
        old->RemoveControl(this);
        parent_ = nullptr;
        // The siblings take over the space an aligned control leaves; a parent being destroyed has
        // no use for a new layout.
        if (align_ != TAlign::alNone && !old->Destroying()) {
            old->AlignControls();
        }
    }
    if (parent) {
        parent->AddControl(this);
        // Set after AddControl, so a ChildAdded override still sees a null Parent() on the
        // control.
        parent_ = parent;
        if (align_ != TAlign::alNone) {
            parent_->AlignControls();
        }
    }
    NotifyChanged(TChange::Parent);
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_) {
        c = c->parent_;
    }
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    NotifyChanged(TChange::Bounds);
    // Only a new size alters the area the control's own children fill; a mere move leaves their
    // layout as it is, since their positions are relative to this control.
    if (resized) {
        if (auto* w = dynamic_cast<TWinControl*>(this)) {
            w->AlignControls();
        }
    }
    // An aligned control cannot keep bounds of its own choosing: the parent lays out again and may
    // override them. When the parent itself made this call during alignment, its aligning_ flag
    // stops the recursion.
    RequestAlign();
}

void TControl::RequestAlign() {
    if (parent_ && align_ != TAlign::alNone) {
        parent_->AlignControls();
    }
}

void TControl::SetAlign(TAlign align) {
    if (!SetProperty(align_, align, TChange::Style)) {
        return;
    }
    // Runs for alNone too, so that the siblings fill the space the control no longer claims.
    if (parent_) {
        parent_->AlignControls();
    }
}

void TControl::SetAnchors(TAnchors anchors) {
    SetProperty(anchors_, anchors, TChange::Style);
}

namespace {

// One axis of an anchored control: its start and length from those it had
// in a parent `before` long, in one `now` long.
void AnchorAxis(bool nearEdge, bool farEdge, int before, int now, int& start, int& length) {
    const int grown = now - before;
    if (nearEdge && farEdge) {
        length = std::max(0, length + grown);
    } else if (farEdge) {
        start += grown;
    } else if (!nearEdge && before > 0) {
        const int centre = start * 2 + length;  // twice the centre, kept exact
        start = static_cast<int>((static_cast<long long>(centre) * now / before - length) / 2);
    }
}

}  // namespace

void TControl::ParentResized(const TRect& before, const TRect& now) {
    if (align_ != TAlign::alNone || anchors_ == akDefault) {
        return;
    }
    const TRect bounds = BoundsRect();
    if (!hasAnchored_ || bounds.Left != anchored_.Left || bounds.Top != anchored_.Top ||
        bounds.Right != anchored_.Right || bounds.Bottom != anchored_.Bottom) {
        anchorBase_ = bounds;
        anchorParent_ = before;
    }
    int left = anchorBase_.Left, width = anchorBase_.Width();
    int top = anchorBase_.Top, height = anchorBase_.Height();
    AnchorAxis(anchors_ & akLeft, anchors_ & akRight, anchorParent_.Width(), now.Width(), left,
               width);
    AnchorAxis(anchors_ & akTop, anchors_ & akBottom, anchorParent_.Height(), now.Height(), top,
               height);
    anchored_ = {left, top, left + width, top + height};
    hasAnchored_ = true;
    SetBounds(left, top, width, height);
}

void TControl::SetVisible(bool visible) {
    if (!SetProperty(visible_, visible, TChange::Visible)) {
        return;
    }
    if (parent_ && align_ != TAlign::alNone) {
        parent_->AlignControls();
    }
}

bool TControl::Showing() const {
    // Climbs parent by parent; a control without a parent is not showing unless its class
    // overrides this.
    return visible_ && parent_ && parent_->Showing();
}

void TControl::SetEnabled(bool enabled) {
    SetProperty(enabled_, enabled, TChange::Enabled);
}

bool TControl::EffectiveEnabled() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->enabled_) {
            return false;
        }
    }
    return true;
}

void TControl::SetText(const std::string& text) {
    if (!SetProperty(text_, text, TChange::Text)) {
        return;
    }
    TextChanged();
}

void TControl::SetHint(const std::string& hint) {
    SetProperty(hint_, hint, TChange::Hint);
}

void TControl::SetShowHint(bool show) {
    SetProperty(showHint_, show, TChange::Hint);
}

void TControl::SetColor(TColor color) {
    SetProperty(color_, color, TChange::Color);
}

void TControl::SetFont(const TFont& font) {
    SetProperty(font_, font, TChange::Font);
}

void TControl::SetFontName(const std::string& name) {
    TFont f = font_;
    f.Name = name;
    // SetFont compares the whole font, so setting the name it already has reports nothing.
    SetFont(f);
}

void TControl::SetFontSize(int points) {
    TFont f = font_;
    f.Size = points;
    SetFont(f);
}

void TControl::SetFontBold(bool bold) {
    TFont f = font_;
    f.Bold = bold;
    SetFont(f);
}

void TControl::Click() {
    if (OnClick) {
        OnClick(this);
    }
}

void TControl::UserClick() {
    Click();
}

// ---- TWinControl ----------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    SetColor(clBtnFace);
}

TWinControl::~TWinControl() {
    BeginDestroy();
    while (!controls_.empty()) {
        // The child's destructor calls SetParent(nullptr), which removes it from controls_ and so
        // ends the loop. It also leaves its owner's list, so the owner does not delete it a second
        // time.
        delete controls_.back();
    }
}

bool TWinControl::ContainsControl(const TControl* c) const {
    for (; c; c = c->Parent()) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

void TWinControl::AddControl(TControl* c) {
    controls_.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        // A tab order set before the control had a parent applies now.
        size_t pos = tabList_.size();
        if (w->pendingTabOrder_ >= 0) {
            // Clamped to the list: an order of 5 in a parent with two windowed children gives
            // position 2, the end. The stored order is kept and applies again under a later
            // parent.
            pos = std::min(static_cast<size_t>(w->pendingTabOrder_), pos);
        }
        tabList_.insert(tabList_.begin() + static_cast<ptrdiff_t>(pos), w);
    }
    ChildAdded(c);
}

void TWinControl::RemoveControl(TControl* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    // Searched by pointer without a dynamic_cast: when the call comes from ~TControl, the object
    // no longer counts as a TWinControl and the cast would give null.
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), c), tabList_.end());
    ChildRemoved(c);
}

int TWinControl::TabOrder() const {
    if (!Parent()) {
        return -1;
    }
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    pendingTabOrder_ = order < 0 ? 0 : order;
    if (!Parent()) {
        return;
    }
    auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    // The limit is the size after the erase. In A, B, C, giving A order 2 leaves B, C and inserts
    // at 2, so the result is B, C, A; order 9 gives the same.
    size_t pos = order < 0 ? 0 : std::min(static_cast<size_t>(order), list.size());
    list.insert(list.begin() + static_cast<ptrdiff_t>(pos), this);
    NotifyChanged(TChange::TabOrder);
}

void TWinControl::SetTabStop(bool tabStop) {
    SetProperty(tabStop_, tabStop, TChange::TabOrder);
}

bool TWinControl::CanFocus() const {
    return AcceptsFocus() && Showing() && EffectiveEnabled() && ParentForm() != nullptr;
}

bool TWinControl::Focused() const {
    TForm* f = ParentForm();
    return f && f->ActiveControl() == this;
}

bool TWinControl::SetFocus() {
    TForm* f = ParentForm();
    if (!f) {
        throw EInvalidOperation("Não é possível dar o foco a " + Name() +
                                ": o controle não está em nenhum formulário");
    }
    return f->FocusControl(this);
}

TRect TWinControl::ClientRect() const {
    return {0, 0, Width(), Height()};
}

void TWinControl::AlignControls() {
    if (aligning_ || Destroying()) {
        return;
    }
    aligning_ = true;
    // Controls that follow the size itself (anchored ones, splitters that
    // keep a share) go first, from the size they were last aligned in.
    const TRect client = ClientRect();
    const TRect size{0, 0, client.Width(), client.Height()};
    if (hasAligned_ &&
        (size.Width() != alignedSize_.Width() || size.Height() != alignedSize_.Height())) {
        const std::vector<TControl*> children = controls_;
        for (TControl* c : children) {
            c->ParentResized(alignedSize_, size);
        }
    }
    alignedSize_ = size;
    hasAligned_ = true;
    TRect r = client;
    auto collect = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : controls_) {
            if (c->align_ == a && c->visible_) {
                list.push_back(c);
            }
        }
        auto key = [a](TControl* c) {
            switch (a) {
                case TAlign::alTop:
                    return c->top_;
                case TAlign::alBottom:
                    return -(c->top_ + c->height_);
                case TAlign::alLeft:
                    return c->left_;
                case TAlign::alRight:
                    return -(c->left_ + c->width_);
                default:
                    return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](TControl* x, TControl* y) { return key(x) < key(y); });
        return list;
    };
    for (TControl* c : collect(TAlign::alTop)) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
        r.Top += c->height_;
    }
    for (TControl* c : collect(TAlign::alBottom)) {
        c->SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
        r.Bottom -= c->height_;
    }
    for (TControl* c : collect(TAlign::alLeft)) {
        c->SetBounds(r.Left, r.Top, c->width_, std::max(0, r.Height()));
        r.Left += c->width_;
    }
    for (TControl* c : collect(TAlign::alRight)) {
        c->SetBounds(r.Right - c->width_, r.Top, c->width_, std::max(0, r.Height()));
        r.Right -= c->width_;
    }
    for (TControl* c : collect(TAlign::alClient)) {
        c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    }
    aligning_ = false;
}

void TWinControl::DoEnter() {
    if (OnEnter) {
        OnEnter(this);
    }
}

void TWinControl::DoExit() {
    if (OnExit) {
        OnExit(this);
    }
}

bool TWinControl::HandleKeyDown(uint16_t, TShiftState) {
    return false;
}

void TWinControl::HandleKeyPress(char32_t) {}

// Overwrites each control's own flag, so enabling again also enables a control that had been
// disabled individually before.
void SetChildrenEnabled(TWinControl* parent, bool enabled) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        c->SetEnabled(enabled);
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            SetChildrenEnabled(w, enabled);
        }
    }
}

}  // namespace orcev
