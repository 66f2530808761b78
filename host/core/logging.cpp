/*
 * Wraps spdlog behind process-wide state: setup_logging builds the stdout and rotating-file sinks,
 * and each distinct target name gets its own logger over those sinks, made on first use and
 * cached. Calls before setup, or after shutdown_logging, find no sinks and drop the record.
 * Running setup again swaps in new sinks and empties the cache, so later calls build loggers over
 * the new sinks.
 */
#include "logging.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace tavrin {
namespace {

// The level in capitals, as the log readers and support scripts expect it.
class UpperLevel final : public spdlog::custom_flag_formatter {
 public:
  // Registered as the '*' flag; levels not listed, such as off, print as INFO.
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view text = "INFO";
    switch (msg.level) {
      case spdlog::level::trace: text = "TRACE"; break;
      case spdlog::level::debug: text = "DEBUG"; break;
      case spdlog::level::info: text = "INFO"; break;
      case spdlog::level::warn: text = "WARN"; break;
      case spdlog::level::err: text = "ERROR"; break;
      case spdlog::level::critical: text = "CRITICAL"; break;
      default: break;
    }
    dest.append(text.data(), text.data() + text.size());
  }
  // The pattern formatter asks for a copy of its custom flag when it is itself cloned; the class
  // holds no state, so a fresh instance suffices.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevel>(); }
};

struct LogState {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

LogState& state() {
  static LogState s;
  return s;
}

std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // No sinks means logging is not set up; the null result makes write drop the record.
  if (s.sinks.empty()) return nullptr;
  auto it = s.loggers.find(target);
  if (it != s.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), s.sinks.begin(), s.sinks.end());
  // Logger and sinks both stop below info, so log_debug calls produce no output, and flushing at
  // info writes every kept record out as soon as it is logged.
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  s.loggers.emplace(std::string(target), logger);
  return logger;
}

void write(spdlog::level::level_enum level, std::string_view message, std::string_view target) noexcept {
  try {
    if (auto logger = logger_for(target)) logger->log(level, "{}", message);
  } catch (...) {
    // Logging must never take the caller down.
  }
}

}  // namespace

Result<void> setup_logging(const LogSettings& settings) {
  try {
    std::error_code ec;
    // create_directories succeeds when the folder already exists; the error_code form reports
    // failure without throwing.
    std::filesystem::create_directories(settings.dir, ec);
    if (ec) return fail("Log-Ordner " + settings.dir.string() + " kann nicht angelegt werden: " + ec.message());

    std::vector<spdlog::sink_ptr> sinks;
    if (settings.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    // One earlier file is kept at rotation (tavrin.1.log), so the lines just
    // before a rotation are not lost.
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((settings.dir / "tavrin.log").string(),
                                                                           settings.file_limit, 1));
    for (auto& sink : sinks) {
      auto formatter = std::make_unique<spdlog::pattern_formatter>();
      // The custom '*' flag supplies the capitalised level, and %n is the target name given to
      // logger_for.
      formatter->add_flag<UpperLevel>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%*][%n] %v");
      sink->set_formatter(std::move(formatter));
      sink->set_level(spdlog::level::info);
    }

    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks = std::move(sinks);
    // Cached loggers still hold the old sinks, so they are dropped and rebuilt on next use.
    s.loggers.clear();
    return {};
  } catch (const std::exception& e) {
    return fail(std::string("Logging kann nicht eingerichtet werden: ") + e.what());
  }
}

void shutdown_logging() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Flushing before clearing lets buffered records reach the file; a logger already handed to a
  // running write keeps its sinks alive through shared ownership.
  for (auto& [name, logger] : s.loggers) logger->flush();
  s.loggers.clear();
  s.sinks.clear();
}

void log_info(std::string_view message, std::string_view target) noexcept { write(spdlog::level::info, message, target); }
void log_warn(std::string_view message, std::string_view target) noexcept { write(spdlog::level::warn, message, target); }
void log_error(std::string_view message, std::string_view target) noexcept { write(spdlog::level::err, message, target); }
void log_debug(std::string_view message, std::string_view target) noexcept { write(spdlog::level::debug, message, target); }

}  // namespace tavrin
