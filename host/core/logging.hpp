#pragma once
// The host's log: information level and above, to standard output and to the
// per-user file "tavrin.log" (rotated at 40,000 bytes, one previous file kept).
// Line form: [2026-12-16][09:41:07][INFO][app_lib] [tel] ...
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "result.hpp"

namespace spdlog {
class logger;
}

namespace tavrin {

inline constexpr std::string_view kLogTarget = "app_lib";
inline constexpr std::string_view kHeadsetLogTarget = "app_lib::headset";
inline constexpr std::size_t kLogFileLimit = 40000;

struct LogSettings {
  std::filesystem::path dir;  // the per-user log folder
  bool to_stdout = true;
  std::size_t file_limit = kLogFileLimit;
};

Result<void> setup_logging(const LogSettings& settings);
void shutdown_logging();  // flushes and drops the sinks (tests)

// Safe from any thread, before or after set-up (records before set-up are dropped);
// never throws.
void log_info(std::string_view message, std::string_view target = kLogTarget) noexcept;
void log_warn(std::string_view message, std::string_view target = kLogTarget) noexcept;
void log_error(std::string_view message, std::string_view target = kLogTarget) noexcept;
void log_debug(std::string_view message, std::string_view target = kLogTarget) noexcept;

}  // namespace tavrin
