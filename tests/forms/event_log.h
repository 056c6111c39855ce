#pragma once

#include <string>
#include <vector>

#include "forms/controls.h"

namespace orcev::test {

// Events rendered as one canonical line: "enter edt1 | exit edt1 | ...".
class TEventLog {
public:
    void Add(std::string e) { events_.push_back(std::move(e)); }
    std::string Take() {
        std::string out;
        for (const auto& e : events_) {
            if (!out.empty())
                out += " | ";
            out += e;
        }
        events_.clear();
        return out;
    }
    // Binds OnEnter and OnExit of `c` to lines "enter NAME" / "exit NAME".
    void Watch(TWinControl* c) {
        c->OnEnter = [this](TObject* s) { Add("enter " + static_cast<TComponent*>(s)->Name()); };
        c->OnExit = [this](TObject* s) { Add("exit " + static_cast<TComponent*>(s)->Name()); };
    }

private:
    std::vector<std::string> events_;
};

}  // namespace orcev::test
