#pragma once
// Which addresses the page may hand to the system's default handler: web
// (http, https), mail (mailto) and telephone (tel) links, nothing else. No
// file paths, no other schemes, nothing that could reach a program's command line.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::updater {

// The link to open, or the reason it is refused.
Result<std::string> external_link(std::string_view path);

}  // namespace tavrin::updater
