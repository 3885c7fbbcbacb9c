#pragma once
// core/c_handles.h: owning handles for C library objects, freed by their library's own function.
// State: none. Threads: any.

#include <memory>

namespace corvane {

template <auto Free>
struct CFree {
  template <class T>
  void operator()(T* p) const noexcept {
    if (p) Free(p);
  }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, CFree<Free>>;

}  // namespace corvane
