#pragma once

#include <vantrel/IAddRef.h>
#include <vantrel/K4V2Enums.h>

class IK4VRow;
class IK4VTableColumnCollection;
class IK4VOfferRow;
class IK4VAccountRow;
class IK4VOrderRow;
class IK4VTradeRow;
class IK4VClosedTradeRow;
class IK4VMessageRow;

/// The rows of one trading table: the content of a table-refresh response, or a
/// live table of the table manager. Row and column indexes count from 0; an index
/// outside the reader gives null (rows, cells) or false (validity).
class IK4VGenericTableResponseReader : public IAddRef
{
public:
    /// The number of rows now.
    virtual int size() = 0;
    /// The columns of the rows, one reference for the caller; may be null.
    virtual IK4VTableColumnCollection *getColumns() = 0;
    /// The cell as IK4VRow::getCell gives it; valid while the reader lives.
    virtual const void *getCell(int row, int column) = 0;
    /// Whether the server sent a value for the cell.
    virtual bool isCellValid(int row, int column) = 0;
    virtual K4VTable getType() = 0;
    /// The row at `row`, one reference for the caller; may be null.
    virtual IK4VRow *getGenericRow(int row) = 0;
};

/// The readers of the six table-refresh responses: the same rows, typed.
class IK4VOffersTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VOfferRow *getRow(int row) = 0;
};

class IK4VAccountsTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VAccountRow *getRow(int row) = 0;
};

class IK4VOrdersTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VOrderRow *getRow(int row) = 0;
};

class IK4VTradesTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VTradeRow *getRow(int row) = 0;
};

class IK4VClosedTradesTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VClosedTradeRow *getRow(int row) = 0;
};

class IK4VMessagesTableResponseReader : public IK4VGenericTableResponseReader
{
public:
    virtual IK4VMessageRow *getRow(int row) = 0;
};
