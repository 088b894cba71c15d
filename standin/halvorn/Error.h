#pragma once

// Error objects of the price-history library, for the library's own failures.

#include <halvorn/IError.h>

namespace halvorn {
namespace standin {

/// A new error holding one reference for the caller. The message is copied; a
/// null message stays null. `nested` (may be null) is the quotes-library error
/// behind this one: the new error takes over the caller's reference on it.
IError *createError(IError::Code code, const char *message, dorlinth::IError *nested);

/// The number of error objects alive in the process (the ledger's "history_error").
long liveErrorCount();

} // namespace standin
} // namespace halvorn

// Test controls (plain C names, so that a test can declare them itself).
extern "C" {
/// createError with a raw code, which may lie outside the known codes.
halvorn::IError *standin_halvorn_createError(int code, const char *message, dorlinth::IError *nested);
long standin_halvorn_liveErrorCount();
}
