#pragma once

// Error objects of the quotes library, for the library's own failures.

#include <dorlinth/IError.h>

namespace dorlinth {
namespace standin {

/// A new error holding one reference for the caller. The message is copied; a
/// null message stays null.
IError *createError(IError::Code code, int subCode, const char *message);

/// The number of error objects alive in the process (the ledger's "quotes_error").
long liveErrorCount();

} // namespace standin
} // namespace dorlinth

// Test controls (plain C names, so that a test can declare them itself).
extern "C" {
/// createError with a raw code, which may lie outside the known codes.
dorlinth::IError *standin_dorlinth_createError(int code, int subCode, const char *message);
long standin_dorlinth_liveErrorCount();
}
