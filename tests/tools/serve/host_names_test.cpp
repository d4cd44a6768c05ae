/*
 * Checks which package a request's Host header selects, and when its Origin header counts as that
 * Host's own origin. Tables of header values run against const HostNames objects, each built from
 * package keys, a listening address and a port. Resolve answers in two parts, a Match and a key
 * written through its second argument, and the shared Check function compares both for the tables
 * that name a key.
 */
#include "serve/host_names.h"

#include <gtest/gtest.h>

namespace qvapkg::tool {
namespace {

struct HostCase {
  const char* host;
  HostNames::Match match;
  // What the caller's string holds after the call: the package key for kKey, and "untouched" where
  // Resolve must leave it alone.
  const char* key;
};

void Check(const HostNames& names, const std::vector<HostCase>& cases) {
  for (const HostCase& test : cases) {
    // No package here has this name, so a Resolve that wrote to the string on kBare or kRefused,
    // even just to clear it, would be caught.
    std::string key = "untouched";
    EXPECT_EQ(names.Resolve(test.host, key), test.match) << test.host;
    EXPECT_EQ(key, test.key) << test.host;
  }
}

constexpr auto kKey = HostNames::Match::kKey;
constexpr auto kBare = HostNames::Match::kBare;
constexpr auto kRefused = HostNames::Match::kRefused;

TEST(HostNamesTest, OnePackageAnswersItsNamesOnItsPort) {
  // With one package, localhost and the listening address leave nothing to choose, so they give
  // kKey and not kBare.
  const HostNames names({"hello"}, "127.0.0.1", 8080);
  Check(names, {
                   {"127.0.0.1:8080", kKey, "hello"},
                   {"localhost:8080", kKey, "hello"},
                   {"LocalHost:8080", kKey, "hello"},
                   {"hello.localhost:8080", kKey, "hello"},
                   {"HELLO.localhost:8080", kKey, "hello"},
                   {" localhost:8080 ", kKey, "hello"},
                   // DNS rebinding: a foreign name that resolves to loopback.
                   {"attacker.example:8080", kRefused, "untouched"},
                   {"127.0.0.1.nip.io:8080", kRefused, "untouched"},
                   {"other.localhost:8080", kRefused, "untouched"},
                   {"localhost.:8080", kRefused, "untouched"},
                   // Another port, no port, malformed values.
                   {"127.0.0.1:8081", kRefused, "untouched"},
                   {"127.0.0.1", kRefused, "untouched"},
                   {"127.0.0.1:", kRefused, "untouched"},
                   {"127.0.0.1:80:8080", kRefused, "untouched"},
                   {"[127.0.0.1:8080", kRefused, "untouched"},
                   {"", kRefused, "untouched"},
               });
}

TEST(HostNamesTest, SeveralPackagesAreToldApartByName) {
  // Names match in any letter case, but the key comes back as it was given here: shop.localhost
  // yields "Shop".
  const HostNames names({"hello", "Shop"}, "127.0.0.1", 9000);
  Check(names, {
                   {"hello.localhost:9000", kKey, "hello"},
                   {"shop.localhost:9000", kKey, "Shop"},
                   {"127.0.0.1:9000", kBare, "untouched"},
                   {"localhost:9000", kBare, "untouched"},
                   {"hello.localhost:9001", kRefused, "untouched"},
               });
}

TEST(HostNamesTest, TheListeningAddressIsANameToo) {
  // 80 is the default port of http, which clients leave out of Host; the server on 8080 above
  // refuses a Host without a port.
  const HostNames v4({"app"}, "192.168.1.20", 80);
  Check(v4, {
                {"192.168.1.20", kKey, "app"},  // port 80 needs no port
                {"192.168.1.20:80", kKey, "app"},
                {"192.168.1.21:80", kRefused, "untouched"},
            });
  // The address is given without brackets, but a Host needs them around IPv6, since in ::1:8080
  // the port cannot be told from the address.
  const HostNames v6({"app"}, "::1", 8080);
  Check(v6, {
                {"[::1]:8080", kKey, "app"},
                {"[::1]:8081", kRefused, "untouched"},
                {"::1:8080", kRefused, "untouched"},
            });
}

// Listening on every address, a literal Host is one of the server's names
// only when it is the address the request arrived at.
TEST(HostNamesTest, TheAddressARequestArrivedAtIsANameToo) {
  const HostNames names({"app"}, "0.0.0.0", 8080);
  struct Case {
    const char* host;
    const char* local_address;
    HostNames::Match match;
  };
  const std::vector<Case> cases = {
      {"127.0.0.2:8080", "127.0.0.2", kKey},
      {"192.168.1.20:8080", "192.168.1.20", kKey},
      {"[fd00::2]:8080", "fd00::2", kKey},
      {"[FD00::2]:8080", "fd00::2", kKey},
      {"127.0.0.1:8080", "127.0.0.2", kKey},
      {"127.0.0.3:8080", "127.0.0.2", kRefused},
      {"127.0.0.2:8080", "", kRefused},
      {"127.0.0.2:8081", "127.0.0.2", kRefused},
      {"attacker.example:8080", "127.0.0.2", kRefused},
  };
  for (const Case& test : cases) {
    std::string key;
    EXPECT_EQ(names.Resolve(test.host, key, test.local_address), test.match)
        << test.host << " at " << test.local_address;
  }
}

TEST(HostNamesTest, SameOriginMeansTheHostsOwnOrigin) {
  const HostNames names({"hello", "shop"}, "127.0.0.1", 8080);
  const HostNames on_80({"app"}, "127.0.0.1", 80);
  struct Case {
    const HostNames* names;
    const char* origin;
    const char* host;
    bool same;
  };
  // Equal Origin and Host are not enough: the row where both carry the same foreign name expects
  // false, as that name is not the server's.
  const std::vector<Case> cases = {
      {&names, "http://hello.localhost:8080", "hello.localhost:8080", true},
      {&names, "HTTP://Hello.LocalHost:8080", "hello.localhost:8080", true},
      {&names, "http://shop.localhost:8080", "hello.localhost:8080", false},
      {&names, "http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {&names, "http://localhost:8080", "127.0.0.1:8080", false},
      {&names, "https://127.0.0.1:8080", "127.0.0.1:8080", false},
      {&names, "http://127.0.0.1:8081", "127.0.0.1:8080", false},
      {&names, "http://attacker.example:8080", "attacker.example:8080", false},
      {&names, "null", "127.0.0.1:8080", false},
      {&names, "", "127.0.0.1:8080", false},
      {&on_80, "http://127.0.0.1", "127.0.0.1", true},
      {&on_80, "http://127.0.0.1", "127.0.0.1:80", true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.names->IsSameOrigin(test.origin, test.host), test.same)
        << test.origin << " with Host " << test.host;
  }
}

}  // namespace
}  // namespace qvapkg::tool
