/*
 * Thin Win32 helpers. widen and narrow convert between UTF-8 and UTF-16, error_text turns a code
 * into the system's message, RegKey owns one registry handle and closes it when destroyed or
 * overwritten by a move, and start_detached launches a command line without waiting.
 */
#include "win32.hpp"

#include <vector>

namespace tavrin::win {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures the converted length, and the second fills a string of exactly
  // that size. Empty input returns early because a zero length makes the call fail.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, which LocalFree releases. An
  // unknown code ends up as "Fehler <code>".
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "Fehler " + std::to_string(code);
  return narrow(text);
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    // The handle held before is closed first, so a move assignment never leaks it.
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

RegKey::~RegKey() {
  if (key_ != nullptr) RegCloseKey(key_);
}

Result<RegKey> RegKey::create(HKEY parent, std::wstring_view path, REGSAM rights) {
  HKEY key = nullptr;
  std::wstring p(path);
  LSTATUS rc = RegCreateKeyExW(parent, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return fail(narrow(path) + ": " + error_text(static_cast<DWORD>(rc)));
  return RegKey(key);
}

Result<RegKey> RegKey::open(HKEY parent, std::wstring_view path, REGSAM rights) {
  HKEY key = nullptr;
  std::wstring p(path);
  LSTATUS rc = RegOpenKeyExW(parent, p.c_str(), 0, rights, &key);
  if (rc != ERROR_SUCCESS) return fail(error_text(static_cast<DWORD>(rc)));
  return RegKey(key);
}

Result<void> RegKey::set_string(std::wstring_view name, std::wstring_view data) {
  std::wstring n(name), d(data);
  // The size counts the terminating NUL, as REG_SZ wants it.
  LSTATUS rc =
      RegSetValueExW(key_, n.empty() ? nullptr : n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                     static_cast<DWORD>((d.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) {
    return fail((n.empty() ? std::string("(Standard)") : narrow(n)) + ": " + error_text(static_cast<DWORD>(rc)));
  }
  return {};
}

std::optional<std::wstring> RegKey::get_string(std::wstring_view name) const {
  std::wstring n(name);
  const wchar_t* value = n.empty() ? nullptr : n.c_str();
  DWORD bytes = 0;
  if (RegGetValueW(key_, nullptr, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  // The first query reports bytes including the terminator. One extra wide character keeps the
  // buffer terminated, so "ab" reports 6 bytes and gets 4 characters.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(key_, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The string ends at the first NUL, so any trailing padding is dropped.
  return std::wstring(buffer.data());
}

LSTATUS RegKey::delete_value(std::wstring_view name) {
  std::wstring n(name);
  return RegDeleteValueW(key_, n.empty() ? nullptr : n.c_str());
}

bool start_detached(const std::wstring& command_line) {
  // CreateProcessW may write into its command line, so it gets a writable, NUL-terminated copy.
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  // Both handles are closed at once; the process keeps running, and no handle to it is held.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace tavrin::win
