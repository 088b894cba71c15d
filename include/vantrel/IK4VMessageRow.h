#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the messages table.
class IK4VMessageRow : public IK4VRow
{
public:
    virtual const char *getMsgID() = 0;
};

/// A messages row as the table manager holds it.
class IK4VMessageTableRow : public IK4VMessageRow
{
};
