// A borrowed callable, for callbacks that are only used during the call that receives them.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kiv {

template <class Signature>
class function_ref;

template <class Result, class... Args>
class function_ref<Result(Args...)> {
public:
    function_ref() = default;
    function_ref(std::nullptr_t) {}

    // A plain function is held by value, so it may be stored.
    function_ref(Result (*function)(Args...))
    {
        if (!function)
            return;
        target_.function = function;
        call_ = [](target held, Args... args) -> Result { return held.function(std::forward<Args>(args)...); };
    }

    template <class Callable, class Plain = std::remove_cvref_t<Callable>>
    requires(std::is_class_v<Plain> && !std::is_same_v<Plain, function_ref> &&
             std::is_invocable_r_v<Result, Callable&, Args...>) function_ref(Callable&& callable)
    {
        target_.object = const_cast<Plain*>(&callable);
        call_ = [](target held, Args... args) -> Result {
            auto& object = *static_cast<std::remove_reference_t<Callable>*>(held.object);
            return static_cast<Result>(object(std::forward<Args>(args)...));
        };
    }

    explicit operator bool() const { return call_ != nullptr; }
    Result operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

private:
    union target {
        void* object;
        Result (*function)(Args...);
    };

    target target_{};
    Result (*call_)(target, Args...) = nullptr;
};

} // namespace kiv
