// The Run-key autostart against the registry of a fresh Wine prefix.
#include <gtest/gtest.h>

#include "platform/windows/win32.hpp"
#include "tray/autostart_store.hpp"
#include "tray/platform/windows/windows_autostart.hpp"

namespace tavrin::tray {

// Lets gtest print AutostartState values in failure messages; it sits in the type's namespace so
// that argument-dependent lookup finds it.
void PrintTo(const AutostartState& s, std::ostream* os) {
  *os << "{enabled " << s.enabled << ", minimized " << s.minimized << "}";
}

namespace {

// Reads the Run value straight from the registry, independently of the store, returning its type
// and text, or nullopt when the key or value cannot be read.
std::optional<std::pair<DWORD, std::wstring>> run_value(HKEY root) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, kRunKey, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  wchar_t data[1024] = {};
  // One wchar_t is held back, so the zero-filled buffer always ends in a terminator however much
  // data comes back.
  DWORD bytes = sizeof data - sizeof(wchar_t);
  LSTATUS rc = RegQueryValueExW(k, kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return std::make_pair(type, std::wstring(data));
}

AutostartState state(AutostartStore& store) { return autostart_state(store.read()); }

TEST(WindowsAutostart, RoundTripsThroughTheRunValue) {
  WindowsAutostartStore store;  // the real per-user Run key of the prefix
  auto path = running_program_path();
  ASSERT_TRUE(path.ok());
  // The expected value is the program path in double quotes, as enable writes it.
  const std::wstring quoted = L"\"" + win::widen(path.value()) + L"\"";

  // running_program_path itself serves as the ProgramPath callable.
  ASSERT_TRUE(store.enable(running_program_path, true).ok());
  EXPECT_EQ(run_value(HKEY_CURRENT_USER), std::make_pair(DWORD{REG_SZ}, quoted + L" --minimized"));
  EXPECT_EQ(state(store), (AutostartState{true, true}));

  ASSERT_TRUE(store.enable(running_program_path, false).ok());
  EXPECT_EQ(run_value(HKEY_CURRENT_USER), std::make_pair(DWORD{REG_SZ}, quoted));
  EXPECT_EQ(state(store), (AutostartState{true, false}));

  ASSERT_TRUE(store.disable().ok());
  EXPECT_EQ(run_value(HKEY_CURRENT_USER), std::nullopt);
  EXPECT_EQ(state(store), (AutostartState{false, false}));
  // The Run key still exists, and a missing value is not reported as a failure.
  EXPECT_TRUE(store.disable().ok()) << "a second disable";
}

TEST(WindowsAutostart, HandWrittenValues) {
  struct Case {
    const char* label;
    DWORD type;
    std::wstring data;
    AutostartState expected;
  };
  // An unquoted path still reads as enabled and silent; a DWORD value is not a string and reads as
  // off.
  const std::vector<Case> cases = {
      {"another program path", REG_SZ, L"\"D:\\Anderswo\\Tavrin.exe\"", {true, false}},
      {"another path, silent", REG_SZ, L"D:\\Anderswo\\Tavrin.exe --minimized", {true, true}},
      {"switch in capitals", REG_SZ, L"\"C:\\Orvo\\Orvo-Tavrin.exe\" --MINIMIZED", {true, false}},
      {"not a string", REG_DWORD, L"", {false, false}},
  };
  for (const auto& c : cases) {
    HKEY k = nullptr;
    // The key is created if missing and the value overwritten, so each case replaces the previous
    // one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (c.type == REG_SZ) {
      // The byte count includes the terminating null character.
      RegSetValueExW(k, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.data.c_str()),
                     static_cast<DWORD>((c.data.size() + 1) * sizeof(wchar_t)));
    } else {
      DWORD one = 1;
      RegSetValueExW(k, kRunValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    }
    RegCloseKey(k);
    WindowsAutostartStore store;
    EXPECT_EQ(state(store), c.expected) << c.label;
  }
}

TEST(WindowsAutostart, WithoutARunKeyReadingSaysOffAndSettingFails) {
  // A branch of its own stands in for a user hive whose Run key cannot be opened.
  const wchar_t* branch = L"Software\\TavrinTests\\norun";
  // Clears anything left by an earlier run before the branch is created empty.
  RegDeleteTreeW(HKEY_CURRENT_USER, branch);
  auto root = win::RegKey::create(HKEY_CURRENT_USER, branch);
  ASSERT_TRUE(root.ok());
  // The store borrows the handle of root, which must stay open for the rest of the test.
  WindowsAutostartStore store(root.value().get());

  EXPECT_EQ(state(store), (AutostartState{false, false}));
  auto on = store.enable(running_program_path, false);
  ASSERT_FALSE(on.ok());
  EXPECT_EQ(on.error(), win::error_text(ERROR_FILE_NOT_FOUND));
  // Disable fails too, since it also has to open the Run key.
  EXPECT_FALSE(store.disable().ok());
  EXPECT_EQ(run_value(root.value().get()), std::nullopt) << "the Run key is not created";
  RegDeleteTreeW(HKEY_CURRENT_USER, branch);
}

TEST(WindowsAutostart, NoProgramPathNoEntry) {
  WindowsAutostartStore store;
  // Clearing first ensures that any value found afterwards would come from this enable.
  ASSERT_TRUE(store.disable().ok());
  // A program path that fails must leave no value, since the path is resolved before anything is
  // written.
  auto r = store.enable([]() -> Result<std::string> { return fail("Programmpfad kann nicht ermittelt werden"); }, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Programmpfad kann nicht ermittelt werden");
  EXPECT_EQ(run_value(HKEY_CURRENT_USER), std::nullopt);
}

TEST(ProgramPath, IsTheFullPathOfThisProgram) {
  auto path = running_program_path();
  ASSERT_TRUE(path.ok());
  // The path starts with a drive letter, so ":\" sits at index 1.
  EXPECT_EQ(path.value().find(":\\"), 1u) << path.value();
  EXPECT_TRUE(path.value().ends_with("\\tray_windows_tests.exe")) << path.value();
}

}  // namespace
}  // namespace tavrin::tray
