#pragma once
// Child processes without a shell: the arguments go to the program as they
// are, so nothing in them can change what runs.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tavrin::xdg {

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

struct ProcessOutput {
  int exit_code = -1;  // -1 when a signal ended the program
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH) with the process's environment plus
// `env`, and waits for it. Fails when it cannot start or outlives `timeout`
// (it is killed then).
Result<ProcessOutput> run_process(const std::vector<std::string>& argv, const EnvOverrides& env = {},
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Starts argv[0] and returns at once; the child is reaped in the background.
Result<void> start_process(const std::vector<std::string>& argv, const EnvOverrides& env = {});

}  // namespace tavrin::xdg
