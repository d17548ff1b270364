// Undoing at the end of a scope, however it is left.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace kiv {

// Runs an action unless released: `scope_exit undo([&] { ... });`. The action may fail. Its error is passed on, except
// while another exception is already on its way out: that one is what the user needs to hear of.
template <class Action>
class [[nodiscard]] scope_exit {
public:
    explicit scope_exit(Action action) : action_(std::move(action)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;

    ~scope_exit() noexcept(false)
    {
        if (!armed_)
            return;
        try {
            action_();
        } catch (...) {
            if (std::uncaught_exceptions() == exceptions_at_entry_)
                throw;
        }
    }

    void release() { armed_ = false; }

private:
    Action action_;
    int exceptions_at_entry_ = std::uncaught_exceptions();
    bool armed_ = true;
};

// Puts a variable's present value back: `scoped_restore keep(variable);` or `scoped_restore set(variable, meanwhile);`.
template <class T>
class [[nodiscard]] scoped_restore {
public:
    explicit scoped_restore(T& variable) : variable_(&variable), saved_(variable) {}
    scoped_restore(T& variable, std::type_identity_t<T> meanwhile)
        : variable_(&variable), saved_(std::exchange(variable, std::move(meanwhile)))
    {}
    scoped_restore(const scoped_restore&) = delete;
    scoped_restore& operator=(const scoped_restore&) = delete;

    ~scoped_restore()
    {
        if (variable_)
            *variable_ = std::move(saved_);
    }

    void release() { variable_ = nullptr; }

private:
    T* variable_;
    T saved_;
};

} // namespace kiv
