#pragma once
// Text helpers of the Windows backends: UTF-16 conversion and the quoting
// that CommandLineToArgvW and the C runtime undo.
#include <string>
#include <vector>

namespace tavrin::updater::win {

std::wstring widen(const std::string& utf8);
std::wstring quote_arg(const std::wstring& arg);
std::wstring command_line(const std::vector<std::wstring>& args);

}  // namespace tavrin::updater::win
