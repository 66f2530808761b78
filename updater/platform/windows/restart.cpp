#include <windows.h>

#include "updater/restart.hpp"
#include "win_text.hpp"

namespace tavrin::updater {

// Windows has no waiter: the new process starts at once. It finds the
// single-instance name already given up and waits for nothing else.
Result<void> start_after_exit(const RestartPlan& plan, int /*grace_ms*/) {
  std::vector<std::wstring> args{plan.program.wstring()};
  for (const auto& a : plan.args) args.push_back(win::widen(a));
  std::wstring line = win::command_line(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(plan.program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return fail("Neustart nicht möglich (Fehler " + std::to_string(GetLastError()) + ")");
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace tavrin::updater
