#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updater/restart.hpp"

extern char** environ;

namespace tavrin::updater {

Result<void> start_after_exit(const RestartPlan& plan, int grace_ms) {
  // Everything the child needs is prepared here: after fork() it may only
  // make async-signal-safe calls.
  std::string program = plan.program.string();
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), plan.args.begin(), plan.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::access(program.c_str(), X_OK) != 0) {
    return fail("Neustart nicht möglich: " + program + ": " + std::strerror(errno));
  }
  const long max_fd = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024;

  // The write end stays open in this process only (close-on-exec keeps it out
  // of programs we start); the waiter sees end-of-file when we are gone.
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) return fail(std::string("Neustart nicht möglich: ") + std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(alive[0]);
    ::close(alive[1]);
    return fail(std::string("Neustart nicht möglich: ") + std::strerror(e));
  }
  if (pid == 0) {
    ::setsid();
    // Holding the parent's descriptors (browser IPC, sockets) would keep its
    // helper processes and ports alive after it ends.
    const int keep = alive[0];
    bool closed = keep <= 3 || ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0;
    closed = closed && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0;
    if (!closed) {
      for (int fd = 3; fd < max_fd; ++fd)
        if (fd != keep) ::close(fd);
    }
    struct pollfd p {};
    p.fd = keep;
    p.events = POLLIN;
    while (::poll(&p, 1, grace_ms) < 0 && errno == EINTR) {
    }
    ::close(keep);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  ::close(alive[0]);
  // alive[1] is left open on purpose until this process ends.
  return {};
}

}  // namespace tavrin::updater
