// The Windows registration against the registry of a fresh Wine prefix:
// every key and value is read back through the registry API.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <sddl.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

#include "platform/windows/win32.hpp"
#include "telephony/platform/windows/windows_registration.hpp"

namespace tavrin::telephony {
namespace {

// Type and text are compared together, so a value stored as anything but REG_SZ fails even when
// its text matches.
struct Value {
  DWORD type = REG_NONE;
  std::wstring data;
  bool operator==(const Value&) const = default;
};

// Lets gtest print a Value readably in failure messages.
void PrintTo(const Value& v, std::ostream* os) { *os << "type " << v.type << " \"" << win::narrow(v.data) << "\""; }

// A value as stored, with its type; nullopt when the key or value is missing.
std::optional<Value> read_value(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, bytes = 0;
  // An empty name selects the key's default value, which the API reads when given a null name.
  const wchar_t* n = name.empty() ? nullptr : name.c_str();
  std::optional<Value> out;
  // The first query passes no buffer and only learns the size in bytes; the second one fills the
  // buffer.
  if (RegQueryValueExW(k, n, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
    // One extra zero-filled wchar_t makes sure the text ends, even if the stored data has no
    // terminator: 10 bytes give 5 + 1 = 6 characters.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(k, n, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) == ERROR_SUCCESS) {
      out = Value{type, std::wstring(buffer.data())};
    }
  }
  RegCloseKey(k);
  return out;
}

bool key_exists(HKEY root, const std::wstring& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// ASSERT inside a void helper only returns from the helper; the calling test goes on after a
// failure here.
void set_value(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data) {
  auto k = win::RegKey::create(root, key);
  ASSERT_TRUE(k.ok()) << k.error();
  ASSERT_TRUE(k.value().set_string(name, data).ok());
}

// Denies writing values and creating subkeys to everyone, as a locked-down
// branch does. (Wine checks the rights on the key that is opened, not the
// parent's right to create children, so the key itself is locked.)
void make_read_only(HKEY root, const std::wstring& key) {
  auto k = win::RegKey::create(root, key);
  ASSERT_TRUE(k.ok()) << k.error();
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;OICI;0x6;;;WD)(A;OICI;KA;;;WD)",
                                                                   SDDL_REVISION_1, &sd, nullptr));
  // The descriptor is applied as the key's DACL; the converter allocated it, so it is released
  // with LocalFree.
  EXPECT_EQ(RegSetKeySecurity(k.value().get(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  LocalFree(sd);
}

// The running test binary's path, widened for comparing with the entries written under default
// options.
std::wstring this_program() {
  auto path = platform::running_program_path();
  EXPECT_TRUE(path.ok());
  return win::widen(path.value());
}

using Expected = std::vector<std::tuple<std::wstring, std::wstring, std::wstring>>;  // key, value name, data

// Each scheme gets a description, an empty URL Protocol marker, icon 0 of the program, and an open
// command with both the program and "%1" in quotes. For C:\a.exe that command is "C:\a.exe" "%1".
Expected scheme_entries(const std::wstring& scheme, const std::wstring& program) {
  const std::wstring key = L"Software\\Classes\\" + scheme;
  return {{key, L"", L"URL:" + scheme + L" protocol"},
          {key, L"URL Protocol", L""},
          {key + L"\\DefaultIcon", L"", program + L",0"},
          {key + L"\\shell\\open\\command", L"", L"\"" + program + L"\" \"%1\""}};
}

// URLAssociations map both tel and callto to the application's own class, and the
// RegisteredApplications value points at the Capabilities key.
Expected app_entries(const std::wstring& program) {
  const std::wstring cls = L"Software\\Classes\\ORVTavrin.tel";
  const std::wstring caps = L"Software\\Orvo Tavrin\\Capabilities";
  return {{cls, L"", L"URL:Telefonanruf (Orvo Tavrin)"},
          {cls, L"URL Protocol", L""},
          {cls + L"\\DefaultIcon", L"", program + L",0"},
          {cls + L"\\shell\\open\\command", L"", L"\"" + program + L"\" \"%1\""},
          {caps, L"ApplicationName", L"Orvo Tavrin"},
          {caps, L"ApplicationDescription", L"Orvo Labs AG \u2014 Telefonie-Tavrin"},
          {caps + L"\\URLAssociations", L"tel", L"ORVTavrin.tel"},
          {caps + L"\\URLAssociations", L"callto", L"ORVTavrin.tel"},
          {L"Software\\RegisteredApplications", L"Orvo Tavrin", L"Software\\Orvo Tavrin\\Capabilities"}};
}

// A private branch of HKEY_CURRENT_USER per test, removed afterwards.
class ScratchRoot {
 public:
  // Deletes any tree left from an earlier run before creating the branch; the held key is passed
  // as the root, so registration writes land inside it.
  explicit ScratchRoot(const std::wstring& name) : path_(L"Software\\TavrinTests\\" + name) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    auto k = win::RegKey::create(HKEY_CURRENT_USER, path_);
    EXPECT_TRUE(k.ok());
    key_ = std::move(k.value());
  }
  ~ScratchRoot() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  HKEY get() const { return key_.get(); }

 private:
  std::wstring path_;
  win::RegKey key_;
};

// The legacy branch and its RegisteredApplications value are seeded along with another
// application's value. After registration every expected entry must be a REG_SZ, both legacy items
// must be gone, and the other value must still be there.
TEST(WindowsRegistration, WritesEveryEntryAsStringsAndRemovesTheLegacyOnes) {
  // The real per-user hive of the (throw-away) prefix.
  const HKEY root = HKEY_CURRENT_USER;
  set_value(root, L"Software\\ORV Tavrin\\Capabilities\\URLAssociations", L"tel", L"ORVTavrin.tel");
  set_value(root, L"Software\\ORV Tavrin", L"x", L"alt");
  set_value(root, L"Software\\RegisteredApplications", L"ORV Tavrin", L"Software\\ORV Tavrin\\Capabilities");
  set_value(root, L"Software\\RegisteredApplications", L"Other App", L"Software\\Other\\Capabilities");

  WindowsRegistration registration(WindowsRegistrationOptions{});
  auto schemes = registration.register_schemes();
  ASSERT_TRUE(schemes.ok()) << schemes.error();
  auto app = registration.register_telephony_app();
  ASSERT_TRUE(app.ok()) << app.error();

  const std::wstring program = this_program();
  Expected all = scheme_entries(L"tel", program);
  for (auto& e : scheme_entries(L"callto", program)) all.push_back(e);
  for (auto& e : app_entries(program)) all.push_back(e);
  for (const auto& [key, name, data] : all) {
    EXPECT_EQ(read_value(root, key, name), (Value{REG_SZ, data})) << win::narrow(key) << " / " << win::narrow(name);
  }
  EXPECT_FALSE(key_exists(root, L"Software\\ORV Tavrin"));
  EXPECT_EQ(read_value(root, L"Software\\RegisteredApplications", L"ORV Tavrin"), std::nullopt);
  EXPECT_EQ(read_value(root, L"Software\\RegisteredApplications", L"Other App"),
            (Value{REG_SZ, L"Software\\Other\\Capabilities"}))
      << "other applications' registrations stay";

  // A second start writes the same again, without the legacy entries to remove.
  EXPECT_TRUE(registration.register_schemes().ok());
  EXPECT_TRUE(registration.register_telephony_app().ok());
}

// The last registration wins in both the scheme command and the class icon; the second path holds
// a blank and a non-ASCII character, which must come through quoted and intact.
TEST(WindowsRegistration, AMovedProgramIsRegisteredUnderItsNewPath) {
  ScratchRoot scratch(L"moved");
  for (const char* place : {"C:\\Alt\\Orvo-Tavrin.exe", "D:\\Neu \u00fcberall\\Orvo-Tavrin.exe"}) {
    WindowsRegistration registration(
        {scratch.get(), [place]() -> Result<std::string> { return std::string(place); }, nullptr});
    ASSERT_TRUE(registration.register_schemes().ok());
    ASSERT_TRUE(registration.register_telephony_app().ok());
  }
  const std::wstring program = L"D:\\Neu \u00fcberall\\Orvo-Tavrin.exe";
  EXPECT_EQ(read_value(scratch.get(), L"Software\\Classes\\tel\\shell\\open\\command", L""),
            (Value{REG_SZ, L"\"" + program + L"\" \"%1\""}));
  EXPECT_EQ(read_value(scratch.get(), L"Software\\Classes\\ORVTavrin.tel\\DefaultIcon", L""),
            (Value{REG_SZ, program + L",0"}));
}

// Which keys are still missing fixes the write order: tel before callto, the class before
// Capabilities, and URLAssociations before RegisteredApplications. The error must name the locked
// key and the access-denied text, and the legacy branch must survive a failed application step.
TEST(WindowsRegistration, ALockedKeyEndsTheOperationWithItsFirstError) {
  struct Case {
    const char* label;
    std::wstring locked;
    bool schemes_fail, app_fail;
    std::vector<std::wstring> written, missing;  // keys
  };
  const std::vector<Case> cases = {
      {"Classes\\tel locked",
       L"Software\\Classes\\tel",
       true,
       false,
       {L"Software\\Orvo Tavrin\\Capabilities\\URLAssociations"},
       {L"Software\\Classes\\callto", L"Software\\Classes\\tel\\DefaultIcon"}},
      {"the application's class locked",
       L"Software\\Classes\\ORVTavrin.tel",
       false,
       true,
       {L"Software\\Classes\\callto\\shell\\open\\command"},
       {L"Software\\Orvo Tavrin\\Capabilities", L"Software\\Classes\\ORVTavrin.tel\\DefaultIcon"}},
      {"URLAssociations locked",
       L"Software\\Orvo Tavrin\\Capabilities\\URLAssociations",
       false,
       true,
       {L"Software\\Classes\\ORVTavrin.tel\\shell\\open\\command", L"Software\\Orvo Tavrin\\Capabilities"},
       {L"Software\\RegisteredApplications"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ScratchRoot scratch(L"locked-" + std::to_wstring(i));
    // The legacy branch is seeded so a failed run can show that it was not removed.
    set_value(scratch.get(), L"Software\\ORV Tavrin", L"x", L"alt");
    make_read_only(scratch.get(), c.locked);
    WindowsRegistration registration(
        {scratch.get(), []() -> Result<std::string> { return std::string("C:\\Orvo\\Orvo-Tavrin.exe"); }, nullptr});

    auto schemes = registration.register_schemes();
    auto app = registration.register_telephony_app();
    EXPECT_EQ(!schemes.ok(), c.schemes_fail) << c.label;
    EXPECT_EQ(!app.ok(), c.app_fail) << c.label;
    // In every case exactly one step fails, so this picks that step's error.
    const std::string error = !schemes.ok() ? schemes.error() : app.error();
    EXPECT_NE(error.find(win::narrow(c.locked)), std::string::npos) << c.label << ": " << error;
    EXPECT_NE(error.find(win::error_text(ERROR_ACCESS_DENIED)), std::string::npos) << c.label << ": " << error;
    for (const auto& key : c.written)
      EXPECT_TRUE(key_exists(scratch.get(), key)) << c.label << ": " << win::narrow(key);
    for (const auto& key : c.missing)
      EXPECT_FALSE(key_exists(scratch.get(), key)) << c.label << ": " << win::narrow(key);
    if (c.app_fail) {
      EXPECT_TRUE(key_exists(scratch.get(), L"Software\\ORV Tavrin")) << c.label << ": cleaned up after the error";
    }
  }
}

// With no program path, both steps fail before writing anything, and the application step reports
// the path error word for word.
TEST(WindowsRegistration, NoProgramPathNoEntries) {
  ScratchRoot scratch(L"nopath");
  WindowsRegistration registration(
      {scratch.get(), []() -> Result<std::string> { return fail("Programmpfad kann nicht ermittelt werden"); },
       nullptr});
  auto schemes = registration.register_schemes();
  auto app = registration.register_telephony_app();
  ASSERT_FALSE(schemes.ok());
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error(), "Programmpfad kann nicht ermittelt werden");
  EXPECT_FALSE(key_exists(scratch.get(), L"Software\\Classes"));
  EXPECT_FALSE(key_exists(scratch.get(), L"Software\\Orvo Tavrin"));
}

TEST(WindowsRegistration, SettingsPageGetsOneArgumentWithTheBlankInside) {
  std::vector<std::wstring> launched;
  WindowsRegistration registration(
      {HKEY_CURRENT_USER, platform::running_program_path, [&launched](const std::wstring& line) {
         launched.push_back(line);
         return false;  // a failure to start is ignored
       }});
  registration.open_telephony_settings();
  ASSERT_EQ(launched.size(), 1u);
  int argc = 0;
  // CommandLineToArgvW splits the line the way Windows programs do; the array it allocates is
  // copied and then released with LocalFree.
  LPWSTR* argv = CommandLineToArgvW(launched[0].c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  // The second argument must come back in one piece with its blank, so the launched line must
  // quote it.
  EXPECT_EQ(args,
            (std::vector<std::wstring>{L"explorer.exe", L"ms-settings:defaultapps?registeredAppUser=Orvo Tavrin"}));
}

// The first line starts without waiting for its exit and gives true; a program that cannot be
// found gives false.
TEST(StartDetached, StartsWithoutWaitingAndReportsAProgramThatIsNotThere) {
  EXPECT_TRUE(win::start_detached(L"cmd.exe /c exit 0"));
  EXPECT_FALSE(win::start_detached(L"tavrin-no-such-program.exe"));
}

}  // namespace
}  // namespace tavrin::telephony
