#pragma once

// The server clock: the one time every part of the simulated server reads
// (orders, trades, closed trades, offers, messages, value dates, the bar in
// progress, the session's server time). It follows the system clock, or stands
// still at STANDIN_SERVER_TIME; each new session sets it from its settings, so
// the clock is the one of the session created last.

namespace standin {

struct Settings;

namespace clock {

/// Makes the clock follow `settings`: fixed at their time when set, else the
/// system clock.
void follow(const Settings &settings);

/// Now, in whole UTC seconds since 1970-01-01.
long long nowSeconds();

/// Now as an OLE date (UTC), whole seconds.
double nowOle();

} // namespace clock
} // namespace standin
