// The list's time column from one wall-clock reading: the local time of the
// reading in 24 hours, whatever the zone and the program's locale.

#include "run/list_time.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace ql {
namespace {

TEST(ListTimeTextTest, LocalTimeOfDayOfTheReading) {
  struct Case {
    std::int64_t utc_us;
    std::int32_t utc_offset_s;
    const char* text;
  };
  constexpr std::int64_t kAfternoon = 1'765'371'757'000'000;  // 2025-12-10 13:02:37 UTC
  for (const Case& c :
       {Case{0, 0, "00:00:00"}, Case{kAfternoon, 0, "13:02:37"}, Case{kAfternoon, 3600, "14:02:37"},
        Case{kAfternoon, -5 * 3600, "08:02:37"},
        // A second is shown until it is over, not rounded up.
        Case{kAfternoon + 999'999, 3600, "14:02:37"},
        // The offset carries the local day over midnight either way.
        Case{1'800'000'000, -3600, "23:30:00"}, Case{84'600'000'000, 3600, "00:30:00"},
        // Before 1970 too: the last microsecond of 1969.
        Case{-1, 0, "23:59:59"}, Case{-86'400'000'001, 0, "23:59:59"}}) {
    SCOPED_TRACE(std::to_string(c.utc_us) + " " + std::to_string(c.utc_offset_s));
    EXPECT_EQ(ListTimeText(WallTime{c.utc_us, c.utc_offset_s}), c.text);
  }
}

// What the system clock reads, shown as the C library shows that same
// instant in the local zone with "%X" in the C locale: the two agree in
// every zone and under every locale the program may run in.
TEST(ListTimeTextTest, AgreesWithTheCLibraryForTheSystemClock) {
  const char* tzBefore = std::getenv("TZ");
  const std::string savedTz = tzBefore ? tzBefore : "";
  const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
  for (const char* zone :
       {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45"}) {
    setenv("TZ", zone, 1);
    tzset();
    // Whichever of these exists here; C.UTF-8 at least does on Debian.
    for (const char* name : {"en_US.UTF-8", "de_DE.UTF-8", "C.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) == nullptr) continue;
      std::locale::global(std::locale(name));
      SCOPED_TRACE(std::string(zone) + " " + name);
      const WallTime now = SystemWallClock().Now();
      const std::time_t seconds = now.utc_us / 1'000'000;
      std::tm local{};
      localtime_r(&seconds, &local);
      std::ostringstream want;
      want.imbue(std::locale::classic());
      want << std::put_time(&local, "%X");
      EXPECT_EQ(ListTimeText(now), want.str());
    }
  }
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, localeBefore.c_str());
  if (tzBefore)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace ql
