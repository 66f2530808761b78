/*
 * Finds the per-user XDG folders and handles the two layers of a desktop entry's Exec value.
 * exec_argument applies the Exec quoting first and then the file's string escapes.
 * desktop_entry_value undoes only the string escapes, so a value read back still carries its
 * quotes and doubled "%". write_file_atomically writes a hidden temporary file beside the target
 * and renames it over the target, so a reader sees either the old content or all of the new.
 */
#include "desktop_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace tavrin::xdg {
namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  return std::filesystem::temp_directory_path();
}

std::filesystem::path absolute_env(const char* name, const std::filesystem::path& fallback) {
  // Only a value starting with "/" counts, so XDG_DATA_HOME=data, an empty value or an unset one
  // all give the fallback.
  if (const char* value = std::getenv(name); value != nullptr && value[0] == '/') return value;
  return fallback;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Handles \s, \n, \t, \r and \\. Any other escape keeps both characters, and a backslash as the
// last character stays as it is, so "a\sb\;" becomes "a b\;".
std::string unescape_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    char next = raw[++i];
    switch (next) {
      case 's':
        out.push_back(' ');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        out.push_back('\\');
        out.push_back(next);
    }
  }
  return out;
}

}  // namespace

UserDirs user_dirs() {
  const std::filesystem::path home = home_dir();
  return {absolute_env("XDG_DATA_HOME", home / ".local" / "share"), absolute_env("XDG_CONFIG_HOME", home / ".config")};
}

Result<std::string> exec_argument(std::string_view arg) {
  // Any of these characters puts quotes around the whole argument. An empty argument is quoted as
  // well, so it still forms a word.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = arg.empty();
  for (char c : arg) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return fail("Der Programmpfad enthält Steuerzeichen und kann nicht eingetragen werden");
    }
    if (kReserved.find(c) != std::string_view::npos) quote = true;
  }
  // Quoted only where needed: xdg-mime reads the program of an entry as the
  // Exec line's first word, quotes and all, and would not find a quoted one.
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    // Quoting rule first, then the string escape of the backslash (which
    // turns one literal backslash into four characters in the file).
    if (c == '"' || c == '`' || c == '$') {
      // One backslash is the Exec quoting escape, and the string escape doubles it, so a double
      // quote is written as two backslashes and the quote.
      out += "\\\\";
      out.push_back(c);
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      // "%" starts a field code in an Exec line. "/opt/100%/x" becomes "/opt/100%%/x" without
      // quotes, because "%" is not reserved.
      out += "%%";
    } else {
      out.push_back(c);
    }
  }
  if (quote) out.push_back('"');
  return out;
}

// Every line starting with "[" ends the current group, and only the exact header [Desktop Entry]
// opens the group searched. Keys before any group or in [Desktop Action x] are skipped. The first
// line whose trimmed key equals `key` wins, so "Name[de]" never matches "Name".
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key) {
  bool in_entry = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    return unescape_string(trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(file.parent_path().string() + ": " + ec.message());

  // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) about `"..." + std::string(...)`.
  std::string hidden = ".";
  hidden += file.filename().string();
  hidden += ".XXXXXX";
  std::string temp = (file.parent_path() / hidden).string();
  // mkostemp writes the chosen name into its buffer, so it needs a writable, NUL-terminated copy.
  // The later unlink and rename use that copy.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(file.string() + ": " + errno_text(errno));

  auto give_up = [&](int error) -> Result<void> {
    ::close(fd);
    ::unlink(name.data());
    return fail(file.string() + ": " + errno_text(error));
  };
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkostemp creates the file readable by its owner alone.
  if (::fchmod(fd, 0644) != 0) return give_up(errno);
  // On disk before the rename, so a crash leaves the old file or the new one.
  if (::fsync(fd) != 0) return give_up(errno);
  // After close the descriptor is gone either way, so only the temporary file is removed here, not
  // handed to give_up.
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(name.data());
    return fail(file.string() + ": " + errno_text(error));
  }
  // When the rename fails, for example because a folder is in the target's place, the temporary
  // file is removed and the target keeps its old content.
  if (::rename(name.data(), file.c_str()) != 0) {
    int error = errno;
    ::unlink(name.data());
    return fail(file.string() + ": " + errno_text(error));
  }
  return {};
}

}  // namespace tavrin::xdg
