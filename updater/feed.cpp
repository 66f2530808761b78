/*
 * Turns the release feed text into a Release for one platform key, which platform_key fixes at
 * compile time. parse_feed reads the top-level fields first (version, then the optional notes and
 * pub_date), then that platform's url and signature. The first missing or wrongly typed field ends
 * the parse with an error naming it. On success the parsed feed object is kept in raw.
 */
#include "feed.hpp"

#include <cctype>

namespace tavrin::updater {
namespace {

using Json = nlohmann::json;

// Optional text: absent or null is no value, anything but text is an error.
Result<std::optional<std::string>> optional_text(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  // Missing and JSON null both give an empty optional, so a feed may write "notes": null.
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail("Update-Feed: \"" + std::string(key) + "\" ist kein Text");
  return std::optional<std::string>(it->get<std::string>());
}

bool is_web_url(std::string_view url) {
  auto lower_prefix = [&](std::string_view p) {
    if (url.size() <= p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return lower_prefix("https://") || lower_prefix("http://");
}

}  // namespace

std::string_view platform_key() {
#if defined(_WIN32)
  return "windows-x86_64";
#else
  return "linux-x86_64";
#endif
}

Result<Release> parse_feed(std::string_view text, std::string_view platform) {
  // With exceptions switched off, malformed text yields a discarded value instead of throwing.
  Json feed = Json::parse(text, nullptr, false);
  if (feed.is_discarded()) return fail("Update-Feed ist kein gültiges JSON");
  if (!feed.is_object()) return fail("Update-Feed ist kein JSON-Objekt");

  Release r;
  auto version = feed.find("version");
  if (version == feed.end() || !version->is_string()) return fail("Update-Feed: \"version\" fehlt oder ist kein Text");
  r.version_text = version->get<std::string>();
  auto parsed = parse_version(r.version_text);
  if (!parsed) return fail("Update-Feed: Version \"" + r.version_text + "\" ist ungültig");
  r.version = *parsed;

  r.notes = TRY(optional_text(feed, "notes"));
  r.pub_date = TRY(optional_text(feed, "pub_date"));

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) return fail("Update-Feed: \"platforms\" fehlt");
  auto entry = platforms->find(platform);
  const std::string where = " für die Plattform " + std::string(platform);
  if (entry == platforms->end() || !entry->is_object()) return fail("Update-Feed: keine Angaben" + where);
  auto url = entry->find("url");
  // Only a non-empty text url passes; an empty string is reported as missing.
  if (url == entry->end() || !url->is_string() || url->get_ref<const std::string&>().empty()) {
    return fail("Update-Feed: \"url\" fehlt" + where);
  }
  r.url = url->get<std::string>();
  if (!is_web_url(r.url)) return fail("Update-Feed: \"url\"" + where + " ist keine http- oder https-Adresse");
  auto sig = entry->find("signature");
  if (sig == entry->end() || !sig->is_string() || sig->get_ref<const std::string&>().empty()) {
    return fail("Update-Feed: \"signature\" fehlt" + where);
  }
  r.signature = sig->get<std::string>();
  r.raw = std::move(feed);
  return r;
}

}  // namespace tavrin::updater
