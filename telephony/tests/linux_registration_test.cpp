// The Linux registration against the real xdg-mime, in private XDG folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/desktop_entry.hpp"
#include "telephony/platform/linux/linux_registration.hpp"

namespace tavrin::telephony {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& text,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  fs::permissions(file, perms);
}

class LinuxRegistrationTest : public ::testing::Test {
 protected:
  // Each test gets its own root, named after the process id and the test, cleared first, so
  // leftovers from an earlier run cannot affect it.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tavrin-reg-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    // xdg-mime only names handlers whose program exists.
    program_ = (root_ / "bin" / "Orvo-Tavrin").string();
    // owner_all makes the script executable.
    write_file(program_, "#!/bin/sh\nexit 0\n", fs::perms::owner_all);
    // These are the folders the XDG variables in options() point at.
    for (const char* d : {"data/applications", "config", "sys-data", "sys-config", "home"}) {
      fs::create_directories(root_ / d);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  LinuxRegistrationOptions options() {
    LinuxRegistrationOptions o;
    o.applications_dir = root_ / "data" / "applications";
    // Only the private folders count, whatever desktop this machine runs.
    o.xdg_mime_env = {{"XDG_DATA_HOME", (root_ / "data").string()},
                      {"XDG_CONFIG_HOME", (root_ / "config").string()},
                      {"XDG_DATA_DIRS", (root_ / "sys-data").string()},
                      {"XDG_CONFIG_DIRS", (root_ / "sys-config").string()},
                      {"HOME", (root_ / "home").string()},
                      {"XDG_CURRENT_DESKTOP", ""},
                      {"DESKTOP_SESSION", ""},
                      {"KDE_FULL_SESSION", ""},
                      {"GNOME_DESKTOP_SESSION_ID", ""}};
    // The lambda holds its own copy of the path, so the options it returns do not refer back to
    // the fixture's member.
    o.program_path = [p = program_]() -> Result<std::string> { return p; };
    return o;
  }

  // Runs xdg-mime with the same private environment and strips trailing newlines; if the run
  // fails, the test is marked failed and "" comes back.
  std::string query_default(const std::string& type) {
    auto run = xdg::run_process({"xdg-mime", "query", "default", type}, options().xdg_mime_env);
    EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
    std::string out = run.ok() ? run.value().out : "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Another telephony program the user chose for "tel".
  void choose_other_for_tel() {
    write_file(root_ / "data/applications/other-phone.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
               "MimeType=x-scheme-handler/tel;\n");
    write_file(root_ / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/tel=other-phone.desktop\n");
  }

  fs::path root_;
  std::string program_;
};

// register_schemes writes the entry under applications_dir. It declares both scheme types, runs
// the program path with %u for the link, and is readable by all but writable only by the owner.
TEST_F(LinuxRegistrationTest, DesktopEntryDeclaresBothSchemesAndPassesTheLink) {
  LinuxRegistration registration(options());
  ASSERT_TRUE(registration.register_schemes().ok());

  const fs::path entry = root_ / "data/applications/de.orv.tavrin.desktop";
  ASSERT_EQ(registration.desktop_entry_path(), entry);
  const std::string text = read_file(entry);
  EXPECT_EQ(xdg::desktop_entry_value(text, "MimeType"), "x-scheme-handler/tel;x-scheme-handler/callto;");
  EXPECT_EQ(xdg::desktop_entry_value(text, "Exec"), program_ + " %u");
  EXPECT_EQ(xdg::desktop_entry_value(text, "Type"), "Application");
  EXPECT_EQ(xdg::desktop_entry_value(text, "Name"), "Orvo Tavrin");
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(LinuxRegistrationTest, EveryStartReplacesTheEntryByRenameNeverInPlace) {
  const fs::path entry = root_ / "data/applications/de.orv.tavrin.desktop";
  write_file(entry, "[Desktop Entry]\nExec=/old/place/Orvo-Tavrin %u\n");
  // A reader holding the old file (here: a second name for it) must see it
  // whole: an in-place rewrite would change it under the reader.
  const fs::path reader = root_ / "reader.desktop";
  // After a rename, the entry's name points to a new file while the reader name still holds the
  // old one; only a write in place would change the reader's text as well.
  fs::create_hard_link(entry, reader);

  LinuxRegistration registration(options());
  ASSERT_TRUE(registration.register_schemes().ok());
  EXPECT_EQ(xdg::desktop_entry_value(read_file(entry), "Exec"), program_ + " %u");
  EXPECT_EQ(read_file(reader), "[Desktop Entry]\nExec=/old/place/Orvo-Tavrin %u\n");
  std::vector<std::string> names;
  // Listing the folder catches a temporary file that a write-then-rename might leave behind.
  for (const auto& f : fs::directory_iterator(entry.parent_path())) names.push_back(f.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"de.orv.tavrin.desktop"}) << "a temporary file was left behind";
}

// A program path error is passed through word for word; a folder that cannot be written gives an
// error naming the folder.
TEST_F(LinuxRegistrationTest, SchemeRegistrationFailsWithTheCause) {
  {
    auto o = options();
    o.program_path = []() -> Result<std::string> { return fail("Programmpfad kann nicht ermittelt werden: x"); };
    auto r = LinuxRegistration(o).register_schemes();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Programmpfad kann nicht ermittelt werden: x");
  }
  {
    // The applications folder is a file: nothing can be written there.
    auto o = options();
    fs::remove_all(o.applications_dir);
    write_file(o.applications_dir, "not a folder");
    auto r = LinuxRegistration(o).register_schemes();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(o.applications_dir.string()), std::string::npos) << r.error();
  }
}

// With no earlier choice, both schemes default to this entry and the user's mimeapps.list gets a
// line for each.
TEST_F(LinuxRegistrationTest, BecomesTheDefaultWhereNobodyElseWasChosen) {
  LinuxRegistration registration(options());
  ASSERT_TRUE(registration.register_schemes().ok());
  ASSERT_TRUE(registration.register_telephony_app().ok());
  EXPECT_EQ(query_default("x-scheme-handler/tel"), "de.orv.tavrin.desktop");
  EXPECT_EQ(query_default("x-scheme-handler/callto"), "de.orv.tavrin.desktop");
  const std::string list = read_file(root_ / "config/mimeapps.list");
  EXPECT_NE(list.find("x-scheme-handler/tel=de.orv.tavrin.desktop"), std::string::npos) << list;
  EXPECT_NE(list.find("x-scheme-handler/callto=de.orv.tavrin.desktop"), std::string::npos) << list;
}

// A user's tel choice is kept while callto is still taken. open_telephony_settings then makes this
// entry the tel default too.
TEST_F(LinuxRegistrationTest, KeepsAHandlerTheUserChoseUntilAskedToTakeOver) {
  choose_other_for_tel();
  LinuxRegistration registration(options());
  ASSERT_TRUE(registration.register_schemes().ok());
  ASSERT_TRUE(registration.register_telephony_app().ok());
  EXPECT_EQ(query_default("x-scheme-handler/tel"), "other-phone.desktop");
  EXPECT_EQ(query_default("x-scheme-handler/callto"), "de.orv.tavrin.desktop");

  // The settings command does not wait for xdg-mime.
  registration.open_telephony_settings();
  // Polls every 50 ms for up to 10 s, since the takeover happens after the call has already
  // returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (query_default("x-scheme-handler/tel") != "de.orv.tavrin.desktop" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(query_default("x-scheme-handler/tel"), "de.orv.tavrin.desktop");
  EXPECT_EQ(query_default("x-scheme-handler/callto"), "de.orv.tavrin.desktop");
}

TEST_F(LinuxRegistrationTest, DefaultHandlerFailuresAreReported) {
  struct Case {
    const char* program;
    const char* expected;
  };
  // A missing executable and a program that exits with status 1 each have to yield an error that
  // contains the matching text.
  for (const Case& c : {Case{"/nonexistent/xdg-mime", "kann nicht gestartet werden"}, Case{"false", "endete mit 1"}}) {
    auto o = options();
    o.xdg_mime = c.program;
    auto r = LinuxRegistration(o).register_telephony_app();
    ASSERT_FALSE(r.ok()) << c.program;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
  // Opening the settings with no xdg-mime at all just does nothing.
  auto o = options();
  o.xdg_mime = "/nonexistent/xdg-mime";
  LinuxRegistration(o).open_telephony_settings();
}

}  // namespace
}  // namespace tavrin::telephony
