/*
 * Keeps the tree of owners and owned components and tells the UI driver what changes in it. The
 * constructor enters a component in its owner's list and the destructor takes it out, so the two
 * ends of the link stay in step. Reports go through NotifyChanged, which falls silent once
 * destruction has begun.
 */
#include "forms/component.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/uidriver.h"
#include "rtl/utf8.h"

namespace orcev {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) {
        owner_->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    BeginDestroy();
    // Destroying one component may destroy others it holds (a control's
    // children), which then leave this list on their own.
    while (!components_.empty()) {
        // The deleted component's own destructor calls RemoveComponent on this list, and that
        // shrinking is what ends the loop.
        delete components_.back();
    }
    if (owner_) {
        owner_->RemoveComponent(this);
    }
}

void TComponent::BeginDestroy() {
    if (destroying_) {
        return;
    }
    // Set before the report and tested above, so the driver hears Destroying once, however many
    // destructors in the chain call this.
    destroying_ = true;
    NotifyChanged(TChange::Destroying);
}

void TComponent::SetName(std::string name) {
    // A change of letter case alone, such as Edit1 to EDIT1, needs no search for duplicates.
    if (SameText(name, name_)) {
        name_ = std::move(name);
        return;
    }
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this) {
            throw EInvalidOperation("Já existe um componente chamado " + name);
        }
    }
    name_ = std::move(name);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* c : components_) {
        if (SameText(c->name_, name)) {
            return c;
        }
    }
    return nullptr;
}

void TComponent::NotifyChanged(TChange what) {
    if (destroying_ && what != TChange::Destroying) {
        return;
    }
    if (TUIDriver* d = Application->Driver()) {
        d->Changed(this, what);
    }
}

void TComponent::InsertComponent(TComponent* c) {
    components_.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) {
        components_.erase(it);
    }
    c->owner_ = nullptr;
}

}  // namespace orcev
