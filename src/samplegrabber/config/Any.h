// A slot that holds one value of any copyable type, or nothing; AnyCast looks inside by type.
#pragma once

#include <any>

using Any = std::any;

// The held value when the slot holds a T, else null.
template <typename T>
const T* AnyCast(const Any* slot) {
  return std::any_cast<T>(slot);
}
template <typename T>
T* AnyCast(Any* slot) {
  return std::any_cast<T>(slot);
}
