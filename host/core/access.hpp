#pragma once
// The access rule for page calls: only the window `main`, only its main frame,
// only from the allowed origins.
#include <string>
#include <vector>

namespace tavrin {

struct Caller {
  std::string window;     // label of the calling window
  bool main_frame = false;
  std::string origin;     // origin of the calling document, as origin_of() writes it
};

class AccessRule {
 public:
  explicit AccessRule(std::vector<std::string> allowed_origins);
  bool admits(const Caller& caller) const;
  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
};

}  // namespace tavrin
