#pragma once

// The test control surface of the simulated server: plain C functions that tests
// call (pytest through ctypes, GoogleTest directly). They are not part of the
// trading API and the module never calls them.
//
// Sessions are named by their number (1, 2, ... in order of creation); 0 names
// the session created last. Functions that take a session return 1 when they
// found it (and, for the fire functions, queued the event), else 0. Events are
// delivered on the session's dispatcher thread, never inside the call.

#define STANDIN_API extern "C" __attribute__((visibility("default")))

/// Number of the session created last (0 when none was).
STANDIN_API long long standin_last_session(void);
/// Where the session object handed out for the session lives (null once it is
/// released): tells whether a new session was made at a released one's address.
STANDIN_API const void *standin_session_object(long long session);

/// Waits until the session's dispatcher is idle, and its price-history thread
/// (0: every session's, and every released session has been torn down). 1 when idle, 0 on time-out or when
/// called on that dispatcher's own thread. Tests must not hold the interpreter
/// lock while waiting (ctypes.CDLL releases it).
STANDIN_API int standin_wait_idle(long long session, int timeout_ms);

/// The pthread id of the session's dispatcher thread (0 when unknown).
STANDIN_API unsigned long standin_dispatcher_thread(long long session);

/// Holds (1) or lets go (0) the session's dispatcher and its price-history
/// thread: while held, queued events and downloads wait.
STANDIN_API int standin_hold(long long session, int held);

/// The work queued on the session's price-history thread, not yet started
/// (downloads, instrument updates; 0 before the thread's first use, -1 for no
/// such session).
STANDIN_API int standin_history_queued(long long session);

/// Sets the session status to `status` (a K4VSessionStatus value) and tells the
/// session-status listeners.
STANDIN_API int standin_fire_status(long long session, int status);
/// Tells the session-status listeners that a login failed with `text`.
STANDIN_API int standin_fire_login_failed(long long session, const char *text);
/// The same for the chart session.
STANDIN_API int standin_fire_chart_status(long long session, int status);
STANDIN_API int standin_fire_chart_login_failed(long long session, const char *text);
/// Changes a system property and tells the system-properties listeners.
STANDIN_API int standin_fire_property_change(long long session, const char *name, const char *value);
/// The connection of a connected session drops and stays down for
/// `failing_attempts` reconnection attempts (see README).
STANDIN_API int standin_lose_connection(long long session, int failing_attempts);

/// The server changed the session's commissions: its commissions listeners are
/// told to compute them again.
STANDIN_API int standin_commissions_changed(long long session);

/// Makes the named operation ("IK4VSession::getToken", "CK4VTransport::createSession"
/// ...) fail `times` times (negative: until cleared) after `skip` good calls: an
/// object getter returns null, a function with a numeric result returns `value`.
STANDIN_API void standin_fault(const char *operation, double value, int skip, int times);
STANDIN_API void standin_clear_faults(void);

/// Live objects of one kind ("session", "session_core", "session_descriptor",
/// "session_descriptor_collection", "timeframe", "timeframe_collection",
/// "time_converter", "listener_ref", "row", "table_column",
/// "table_column_collection", "login_rules", "permission_checker",
/// "answer_response", "order_response_reader", "last_order_update_reader",
/// "market_data_reader", "market_data_snapshot_reader",
/// "system_properties_reader", "level2_reader").
STANDIN_API long long standin_live(const char *kind);
/// Two-call text of every kind's count, "kind count" a line: a null buffer gives
/// the size needed; else fills the buffer and returns the length, or -1 when it
/// is too small.
STANDIN_API int standin_ledger(char *buffer, int size);

/// Two-call text of the log of calls into the library, one call a line, as
/// `operation(arguments)`; strings in double quotes, null pointers as null.
STANDIN_API int standin_log(char *buffer, int size);
STANDIN_API void standin_log_clear(void);

/// A new collection of the server's timeframes (one reference for the caller),
/// as the request factory hands it out.
STANDIN_API void *standin_create_timeframe_collection(void);

// --- live tables (tables/) ----------------------------------------------------

/// The next load of the session's table manager fails for `table` (a K4VTable
/// value): the table ends FAILED and the manager TABLES_LOAD_FAILED.
STANDIN_API int standin_fail_table_load(long long session, int table);
/// The subscriptions of a table of the session's table manager: of an update
/// type (a K4VTableUpdateType value), or of the status for -1; -1 when the
/// session has no table manager.
STANDIN_API int standin_table_subscribers(long long session, int table, int update_type);
/// Waits until standin_table_subscribers gives `count`: 1 when it does, 0 on
/// time-out. Tests must not hold the interpreter lock while waiting.
STANDIN_API int standin_wait_table_subscribers(long long session, int table, int update_type, int count,
                                               int timeout_ms);
/// The row searches made on every live table so far.
STANDIN_API long long standin_table_searches(void);

// --- live prices ----------------------------------------------------------------

/// 1 while the thread that moves live prices runs (a logged-in session with
/// STANDIN_PRICES=live is watched), else 0.
STANDIN_API int standin_live_prices_running(void);
/// How many times the live-prices thread has moved prices since the process
/// started.
STANDIN_API long long standin_live_price_moves(void);
