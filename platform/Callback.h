#pragma once
// Callback<R(Args...)>: an event handler or hook, held by value. Unlike
// std::function it holds only small, trivially copyable callables (lambdas
// that capture a few pointers or references, plain functions), so that
// setting, copying and dropping one is plain memory: no heap, and no manager
// function per lambda in the lean programs. Calling an empty one is a fault;
// test it first (explicit operator bool).
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  Callback(std::nullptr_t) {}
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                    !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  Callback(F callable) : call_(&Call<F>) {
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                  "a callback captures pointers and references only");
    static_assert(sizeof(F) <= sizeof(storage_) && alignof(F) <= alignof(void*),
                  "a callback captures at most four pointers or references");
    ::new (static_cast<void*>(storage_)) F(callable);
  }

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(Args... args) const { return call_(storage_, std::forward<Args>(args)...); }

 private:
  template <typename F>
  static R Call(const void* storage, Args... args) {
    return (*static_cast<const F*>(storage))(std::forward<Args>(args)...);
  }

  // Left uninitialized: only the callable's own bytes are ever read, and
  // copying the rest as unsigned char is allowed (zeroing it cost every
  // handler that is set about 10 bytes of code).
  alignas(void*) unsigned char storage_[4 * sizeof(void*)];
  R (*call_)(const void*, Args...) = nullptr;
};

}  // namespace platform
