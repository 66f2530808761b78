#pragma once
// How the host's subsystems join the application. Each one lives in its own
// library and its own subsystem_<name>.cpp here; the application calls them
// in the order of process start and start-up.
#include <QStringList>
#include <QWebEnginePage>
#include <functional>
#include <memory>

#include "core/app_handle.hpp"
#include "core/config.hpp"
#include "core/dispatch.hpp"
#include "core/events.hpp"
#include "core/result.hpp"

namespace tavrin::shell {

class MainWindow;

struct HostContext {
  Dispatcher& dispatcher;
  EventHub& hub;
  AppHandle& app;
  MainWindow& window;
  const HostConfig& config;
  const QStringList& args;  // this process's command line, program path first
  QWebEnginePage& page;      // the window's page (scripts, new-window requests)
  // Gives up the single-instance name, so that a new process started for a
  // restart runs instead of handing its arguments to this one.
  std::function<void()> release_instance;
};

class Subsystem {
 public:
  virtual ~Subsystem() = default;
  // Process start: plug-in services, shared state, command handlers. Nothing is logged yet.
  virtual void assemble(HostContext&) {}
  // The start-up step, on the main thread, after logging and the window. A
  // failure ends the program.
  virtual Result<void> start(HostContext&) { return {}; }
  // A second start's arguments (program path first); the window is brought
  // forward afterwards by the application.
  virtual void second_instance(HostContext&, const QStringList& /*args*/) {}
};

std::unique_ptr<Subsystem> make_telephony();  // dial-link service, registrations, link intake
std::unique_ptr<Subsystem> make_tray();       // notification-area icon with presence, autostart
std::unique_ptr<Subsystem> make_headset();    // telephony headset thread
std::unique_ptr<Subsystem> make_camera();     // camera relays and snapshots
std::unique_ptr<Subsystem> make_updater();    // shell opening, updater, process control

}  // namespace tavrin::shell
