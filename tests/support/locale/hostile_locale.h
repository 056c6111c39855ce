#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace orcev::test {

// Sets the process's locale to `name` for a test's while, as the desktop's
// own would be (pt_BR's decimal comma, tr_TR's dotless i), and puts the one
// before back. Ok() is false when the system has no such locale; the test
// skips then:
//     HostileLocale locale("pt_BR.UTF-8");
//     if (!locale.Ok()) GTEST_SKIP() << locale.Missing();
class HostileLocale {
public:
    explicit HostileLocale(const char* name) : name_(name) {
        const char* was = std::setlocale(LC_ALL, nullptr);
        was_ = was ? was : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~HostileLocale() { std::setlocale(LC_ALL, was_.c_str()); }
    HostileLocale(const HostileLocale&) = delete;
    HostileLocale& operator=(const HostileLocale&) = delete;

    bool Ok() const { return ok_; }
    std::string Missing() const {
        return "the locale " + name_ +
               " is not installed (./orcev test compiles it into build/locales; "
               "run with LOCPATH=build/locales)";
    }

private:
    std::string name_;
    std::string was_;
    bool ok_ = false;
};

}  // namespace orcev::test
