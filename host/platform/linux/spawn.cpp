/*
 * Starts child processes with posix_spawnp from an argument array, so no shell ever parses the
 * arguments. SpawnArrays copies the current environment, drops each variable named in the
 * overrides and appends the overrides at the end. run_process connects stdin to /dev/null and
 * stdout and stderr to two pipes. It polls both pipes until each reaches end of file or the
 * deadline passes, then kills the child on timeout and reaps it. start_process leaves the child's
 * output alone and reaps it on a detached thread.
 */
#include "spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "desktop_entry.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tavrin::xdg {
namespace {

// Owns the argument and environment arrays posix_spawn wants.
class SpawnArrays {
 public:
  // An entry is dropped only when an override's name is followed directly by "=", so an override
  // of PATH removes "PATH=..." but keeps "PATHX=...". {{"TAVRIN_X","wert"}} appends
  // "TAVRIN_X=wert".
  SpawnArrays(const std::vector<std::string>& argv, const EnvOverrides& env) : args_(argv) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string_view entry(*e);
      bool replaced = false;
      for (const auto& [name, value] : env) {
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') replaced = true;
      }
      if (!replaced) env_.emplace_back(entry);
    }
    for (const auto& [name, value] : env) env_.push_back(name + "=" + value);
    // The pointers point into args_ and env_, which are not changed after this point. They stay
    // valid for the object's lifetime, and both arrays end in a null pointer, as exec requires.
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() { close_all(); }
  // O_CLOEXEC keeps both pipe ends out of other children. The dup2 actions give the child plain
  // copies on descriptors 1 and 2.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
  void close_all() {
    close_end(0);
    close_end(1);
  }
};

std::string program_name(const std::vector<std::string>& argv) { return argv.empty() ? "?" : argv.front(); }

}  // namespace

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                                  std::chrono::milliseconds timeout) {
  if (argv.empty()) return fail("Kein Programm angegeben");
  Pipe out, err;
  if (!out.open() || !err.open()) return fail(program_name(argv) + ": " + errno_text(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  SpawnArrays arrays(argv, env);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno, so rc is what gets reported.
  int rc = ::posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, arrays.argv(), arrays.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(program_name(argv) + " kann nicht gestartet werden: " + errno_text(rc));
  // The parent must drop its write ends, or reads would never see end of file while the parent
  // itself still held a writer.
  out.close_end(1);
  err.close_end(1);

  ProcessOutput result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  char buffer[4096];
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // A closed pipe end has descriptor -1, which poll ignores, so one stream can finish before the
    // other.
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that the end of file after the child closes a pipe is still read,
      // as 0, and closes that end.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        (i == 0 ? out : err).close_end(0);
      }
    }
  }
  // Output gathered so far is discarded on timeout. The kill is followed by waitpid, so the child
  // never stays a zombie.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return fail(program_name(argv) + " antwortet nicht und wurde beendet");
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Result<void> start_process(const std::vector<std::string>& argv, const EnvOverrides& env) {
  if (argv.empty()) return fail("Kein Programm angegeben");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  SpawnArrays arrays(argv, env);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, arrays.argv(), arrays.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(program_name(argv) + " kann nicht gestartet werden: " + errno_text(rc));
  // Nobody waits for the result, but an unreaped child would stay a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace tavrin::xdg
