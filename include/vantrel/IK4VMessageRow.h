#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the messages table: a message for the user.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VMessageRow : public IK4VRow
{
public:
    virtual const char *getMsgID() = 0;
    virtual double getTime() = 0;
    virtual const char *getFrom() = 0;
    virtual const char *getType() = 0;
    virtual const char *getFeature() = 0;
    virtual const char *getText() = 0;
    virtual const char *getSubject() = 0;
    virtual bool getHTMLFragmentFlag() = 0;
};

/// A messages row as the live table holds it.
class IK4VMessageTableRow : public IK4VMessageRow
{
};
