#include "Clock.h"

#include <atomic>
#include <climits>
#include <ctime>

#include "../server/Settings.h"
#include "../server/Support.h"

namespace standin {
namespace clock {

namespace {

// The fixed time, or kSystem: the clock follows the system clock.
constexpr long long kSystem = LLONG_MIN;
std::atomic<long long> gFixed{kSystem};

} // namespace

void follow(const Settings &settings)
{
    gFixed.store(settings.fixedClock ? settings.clockUtcSeconds : kSystem);
}

long long nowSeconds()
{
    const long long fixed = gFixed.load();
    return fixed != kSystem ? fixed : static_cast<long long>(std::time(nullptr));
}

double nowOle() { return secondsToOle(nowSeconds()); }

} // namespace clock
} // namespace standin
