#pragma once
// Fallible work returns a Result: a value or an error text. Host commands fail
// only with a text, so the error type is a plain string.
#include <string>
#include <utility>
#include <variant>

namespace tavrin {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), failed_(true) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

namespace detail {
template <class T>
T take_value(Result<T>&& r) {
  return std::move(r).value();
}
inline void take_value(Result<void>&&) {}
}  // namespace detail

}  // namespace tavrin

// TRY(expr) is the value of the Result `expr`, or, when it failed, returns its
// error text from the enclosing function (whatever Result that returns). It
// is a statement expression of GCC and Clang; __extension__ keeps -Wpedantic
// quiet about it. Not for nesting one TRY inside another's argument.
#define TRY(...)                                                                \
  __extension__({                                                               \
    auto tavrin_try_result_ = (__VA_ARGS__);                                    \
    if (!tavrin_try_result_.ok()) return ::tavrin::fail(tavrin_try_result_.error()); \
    ::tavrin::detail::take_value(std::move(tavrin_try_result_));                \
  })
