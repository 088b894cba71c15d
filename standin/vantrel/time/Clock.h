#pragma once

// The server clock: the one time every part of the simulated server reads
// (orders, trades, closed trades, offers, messages, value dates, the bar in
// progress, the session's server time, the quotes of the price path). It follows
// the system clock, or is set to STANDIN_SERVER_TIME, where it stands still or,
// with STANDIN_CLOCK=running, runs on from the moment it is set; each new
// session sets it from its settings, so the clock is the one of the session
// created last (a clock already running from the same time goes on running).

namespace standin {

struct Settings;

namespace clock {

/// Makes the clock follow `settings`: at their time when set (standing still or
/// running on from there), else the system clock.
void follow(const Settings &settings);

/// Now, in whole UTC seconds since 1970-01-01.
long long nowSeconds();

/// Now as an OLE date (UTC), whole seconds.
double nowOle();

} // namespace clock
} // namespace standin
