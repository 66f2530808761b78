#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "testing.hpp"
#include "updater/install.hpp"
#include "updater/restart.hpp"

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(Restart, GoesThroughCurrentAndDropsOneTimeArguments) {
  TempDir dir;
  const fs::path program = testing::make_update_tree(dir.path(), "0.1.5");
  auto plan = plan_restart(program, {program.string(), "--minimized", "tel:+4930123", "callto:0301234",
                                     "--Minimized", "--lang=de", "tel"});
  EXPECT_EQ(plan.program, dir.path() / "current" / "Orvo-Tavrin");
  EXPECT_EQ(plan.args, (std::vector<std::string>{"--Minimized", "--lang=de", "tel"}));

  const fs::path loose = dir.path() / "Orvo-Tavrin";
  EXPECT_EQ(plan_restart(loose, {loose.string()}).program, loose);
}

bool wait_for_file(const fs::path& p, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(p) && !testing::read_file(p).empty() && testing::read_file(p).back() == '\n') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A stand-in for the old process: it arranges the restart, keeps running a
// little (as the host does while it shuts down), then ends. The new program
// must start only after that, with the arguments as given and none of the old
// process's descriptors.
TEST(Restart, NewStartWaitsForTheOldProcessToEnd) {
  TempDir dir;
  const fs::path report = dir.path() / "report.txt";
  const fs::path program = dir.path() / "new-program";
  std::ofstream(program) << "#!/bin/sh\n"
                            "old=$(cat \"" + (dir.path() / "old.pid").string() + "\")\n"
                            // A zombie has ended; only its parent has not looked yet.
                            "st=$(sed 's/.*) //' /proc/$old/stat 2>/dev/null | cut -d' ' -f1)\n"
                            "case \"$st\" in ''|Z|X) state=gone ;; *) state=alive ;; esac\n"
                            "if [ -e /proc/self/fd/77 ]; then fd=leaked; else fd=closed; fi\n"
                            "printf '%s|%s|%s|%s|%s\\n' \"$state\" \"$fd\" \"$1\" \"$2\" \"$#\" > \"" +
                                report.string() + ".tmp\"\n"
                            "mv \"" + report.string() + ".tmp\" \"" + report.string() + "\"\n";
  fs::permissions(program, fs::perms::owner_all);

  pid_t old = ::fork();
  ASSERT_GE(old, 0);
  if (old == 0) {
    std::ofstream(dir.path() / "old.pid") << ::getpid();
    int fd = ::open("/dev/null", O_RDONLY);  // an inheritable descriptor, like a socket of the old process
    ::dup2(fd, 77);
    auto r = start_after_exit({program, {"https://x.test/?a=1;touch /tmp/pwned", "$(id)"}}, 10000);
    if (!r.ok()) ::_exit(2);
    ::usleep(400 * 1000);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(old, &status, 0), old);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(wait_for_file(report, std::chrono::seconds(10))) << "the new program never started";
  EXPECT_EQ(testing::read_file(report), "gone|closed|https://x.test/?a=1;touch /tmp/pwned|$(id)|2\n");
}

TEST(Restart, MissingProgramIsReportedBeforeAnythingEnds) {
  TempDir dir;
  auto r = start_after_exit({dir.path() / "nothing-here", {}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Neustart nicht möglich")) << r.error();
}

}  // namespace
}  // namespace tavrin::updater
