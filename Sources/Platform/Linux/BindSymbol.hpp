#pragma once

#include <dlfcn.h>

namespace orvane {

// Points `target` at the function or object `name` of a library opened with dlopen; false when
// the library has no such symbol.
template <typename T> bool bindSymbol(void* library, const char* name, T& target) {
    target = reinterpret_cast<T>(dlsym(library, name));
    return target != nullptr;
}

} // namespace orvane
