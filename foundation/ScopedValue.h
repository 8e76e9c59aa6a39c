#pragma once
// A temporary change of a variable, most often a switch of the whole program: the variable holds
// the new value for the life of a scope and its previous value again when the scope ends, also
// when it ends by an exception.

#include <utility>

template <typename T>
class ScopedValue {
  public:
    ScopedValue(T& changed, T value) : variable(changed), previous(std::exchange(changed, value)) {}
    ~ScopedValue() { variable = std::move(previous); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& variable;
    T previous;
};
