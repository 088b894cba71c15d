#pragma once

#include <string>

#include <vantrel/IK4VResponse.h>

#include "RequestsCommon.h"

namespace standin {
namespace requests {

/// The server's answer to a request: its type and the request's id.
class Response : public Counted<IK4VResponse, LiveKind::Response>
{
public:
    Response(K4VResponseType type, const std::string &requestId) : mType(type), mRequestId(requestId) {}

    K4VResponseType getType() override { return mType; }
    const char *getRequestId() override { return mRequestId.c_str(); }

private:
    const K4VResponseType mType;
    const std::string mRequestId;
};

} // namespace requests
} // namespace standin
