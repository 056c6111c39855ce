/*
 * Keeps a menu as a tree of items and answers lookups on it. Each parent lists its children in
 * items_ and each child points back through parent_; Insert and Remove change both sides together.
 * A main menu holds a hidden root item, and only that root knows its menu, so Menu climbs to the
 * top to find it. Destruction runs down the same tree.
 */
#include "forms/menus.h"

#include <algorithm>

#include "forms/forms.h"
#include "rtl/utf8.h"

namespace orcev {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    BeginDestroy();
    // Ends because each child's destructor calls Remove on this item, which takes it out of
    // items_.
    while (!items_.empty()) {
        delete items_.back();
    }
    if (parent_) {
        parent_->Remove(this);
    }
}

void TMenuItem::SetCaption(const std::string& caption) {
    SetProperty(caption_, caption, TChange::Text);
}

char32_t TMenuItem::AccessKey() const {
    // Stops one short of the end, so a trailing "&" names no key. "A&&B&c" skips the pair and
    // gives C.
    for (size_t i = 0; i + 1 < caption_.size(); ++i) {
        if (caption_[i] == '&') {
            if (caption_[i + 1] == '&') {
                ++i;
                continue;
            }
            size_t pos = i + 1;
            return UpperChar(Utf8Decode(caption_, pos));
        }
    }
    return 0;
}

std::string TMenuItem::DisplayCaption() const {
    std::string out;
    for (size_t i = 0; i < caption_.size(); ++i) {
        if (caption_[i] == '&') {
            if (i + 1 < caption_.size() && caption_[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption_[i];
    }
    return out;
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    SetProperty(shortCut_, shortCut, TChange::Style);
}

void TMenuItem::SetEnabled(bool enabled) {
    SetProperty(enabled_, enabled, TChange::Enabled);
}

void TMenuItem::SetVisible(bool visible) {
    SetProperty(visible_, visible, TChange::Visible);
}

void TMenuItem::SetChecked(bool checked) {
    SetProperty(checked_, checked, TChange::Checked);
}

void TMenuItem::Click() {
    if (enabled_ && OnClick) {
        OnClick(this);
    }
}

TMainMenu* TMenuItem::Menu() const {
    const TMenuItem* i = this;
    while (i->parent_) {
        i = i->parent_;
    }
    return i->menu_;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // Detach before clamping: re-adding an item to its own parent of 3 passes index 3, but only 2
    // remain, so it goes in at 2.
    if (item->parent_) {
        item->parent_->Remove(item);
    }
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    NotifyChanged(TChange::Items);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) {
        return;
    }
    // The item is only detached, not deleted; from here on this parent no longer destroys it.
    items_.erase(it);
    item->parent_ = nullptr;
    NotifyChanged(TChange::Items);
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
    for (TMenuItem* i : items_) {
        // Skipping here also leaves out the whole submenu below.
        if (!i->visible_ || !i->enabled_) {
            continue;
        }
        if (i->shortCut_ == shortCut && !i->IsLine()) {
            return i;
        }
        if (TMenuItem* found = i->FindShortCut(shortCut)) {
            return found;
        }
    }
    return nullptr;
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(nullptr)) {
    root_->menu_ = this;
}

TMainMenu::~TMainMenu() {
    BeginDestroy();
    // The form lets go of the menu while root_ still exists.
    if (form_ && !form_->Destroying()) {
        form_->SetMenu(nullptr);
    }
    delete root_;
}

}  // namespace orcev
