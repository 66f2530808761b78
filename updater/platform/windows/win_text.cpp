/*
 * Converts UTF-8 text to UTF-16 and builds command lines whose quoting CommandLineToArgvW and the
 * C runtime undo, so that every argument arrives exactly as it was given.
 */
#include "win_text.hpp"

#include <windows.h>

namespace tavrin::updater::win {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call passes no buffer and only measures the UTF-16 length. The second call fills a
  // string of exactly that length.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::wstring quote_arg(const std::wstring& arg) {
  // An argument with no blank and no quote passes unchanged. An empty argument still gets quotes,
  // so it is not lost.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// The arguments are quoted one by one and joined with single spaces; the first argument is the
// program.
std::wstring command_line(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const auto& a : args) {
    if (!line.empty()) line.push_back(L' ');
    line += quote_arg(a);
  }
  return line;
}

}  // namespace tavrin::updater::win
