// The few pieces of the C++ runtime the stub uses, so that it links without
// libstdc++ (and with it the exception runtime, unwinder and demangler).
// Every failure the library would throw for ends the process instead.
#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

[[noreturn]] void OutOfResources() { ExitProcess(1); }

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) OutOfResources();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C" void __cxa_pure_virtual() { OutOfResources(); }

namespace std {
void __throw_length_error(const char*) { OutOfResources(); }
void __throw_logic_error(const char*) { OutOfResources(); }
void __throw_out_of_range(const char*) { OutOfResources(); }
void __throw_out_of_range_fmt(const char*, ...) { OutOfResources(); }
void __throw_bad_alloc() { OutOfResources(); }
void __throw_bad_array_new_length() { OutOfResources(); }
void __throw_bad_function_call() { OutOfResources(); }
void __throw_invalid_argument(const char*) { OutOfResources(); }

// The string code lives in libstdc++ as an explicit instantiation; build
// our own copy instead.
template class basic_string<char>;
}  // namespace std
