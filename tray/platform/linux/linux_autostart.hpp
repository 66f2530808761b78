#pragma once
// Autostart on Linux: a desktop entry in the user's autostart folder, whose
// Exec line carries the switch of a silent start.
#include <filesystem>

#include "tray/autostart_store.hpp"

namespace tavrin::tray {

class LinuxAutostartStore final : public AutostartStore {
 public:
  explicit LinuxAutostartStore(std::filesystem::path file) : file_(std::move(file)) {}

  // The Exec line; an entry marked Hidden counts as removed, as session managers treat it.
  std::optional<std::string> read() override;
  Result<void> enable(const ProgramPath& program, bool minimized) override;
  Result<void> disable() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace tavrin::tray
