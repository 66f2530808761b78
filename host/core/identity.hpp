#pragma once
// The application's identity and its one window, fixed at build time.
#include <string_view>

namespace tavrin {

inline constexpr std::string_view kProductName = "Orvo Tavrin";
inline constexpr std::string_view kProgramName = "Orvo-Tavrin";
inline constexpr std::string_view kVersion = "0.1.5";
inline constexpr std::string_view kIdentifier = "de.orv.tavrin";

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kWindowTitle = "Orvo Tavrin";
inline constexpr int kWindowWidth = 1180;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 360;
inline constexpr int kWindowMinHeight = 560;

// The switch of a silent start (autostart into the notification area).
inline constexpr std::string_view kMinimizedSwitch = "--minimized";

// The host's own origin that serves the embedded client files.
inline constexpr std::string_view kLocalScheme = "tavrin";
inline constexpr std::string_view kLocalHost = "app";
inline constexpr std::string_view kLocalOrigin = "tavrin://app";

inline constexpr std::string_view kDevServerUrl = "http://localhost:5173/";

}  // namespace tavrin
