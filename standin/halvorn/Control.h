#pragma once

// Test controls of the price-history library (plain C names, as those of the
// trading API in vantrel/control/Control.h). Communicators work on their
// session's price-history thread: standin_hold and standin_wait_idle of the
// session delay and await them; the faults are the server's (see Communicator.h).

#define STANDIN_HISTORY_API extern "C" __attribute__((visibility("default")))

/// The next download of any communicator fails (outcome 0) with an error of
/// `code` and `message` (null: none) carrying, for a `dorlinth_code` not
/// negative, a nested quotes-library error of that code and `sub_code`; is
/// cancelled (outcome 1); or completes without a response (outcome 2). Queued:
/// each call scripts one download more.
STANDIN_HISTORY_API void standin_history_next_download(int outcome, int code, const char *message,
                                                       int dorlinth_code, int sub_code);

/// The next communicator created fails its initialisation with such an error.
STANDIN_HISTORY_API void standin_history_next_init_fails(int code, const char *message, int dorlinth_code,
                                                         int sub_code);

/// Forgets the scripted downloads and initialisation failure.
STANDIN_HISTORY_API void standin_history_clear(void);
