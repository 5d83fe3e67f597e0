// Runs a function when the scope ends, however it ends.
#pragma once

#include <utility>

namespace quillet {

template <class Fn>
class scope_guard {
public:
    explicit scope_guard(Fn fn) : fn_(std::move(fn)) {}
    ~scope_guard() { fn_(); }
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;

private:
    Fn fn_;
};

}  // namespace quillet
