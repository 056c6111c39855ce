#pragma once

#include <string>
#include <vector>

#include "forms/component.h"
#include "forms/types.h"

namespace orcev {

class TForm;
class TMainMenu;

// One entry of a menu. A caption of "-" makes a separator; "&" marks the
// access key ("Fi&ltrar": L). The shortcut is stored as a TShortCut
// (Ctrl+L = 16460). An item destroys the items under it.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool IsLine() const { return caption_ == "-"; }
    // The access-key letter in upper case (0 when there is none) and the
    // caption without its "&" marks ("&&" stands for one "&").
    char32_t AccessKey() const;
    std::string DisplayCaption() const;

    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }

    // Runs OnClick when the item is enabled.
    void Click();
    TNotifyEvent OnClick;

    TMenuItem* Parent() const { return parent_; }
    // The menu the item belongs to, following its parents; null when none.
    TMainMenu* Menu() const;
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    int IndexOf(const TMenuItem* item) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);

    // The enabled, visible item with that shortcut under this one (with
    // every item on the way enabled and visible), or null.
    TMenuItem* FindShortCut(TShortCut shortCut);

private:
    friend class TMainMenu;
    std::string caption_;
    std::string hint_;
    TShortCut shortCut_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    TMenuItem* parent_ = nullptr;
    TMainMenu* menu_ = nullptr;  // set on the root item only
    std::vector<TMenuItem*> items_;
};

// The menu bar of a form (TForm::SetMenu). Items() is the invisible root
// whose children are the bar's entries.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    TMenuItem* Items() const { return root_; }
    TForm* Form() const { return form_; }
    TMenuItem* FindShortCut(TShortCut shortCut) { return root_->FindShortCut(shortCut); }

private:
    friend class TForm;
    TMenuItem* root_;
    TForm* form_ = nullptr;
};

}  // namespace orcev
