/*
 * Tests has_switch, which matches a switch only as a whole token in a flags string, and
 * choose_scene_renderer, which picks software painting for a disabled GPU or a known software
 * OpenGL renderer unless a backend is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/rendering.hpp"

namespace tavrin {
namespace {

TEST(Rendering, SwitchesAreWholeTokens) {
  const std::vector<std::tuple<std::string, bool>> cases = {
      {"--disable-gpu", true},
      {"  --foo --disable-gpu\t--bar", true},
      {"--disable-gpu=1", true},
      {"--disable-gpu-compositing", false},
      {"--no-disable-gpu", false},
      {"--disable-features=WebRtcHideLocalIpsWithMdns", false},
      {"", false},
  };
  for (const auto& [flags, expected] : cases) EXPECT_EQ(has_switch(flags, "--disable-gpu"), expected) << flags;
}

TEST(Rendering, ChoosesCpuPaintingOnlyWithoutARealGpu) {
  using enum SceneRenderer;
  struct Case {
    std::string flags, backend, gl;
    SceneRenderer expected;
  };
  // Software comes from the disable switch or a software rasteriser's renderer string; hardware
  // vendor strings give Default.
  const std::vector<Case> cases = {
      {"--disable-gpu", "", "", Software},
      {"", "", "llvmpipe (LLVM 15.0.6, 256 bits)", Software},
      {"", "", "Mesa softpipe", Software},
      {"", "", "Google SwiftShader", Software},
      {"", "", "Microsoft Basic Render Driver", Software},
      {"", "", "GDI Generic", Software},
      {"", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Default},
      {"", "", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Default},
      // No OpenGL at all says nothing about Direct3D or Vulkan: Qt decides.
      {"", "", "", Default},
      // What the user set wins, whatever the machine.
      {"--disable-gpu", "opengl", "llvmpipe", Default},
      {"", "software", "NVIDIA GeForce RTX 3060/PCIe/SSE2", Default},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_scene_renderer(c.flags, c.backend, c.gl), c.expected) << c.flags << " | " << c.backend << " | " << c.gl;
  }
}

}  // namespace
}  // namespace tavrin
