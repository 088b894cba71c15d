#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

/// The server's answer to a request, or an unsolicited update of the tables.
/// The response readers read what it carries.
class IK4VResponse : public IAddRef
{
public:
    virtual K4VResponseType getType() = 0;
    /// The id of the request it answers (empty for unsolicited updates); valid
    /// while the response lives.
    virtual const char *getRequestId() = 0;
};
