/*
 * Builds the restart plan. The program path goes through the `current` link of an update tree when
 * there is one, and the arguments after argv[0] are copied except exact matches of the minimized
 * switch and those starting with "tel:" or "callto:".
 */
#include "restart.hpp"

#include "core/identity.hpp"
#include "install.hpp"

namespace tavrin::updater {

RestartPlan plan_restart(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  RestartPlan plan;
  const std::filesystem::path root = update_root_of(program);
  plan.program = root.empty() ? program : root / "current" / program.filename();
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == kMinimizedSwitch || a.starts_with("tel:") || a.starts_with("callto:")) continue;
    plan.args.push_back(a);
  }
  return plan;
}

}  // namespace tavrin::updater
