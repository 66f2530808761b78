/*
 * Checks that external_link lets web, mail and telephone links through unchanged and refuses
 * everything else, with the reason given at the start of the error.
 */
#include <gtest/gtest.h>

#include "updater/shell_open.hpp"

namespace tavrin::updater {
namespace {

TEST(ShellOpen, OnlyWebMailAndTelephoneLinksPass) {
  // The accepted links include upper-case schemes, an IPv6 host, a port, a query and fragment, and
  // characters a shell would interpret. None of these is a reason to refuse, and the result must
  // equal the input exactly.
  for (const char* ok : {"https://orvo.test/impressum", "http://127.0.0.1:8080/x?y=1#z", "HTTPS://Orvo.Test/",
                         "https://[::1]/", "mailto:support@orvo.test?subject=Hilfe", "tel:+4930123456", "TEL:0301234",
                         "https://orvo.test/a'b$(c)`d`;e|f"}) {
    auto r = external_link(ok);
    ASSERT_TRUE(r.ok()) << ok << ": " << r.error();
    EXPECT_EQ(r.value(), ok) << "the link goes on unchanged";
  }
  const std::string refused = "Nur Web-, Mail- und Telefonlinks können geöffnet werden";
  struct Case {
    const char* path;
    std::string error_start;
  };
  // The links that get the general refusal fail on their scheme: an unknown scheme, none at all
  // ("https//" has no colon), or a first character that is not a letter. The "Ungültiger Link"
  // links have an accepted scheme but no host, an empty rest, a blank or a newline.
  const std::vector<Case> cases = {
      {"file:///etc/passwd", refused},
      {"/etc/passwd", refused},
      {"~/.bashrc", refused},
      {"C:\\Windows\\system32\\calc.exe", refused},
      {"javascript:alert(1)", refused},
      {"data:text/html,<script>1</script>", refused},
      {"ftp://orvo.test/x", refused},
      {"smb://server/share", refused},
      {"callto:+4930123", refused},
      {"tavrin://app/index.html", refused},
      {"httpsx://orvo.test", refused},
      {"-https://orvo.test", refused},
      {"https//orvo.test", refused},
      {"https:orvo.test", "Ungültiger Link"},
      {"https:///etc/passwd", "Ungültiger Link"},
      {"http://", "Ungültiger Link"},
      {"https://@evil", "Ungültiger Link"},
      {"mailto:", "Ungültiger Link"},
      {"tel:", "Ungültiger Link"},
      {"https://orvo.test/a b", "Ungültiger Link"},
      {"https://orvo.test/\n--help", "Ungültiger Link"},
      {"", "Kein Link angegeben"},
  };
  for (const auto& c : cases) {
    auto r = external_link(c.path);
    ASSERT_FALSE(r.ok()) << '"' << c.path << '"';
    // Only the start of the error is compared, because the rest quotes the link.
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.path << ": " << r.error();
  }
}

}  // namespace
}  // namespace tavrin::updater
