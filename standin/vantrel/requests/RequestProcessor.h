#pragma once

#include <string>

#include <vantrel/K4V2Enums.h>

#include "Request.h"
#include "RequestsServer.h"

namespace standin {
namespace requests {

/// How the server answers a request it was sent.
struct RequestOutcome
{
    bool completed = false;
    std::string error;                                    ///< why it failed
    K4VResponseType responseType = K4VResponseType::Unknown; ///< what a completion carries
};

/// Checks a sent request against the server's data (offers, accounts, limits,
/// connection) and tells how the server answers it. Has no effect of its own.
RequestOutcome evaluateRequest(RequestsServer &server, Request &request);

} // namespace requests
} // namespace standin
