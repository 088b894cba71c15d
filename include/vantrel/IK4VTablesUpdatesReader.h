#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VOfferRow;
class IK4VAccountRow;
class IK4VOrderRow;
class IK4VTradeRow;
class IK4VClosedTradeRow;
class IK4VMessageRow;

/// A batch of changes of the trading tables, in the order the server made them.
/// The row getters give the row of update `index` when it belongs to their table
/// (one reference for the caller), else null; an index outside the batch gives
/// null, UPDATE_UNKNOWN or TABLE_UNKNOWN.
class IK4VTablesUpdatesReader : public IAddRef
{
public:
    /// When the server made the changes, an OLE date.
    virtual double getServerTime() = 0;
    virtual int size() = 0;
    virtual K4VTableUpdateType getUpdateType(int index) = 0;
    virtual K4VTable getUpdateTable(int index) = 0;
    virtual IK4VOfferRow *getOfferRow(int index) = 0;
    virtual IK4VAccountRow *getAccountRow(int index) = 0;
    virtual IK4VOrderRow *getOrderRow(int index) = 0;
    virtual IK4VTradeRow *getTradeRow(int index) = 0;
    virtual IK4VClosedTradeRow *getClosedTradeRow(int index) = 0;
    virtual IK4VMessageRow *getMessageRow(int index) = 0;
};
