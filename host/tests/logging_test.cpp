/*
 * Tests the file logger set up by setup_logging: the line layout with date, time, level and
 * target, dropping of debug lines, size-limited rotation into a numbered previous file, and
 * failure when the log folder cannot be made. A fixture gives each test its own temporary folder
 * and shuts logging down before removing it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/logging.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the run's random seed and the test name so repeated runs do not share
    // files; any leftover is removed first.
    dir_ = fs::temp_directory_path() / ("tavrin-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override {
    // Logging is shut down before the folder is deleted, so no log file is still open during
    // removal.
    shutdown_logging();
    fs::remove_all(dir_);
  }
  std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path dir_;
};

TEST_F(LogFile, LineFormLevelsAndTargets) {
  // The options give a folder and false; the rotation test adds a third value, 2000, as the size
  // limit.
  ASSERT_TRUE(setup_logging({dir_ / "logs", false}).ok());
  log_info("[autostart] still gestartet — nur Infobereich");
  log_warn("[tel] Protokoll-Registrierung fehlgeschlagen: Zugriff verweigert");
  log_info("[headset] verbunden: Headset", kHeadsetLogTarget);
  // Debug is below the logged level, so three lines are expected, not four; the target reads
  // app_lib unless kHeadsetLogTarget is passed.
  log_debug("[tel] dropped below information level");
  shutdown_logging();

  auto got = lines(dir_ / "logs" / "tavrin.log");
  ASSERT_EQ(got.size(), 3u);
  const std::regex form(R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(INFO|WARN)\]\[(app_lib|app_lib::headset)\] .+$)");
  for (const auto& line : got) EXPECT_TRUE(std::regex_match(line, form)) << line;
  EXPECT_NE(got[0].find("][INFO][app_lib] [autostart] still gestartet — nur Infobereich"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find("][WARN][app_lib] [tel] Protokoll-Registrierung"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("][INFO][app_lib::headset] [headset] verbunden"), std::string::npos) << got[2];
}

TEST_F(LogFile, StaysWithinTheLimitAndKeepsThePreviousFile) {
  ASSERT_TRUE(setup_logging({dir_, false, 2000}).ok());
  for (int i = 0; i < 100; ++i) log_info("[test] Zeile " + std::to_string(i) + " " + std::string(40, 'x'));
  shutdown_logging();
  EXPECT_LE(fs::file_size(dir_ / "tavrin.log"), 2000u);
  ASSERT_TRUE(fs::exists(dir_ / "tavrin.1.log"));
  auto current = lines(dir_ / "tavrin.log");
  ASSERT_FALSE(current.empty());
  EXPECT_NE(current.back().find("Zeile 99 "), std::string::npos);
}

TEST_F(LogFile, FolderThatCannotBeMadeFailsTheSetUp) {
  fs::create_directories(dir_);
  // A plain file named blocker stands where a folder is needed, so making the logs folder under it
  // fails; logging afterwards must still not throw.
  std::ofstream(dir_ / "blocker") << "a file where the folder should be";
  auto result = setup_logging({dir_ / "blocker" / "logs", false});
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(result.error().empty());
  EXPECT_NO_THROW(log_info("nothing is set up; this is dropped"));
}

}  // namespace
}  // namespace tavrin
