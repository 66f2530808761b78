#pragma once
// Small owning wrappers over the Win32 calls the registrations need: text
// conversion, the system's error texts, registry keys, detached processes.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::win {

std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

// The system's message for an error code, without the trailing line break.
std::string error_text(DWORD code);

class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept;
  ~RegKey();

  // Creates (or opens) a non-volatile key with the given rights.
  static Result<RegKey> create(HKEY parent, std::wstring_view path, REGSAM rights = KEY_ALL_ACCESS);
  // Opens an existing key; it is not created.
  static Result<RegKey> open(HKEY parent, std::wstring_view path, REGSAM rights);

  // An empty name sets the unnamed value. Always REG_SZ.
  Result<void> set_string(std::wstring_view name, std::wstring_view data);
  // The value when it exists and is a REG_SZ.
  std::optional<std::wstring> get_string(std::wstring_view name) const;
  LSTATUS delete_value(std::wstring_view name);

  HKEY get() const { return key_; }

 private:
  explicit RegKey(HKEY key) : key_(key) {}
  HKEY key_ = nullptr;
};

// Starts a program with a whole command line, waits for nothing and closes
// the handles to the new process at once. False when it cannot start.
bool start_detached(const std::wstring& command_line);

}  // namespace tavrin::win
