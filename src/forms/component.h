#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/types.h"

namespace orcev {

// A named component in an owner tree. The owner destroys what it owns when it
// is destroyed, last created first; a component destroyed on its own leaves
// its owner's list. Form code creates its controls with `new T(this)` and
// keeps plain pointers to them: the form owns them.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }

    const std::string& Name() const { return name_; }
    // Names are unique among the components of one owner (letter case not
    // counted); a duplicate throws EInvalidOperation.
    void SetName(std::string name);

    // The owned component of that name (letter case not counted), or null.
    TComponent* FindComponent(std::string_view name) const;
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }

    // True from the start of the destructor on; events do not run then.
    bool Destroying() const { return destroying_; }

    // Free for whoever uses the component (the class library's Tag).
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t tag) { tag_ = tag; }

protected:
    // Reports a change to the UI driver, if there is one.
    void NotifyChanged(TChange what);
    // A property setter's common step: stores `value` in `field` and
    // reports `what` when they differ; answers whether it did, for setters
    // that do more on a change.
    template <class T, class V>
    bool SetProperty(T& field, V&& value, TChange what) {
        if (field == value)
            return false;
        field = std::forward<V>(value);
        NotifyChanged(what);
        return true;
    }
    // Marks the start of destruction; derived destructors call it first so
    // that nothing reacts while the parts go away.
    void BeginDestroy();

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
    intptr_t tag_ = 0;
    bool destroying_ = false;
};

}  // namespace orcev
