#include "access.hpp"

#include <algorithm>

#include "identity.hpp"

namespace tavrin {

AccessRule::AccessRule(std::vector<std::string> allowed_origins) : origins_(std::move(allowed_origins)) {}

bool AccessRule::admits(const Caller& caller) const {
  // A subframe is refused even when its origin is allowed: the page's origin
  // check alone can be fooled by an iframe.
  if (caller.window != kMainWindow || !caller.main_frame || caller.origin.empty()) return false;
  return std::find(origins_.begin(), origins_.end(), caller.origin) != origins_.end();
}

}  // namespace tavrin
