#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace zarnavo::platform::sdl {

template <class Signature>
class FunctionRef;

// A callable passed down a call without a copy or an allocation: it refers to the caller's callable,
// which must outlive the call it is passed to (a lambda written at the call site does).
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
public:
    template <class Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
             std::is_invocable_r_v<Result, Callable&, Args...>)
        // Not explicit: a lambda is passed where a FunctionRef is taken.
        FunctionRef(Callable&& callable)
        : _callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          _call([](void* target, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(target))(std::forward<Args>(args)...);
          })
    {}

    Result operator()(Args... args) const { return _call(_callable, std::forward<Args>(args)...); }

private:
    void* _callable;
    Result (*_call)(void*, Args...);
};

}  // namespace zarnavo::platform::sdl
