#pragma once

#include <vantrel/IK4VRow.h>

/// A row of the summary table: the positions in one instrument, summed up.
/// Each getter reads the cell of its column: texts stay valid while the row
/// lives (null for an absent text), dates are OLE automation dates.
class IK4VSummaryRow : public IK4VRow
{
public:
    virtual const char *getOfferID() = 0;
    virtual int getDefaultSortOrder() = 0;
    virtual const char *getInstrument() = 0;
    virtual double getSellNetPL() = 0;
    virtual double getSellNetPLPip() = 0;
    virtual double getSellAmount() = 0;
    virtual double getSellAvgOpen() = 0;
    virtual double getBuyClose() = 0;
    virtual double getSellClose() = 0;
    virtual double getBuyAvgOpen() = 0;
    virtual double getBuyAmount() = 0;
    virtual double getBuyNetPL() = 0;
    virtual double getBuyNetPLPip() = 0;
    virtual double getAmount() = 0;
    virtual double getGrossPL() = 0;
    virtual double getNetPL() = 0;
    virtual double getRolloverInterestSum() = 0;
    virtual double getUsedMargin() = 0;
    virtual double getUsedMarginBuy() = 0;
    virtual double getUsedMarginSell() = 0;
    virtual double getCommission() = 0;
    virtual double getCloseCommission() = 0;
    virtual double getDividends() = 0;
};

/// A summary row as the live table holds it.
class IK4VSummaryTableRow : public IK4VSummaryRow
{
};
