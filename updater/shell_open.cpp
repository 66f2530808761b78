/*
 * Decides whether a link may be handed on. The result is either the link unchanged or a German
 * refusal. The checks run in this order: an empty link, any blank or control byte, then a scheme
 * before the first colon that must start with a letter and hold only letters, digits, '+', '-' and
 * '.', and last the rules of the scheme itself. The scheme is compared in lower case.
 */
#include "shell_open.hpp"

#include <cctype>

namespace tavrin::updater {
namespace {

// This tests ASCII letters only, so the result does not depend on the locale.
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Result<std::string> external_link(std::string_view path) {
  constexpr std::string_view kRefused = "Nur Web-, Mail- und Telefonlinks können geöffnet werden";
  // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) about `"..." + std::string(...)`.
  std::string shown = "\"";
  // A refusal quotes at most the first 200 characters of the link.
  shown += path.substr(0, 200);
  shown += '"';
  if (path.empty()) return fail("Kein Link angegeben");
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    // Bytes above 0x7f pass this check; only blanks, control bytes and DEL are refused.
    if (u <= 0x20 || u == 0x7f) return fail("Ungültiger Link " + shown + ": Leer- oder Steuerzeichen");
  }
  const auto colon = path.find(':');
  // "/etc/passwd" has no colon, and "-https:" starts with a character that is not a letter.
  // "C:\..." passes this step, but its scheme "c" is refused at the end.
  if (colon == std::string_view::npos || colon == 0 || !alpha(path[0])) return fail(std::string(kRefused) + ": " + shown);
  std::string scheme;
  for (char c : path.substr(0, colon)) {
    if (!alpha(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return fail(std::string(kRefused) + ": " + shown);
    }
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string_view rest = path.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // An authority must follow: "http:foo" or "https:///x" name no host.
    if (rest.size() < 3 || rest.substr(0, 2) != "//" || std::string_view("/?#@:").find(rest[2]) != std::string_view::npos) {
      return fail("Ungültiger Link " + shown + ": keine Adresse");
    }
    // The link is returned as given, with its scheme in its original case.
    return std::string(path);
  }
  if (scheme == "mailto" || scheme == "tel") {
    if (rest.empty()) return fail("Ungültiger Link " + shown + ": leer");
    return std::string(path);
  }
  return fail(std::string(kRefused) + ": " + shown);
}

}  // namespace tavrin::updater
