#include "Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "../server/Settings.h"
#include "../server/Support.h"

namespace standin {
namespace clock {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct State
{
    std::mutex mutex;
    bool system = true;          // the system clock
    long long start = 0;         // else the time it was set to
    bool runs = false;           // running on from there
    SteadyClock::time_point set; // since this moment
};

State &state()
{
    static State *clock = new State(); // read by threads that may outlive static destruction
    return *clock;
}

} // namespace

void follow(const Settings &settings)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!settings.fixedClock)
    {
        s.system = true;
        return;
    }
    if (settings.clockRuns && !s.system && s.runs && s.start == settings.clockUtcSeconds)
        return; // already running from that time: it goes on
    s.system = false;
    s.start = settings.clockUtcSeconds;
    s.runs = settings.clockRuns;
    s.set = SteadyClock::now();
}

long long nowSeconds()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.system)
        return static_cast<long long>(std::time(nullptr));
    if (!s.runs)
        return s.start;
    return s.start + std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - s.set).count();
}

double nowOle() { return secondsToOle(nowSeconds()); }

} // namespace clock
} // namespace standin
