#pragma once
// Registration of the program with the operating system as the handler of
// "tel" and "callto" links and as a telephony application. One backend per
// platform behind this interface.
#include <array>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::telephony {

inline constexpr std::array<std::string_view, 2> kSchemes{"tel", "callto"};

class Registration {
 public:
  virtual ~Registration() = default;
  // The program as handler of both schemes; the first failure ends it.
  virtual Result<void> register_schemes() = 0;
  // The program as a telephony application the user can choose as default.
  virtual Result<void> register_telephony_app() = 0;
  // Lets the user make the program the default for both schemes. Best effort:
  // never waits, never fails towards the caller.
  virtual void open_telephony_settings() = 0;
};

// The backend of the platform the program runs on.
std::unique_ptr<Registration> make_system_registration();

// Both registrations of every start; a failure is logged as a warning and the
// start goes on.
void register_with_system(Registration& registration);

}  // namespace tavrin::telephony
