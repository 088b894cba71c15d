/*
 * Typed read access to the rows of seven tables: offers, accounts, orders, trades, closed trades,
 * messages and summary. For each table, a template named after it with the suffix RowOf holds the
 * getters that both row kinds share. Two final classes instantiate that template: one with the
 * plain row interface and one with the table-row interface, and the table-row class adds any
 * further columns. Every getter works the same way. It passes that table's column constant from
 * CellIndexes.h to one of the RowBase accessors text, real, integer, boolean or valid, chosen by
 * the getter's return type. Each class inherits RowBase's constructors unchanged and adds no
 * fields.
 */
#pragma once

// The rows of the seven trading tables: for each table a row class (as responses
// and updates carry it) and a table-row class (as the live table holds it), over
// the shared row snapshot of Row.h. The getters read the cell of their column.

#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VTradeRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VSummaryRow.h>

#include "CellIndexes.h"
#include "Row.h"

namespace standin {
namespace rows {

// Getters shared by both offer rows. The template is instantiated twice, with IK4VOfferRow and
// IK4VOfferTableRow. Because of override, every getter here must match a virtual in both base
// chains, and a name or signature missing from either one is a compile error in that
// instantiation. RowBase<I> is a dependent base, so unqualified lookup would not find text, real
// or integer; that is why every call goes through this->.
template <class I>
class OfferRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    // The accessor follows the return type: const char * getters use text, double getters use real
    // and int getters use integer. Every index here comes from the offers namespace, which keeps
    // each getter tied to this table's own column list.
    const char *getOfferID() override { return this->text(offers::OfferID); }
    const char *getInstrument() override { return this->text(offers::Instrument); }
    const char *getQuoteID() override { return this->text(offers::QuoteID); }
    double getBid() override { return this->real(offers::Bid); }
    double getAsk() override { return this->real(offers::Ask); }
    double getLow() override { return this->real(offers::Low); }
    double getHigh() override { return this->real(offers::High); }
    int getVolume() override { return this->integer(offers::Volume); }
    // Time is returned as double through real, like the two expire dates below. ValueDate is read
    // as text, so the date-like columns of one row do not share a single format.
    double getTime() override { return this->real(offers::Time); }
    const char *getBidTradable() override { return this->text(offers::BidTradable); }
    const char *getAskTradable() override { return this->text(offers::AskTradable); }
    double getSellInterest() override { return this->real(offers::SellInterest); }
    double getBuyInterest() override { return this->real(offers::BuyInterest); }
    const char *getContractCurrency() override { return this->text(offers::ContractCurrency); }
    int getDigits() override { return this->integer(offers::Digits); }
    double getPointSize() override { return this->real(offers::PointSize); }
    const char *getSubscriptionStatus() override { return this->text(offers::SubscriptionStatus); }
    int getInstrumentType() override { return this->integer(offers::InstrumentType); }
    int getContractMultiplier() override { return this->integer(offers::ContractMultiplier); }
    const char *getTradingStatus() override { return this->text(offers::TradingStatus); }
    const char *getValueDate() override { return this->text(offers::ValueDate); }
    const char *getBidID() override { return this->text(offers::BidID); }
    const char *getAskID() override { return this->text(offers::AskID); }
    double getBidExpireDate() override { return this->real(offers::BidExpireDate); }
    double getAskExpireDate() override { return this->real(offers::AskExpireDate); }
    double getDividendSell() override { return this->real(offers::DividendSell); }
    double getDividendBuy() override { return this->real(offers::DividendBuy); }
    // Each offer column read above has a matching isValid check that passes the same index to
    // valid. A caller can therefore test a cell before using its getter. Of the seven tables, only
    // the offer classes expose such checks.
    bool isOfferIDValid() override { return this->valid(offers::OfferID); }
    bool isInstrumentValid() override { return this->valid(offers::Instrument); }
    bool isQuoteIDValid() override { return this->valid(offers::QuoteID); }
    bool isBidValid() override { return this->valid(offers::Bid); }
    bool isAskValid() override { return this->valid(offers::Ask); }
    bool isLowValid() override { return this->valid(offers::Low); }
    bool isHighValid() override { return this->valid(offers::High); }
    bool isVolumeValid() override { return this->valid(offers::Volume); }
    bool isTimeValid() override { return this->valid(offers::Time); }
    bool isBidTradableValid() override { return this->valid(offers::BidTradable); }
    bool isAskTradableValid() override { return this->valid(offers::AskTradable); }
    bool isSellInterestValid() override { return this->valid(offers::SellInterest); }
    bool isBuyInterestValid() override { return this->valid(offers::BuyInterest); }
    bool isContractCurrencyValid() override { return this->valid(offers::ContractCurrency); }
    bool isDigitsValid() override { return this->valid(offers::Digits); }
    bool isPointSizeValid() override { return this->valid(offers::PointSize); }
    bool isSubscriptionStatusValid() override { return this->valid(offers::SubscriptionStatus); }
    bool isInstrumentTypeValid() override { return this->valid(offers::InstrumentType); }
    bool isContractMultiplierValid() override { return this->valid(offers::ContractMultiplier); }
    bool isTradingStatusValid() override { return this->valid(offers::TradingStatus); }
    bool isValueDateValid() override { return this->valid(offers::ValueDate); }
    bool isBidIDValid() override { return this->valid(offers::BidID); }
    bool isAskIDValid() override { return this->valid(offers::AskID); }
    bool isBidExpireDateValid() override { return this->valid(offers::BidExpireDate); }
    bool isAskExpireDateValid() override { return this->valid(offers::AskExpireDate); }
    bool isDividendSellValid() override { return this->valid(offers::DividendSell); }
    bool isDividendBuyValid() override { return this->valid(offers::DividendBuy); }
};

// Plain offer row: the shared getters bound to IK4VOfferRow, with nothing added.
class OfferRow final : public OfferRowOf<IK4VOfferRow>
{
public:
    using OfferRowOf::OfferRowOf;
};

// Offer row of the live table: the shared getters plus the columns below, which only the table-row
// interface needs. Here OfferRowOf names the base through its injected class name, so the template
// argument is not repeated in the using-declaration.
class OfferTableRow final : public OfferRowOf<IK4VOfferTableRow>
{
public:
    using OfferRowOf::OfferRowOf;

    // PipCost is the one table-only offer column with no isValid counterpart; each of its six
    // neighbours below has one.
    double getPipCost() override { return this->real(offers::PipCost); }
    // The change directions are read as plain int through integer, with no mapping applied in this
    // class.
    int getBidChangeDirection() override { return this->integer(offers::BidChangeDirection); }
    int getAskChangeDirection() override { return this->integer(offers::AskChangeDirection); }
    int getHiChangeDirection() override { return this->integer(offers::HiChangeDirection); }
    int getLowChangeDirection() override { return this->integer(offers::LowChangeDirection); }
    int getDefaultSortOrder() override { return this->integer(offers::DefaultSortOrder); }
    int getFractionalPipSize() override { return this->integer(offers::FractionalPipSize); }
    bool isBidChangeDirectionValid() override { return this->valid(offers::BidChangeDirection); }
    bool isAskChangeDirectionValid() override { return this->valid(offers::AskChangeDirection); }
    bool isHiChangeDirectionValid() override { return this->valid(offers::HiChangeDirection); }
    bool isLowChangeDirectionValid() override { return this->valid(offers::LowChangeDirection); }
    bool isDefaultSortOrderValid() override { return this->valid(offers::DefaultSortOrder); }
    bool isFractionalPipSizeValid() override { return this->valid(offers::FractionalPipSize); }
};

// Getters shared by both account rows, instantiated with IK4VAccountRow and IK4VAccountTableRow as
// the offer ones are. Unlike the offer classes, no column here has a validity check, so the
// getter's result is all a caller receives.
template <class I>
class AccountRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getAccountID() override { return this->text(accounts::AccountID); }
    const char *getAccountName() override { return this->text(accounts::AccountName); }
    const char *getAccountKind() override { return this->text(accounts::AccountKind); }
    double getBalance() override { return this->real(accounts::Balance); }
    double getNonTradeEquity() override { return this->real(accounts::NonTradeEquity); }
    double getM2MEquity() override { return this->real(accounts::M2MEquity); }
    // MarginCallFlag comes back as text, while MaintenanceFlag below goes through boolean. The two
    // flag columns of this table are therefore returned in different types.
    const char *getMarginCallFlag() override { return this->text(accounts::MarginCallFlag); }
    // LastMarginCallDate is a double read through real, matching the offer times rather than the
    // text ValueDate columns.
    double getLastMarginCallDate() override { return this->real(accounts::LastMarginCallDate); }
    const char *getMaintenanceType() override { return this->text(accounts::MaintenanceType); }
    int getAmountLimit() override { return this->integer(accounts::AmountLimit); }
    int getBaseUnitSize() override { return this->integer(accounts::BaseUnitSize); }
    bool getMaintenanceFlag() override { return this->boolean(accounts::MaintenanceFlag); }
    const char *getManagerAccountID() override { return this->text(accounts::ManagerAccountID); }
    const char *getLeverageProfileID() override { return this->text(accounts::LeverageProfileID); }
    double getHedgeMarginPCT() override { return this->real(accounts::HedgeMarginPCT); }
    const char *getATPID() override { return this->text(accounts::ATPID); }
    const char *getARPID() override { return this->text(accounts::ARPID); }
};

// Plain account row: the shared getters only.
class AccountRow final : public AccountRowOf<IK4VAccountRow>
{
public:
    using AccountRowOf::AccountRowOf;
};

// Live-table account row. It adds the margin, equity and P/L columns below, which only
// IK4VAccountTableRow declares.
class AccountTableRow final : public AccountRowOf<IK4VAccountTableRow>
{
public:
    using AccountRowOf::AccountRowOf;

    double getUsedMargin() override { return this->real(accounts::UsedMargin); }
    double getUsedMargin3() override { return this->real(accounts::UsedMargin3); }
    double getEquity() override { return this->real(accounts::Equity); }
    double getDayPL() override { return this->real(accounts::DayPL); }
    double getUsableMargin() override { return this->real(accounts::UsableMargin); }
    double getGrossPL() override { return this->real(accounts::GrossPL); }
    // The two percentage columns are int through integer, unlike the double margin and equity
    // columns above them.
    int getUsableMarginInPercentage() override { return this->integer(accounts::UsableMarginInPercentage); }
    int getUsableMaintMarginInPercentage() override { return this->integer(accounts::UsableMaintMarginInPercentage); }
};

// Getters shared by both order rows, instantiated with IK4VOrderRow and IK4VOrderTableRow. Text,
// double, int and bool columns are mixed, so the return type of each interface method decides
// which accessor it must use.
template <class I>
class OrderRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getOrderID() override { return this->text(orders::OrderID); }
    const char *getRequestID() override { return this->text(orders::RequestID); }
    double getRate() override { return this->real(orders::Rate); }
    double getExecutionRate() override { return this->real(orders::ExecutionRate); }
    double getRateMin() override { return this->real(orders::RateMin); }
    double getRateMax() override { return this->real(orders::RateMax); }
    const char *getTradeID() override { return this->text(orders::TradeID); }
    const char *getAccountID() override { return this->text(orders::AccountID); }
    const char *getAccountName() override { return this->text(orders::AccountName); }
    const char *getOfferID() override { return this->text(orders::OfferID); }
    // NetQuantity is returned as bool through boolean, not as a number. The int quantity columns
    // are Amount, OriginAmount and FilledAmount.
    bool getNetQuantity() override { return this->boolean(orders::NetQuantity); }
    const char *getBuySell() override { return this->text(orders::BuySell); }
    const char *getStage() override { return this->text(orders::Stage); }
    const char *getType() override { return this->text(orders::Type); }
    const char *getStatus() override { return this->text(orders::Status); }
    double getStatusTime() override { return this->real(orders::StatusTime); }
    int getAmount() override { return this->integer(orders::Amount); }
    double getLifetime() override { return this->real(orders::Lifetime); }
    // AtMarket and Lifetime are double through real, while TrailStep below is int and TrailRate
    // double. The trail step and rate of one order therefore come back in different types.
    double getAtMarket() override { return this->real(orders::AtMarket); }
    int getTrailStep() override { return this->integer(orders::TrailStep); }
    double getTrailRate() override { return this->real(orders::TrailRate); }
    const char *getTimeInForce() override { return this->text(orders::TimeInForce); }
    const char *getAccountKind() override { return this->text(orders::AccountKind); }
    const char *getRequestTXT() override { return this->text(orders::RequestTXT); }
    const char *getContingentOrderID() override { return this->text(orders::ContingentOrderID); }
    int getContingencyType() override { return this->integer(orders::ContingencyType); }
    const char *getPrimaryID() override { return this->text(orders::PrimaryID); }
    int getOriginAmount() override { return this->integer(orders::OriginAmount); }
    int getFilledAmount() override { return this->integer(orders::FilledAmount); }
    // WorkingIndicator is the second bool column of an order, also read through boolean.
    bool getWorkingIndicator() override { return this->boolean(orders::WorkingIndicator); }
    const char *getPegType() override { return this->text(orders::PegType); }
    double getPegOffset() override { return this->real(orders::PegOffset); }
    double getPegOffsetMin() override { return this->real(orders::PegOffsetMin); }
    double getPegOffsetMax() override { return this->real(orders::PegOffsetMax); }
    // ExpireDate is a double through real, while ValueDate just below is text.
    double getExpireDate() override { return this->real(orders::ExpireDate); }
    const char *getValueDate() override { return this->text(orders::ValueDate); }
    const char *getParties() override { return this->text(orders::Parties); }
    // Side is an int column read through integer, kept separate from the text BuySell column
    // above.
    int getSide() override { return this->integer(orders::Side); }
};

// Plain order row: the shared getters bound to IK4VOrderRow.
class OrderRow final : public OrderRowOf<IK4VOrderRow>
{
public:
    using OrderRowOf::OrderRowOf;
};

// Live-table order row. It adds the attached stop and limit columns below, which only
// IK4VOrderTableRow declares.
class OrderTableRow final : public OrderRowOf<IK4VOrderTableRow>
{
public:
    using OrderRowOf::OrderRowOf;

    // Stop and Limit are double rates, and their order IDs are text. TypeStop, TypeLimit and
    // StopTrailStep are int, while StopTrailRate is double.
    double getStop() override { return this->real(orders::Stop); }
    double getLimit() override { return this->real(orders::Limit); }
    const char *getStopOrderID() override { return this->text(orders::StopOrderID); }
    const char *getLimitOrderID() override { return this->text(orders::LimitOrderID); }
    int getTypeStop() override { return this->integer(orders::TypeStop); }
    int getTypeLimit() override { return this->integer(orders::TypeLimit); }
    int getStopTrailStep() override { return this->integer(orders::StopTrailStep); }
    double getStopTrailRate() override { return this->real(orders::StopTrailRate); }
};

// Getters shared by both trade rows, instantiated with IK4VTradeRow and IK4VTradeTableRow. Amount
// is int through integer, while the rate, time, commission and interest columns are double through
// real.
template <class I>
class TradeRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getTradeID() override { return this->text(trades::TradeID); }
    const char *getAccountID() override { return this->text(trades::AccountID); }
    const char *getAccountName() override { return this->text(trades::AccountName); }
    const char *getAccountKind() override { return this->text(trades::AccountKind); }
    const char *getOfferID() override { return this->text(trades::OfferID); }
    int getAmount() override { return this->integer(trades::Amount); }
    const char *getBuySell() override { return this->text(trades::BuySell); }
    double getOpenRate() override { return this->real(trades::OpenRate); }
    double getOpenTime() override { return this->real(trades::OpenTime); }
    const char *getOpenQuoteID() override { return this->text(trades::OpenQuoteID); }
    const char *getOpenOrderID() override { return this->text(trades::OpenOrderID); }
    const char *getOpenOrderReqID() override { return this->text(trades::OpenOrderReqID); }
    const char *getOpenOrderRequestTXT() override { return this->text(trades::OpenOrderRequestTXT); }
    double getCommission() override { return this->real(trades::Commission); }
    double getRolloverInterest() override { return this->real(trades::RolloverInterest); }
    const char *getTradeIDOrigin() override { return this->text(trades::TradeIDOrigin); }
    const char *getValueDate() override { return this->text(trades::ValueDate); }
    const char *getParties() override { return this->text(trades::Parties); }
    double getDividends() override { return this->real(trades::Dividends); }
};

// Plain trade row: the shared getters bound to IK4VTradeRow.
class TradeRow final : public TradeRowOf<IK4VTradeRow>
{
public:
    using TradeRowOf::TradeRowOf;
};

// Live-table trade row. It adds the columns below, among them Instrument, which plain trade rows
// do not expose.
class TradeTableRow final : public TradeRowOf<IK4VTradeTableRow>
{
public:
    using TradeRowOf::TradeRowOf;

    // The P/L, margin, close and attached stop and limit values are double through real. TrailStep
    // is the one int among them.
    double getUsedMargin() override { return this->real(trades::UsedMargin); }
    double getPL() override { return this->real(trades::PL); }
    double getGrossPL() override { return this->real(trades::GrossPL); }
    double getClose() override { return this->real(trades::Close); }
    double getStop() override { return this->real(trades::Stop); }
    double getLimit() override { return this->real(trades::Limit); }
    const char *getStopOrderID() override { return this->text(trades::StopOrderID); }
    const char *getLimitOrderID() override { return this->text(trades::LimitOrderID); }
    const char *getInstrument() override { return this->text(trades::Instrument); }
    double getTrailRate() override { return this->real(trades::TrailRate); }
    int getTrailStep() override { return this->integer(trades::TrailStep); }
    double getCloseCommission() override { return this->real(trades::CloseCommission); }
};

// Getters shared by both closed-trade rows. The open and close sides come in matching groups
// (rate, quote ID, time, order ID, request ID, request text and parties), and each side is read
// the same way.
template <class I>
class ClosedTradeRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getTradeID() override { return this->text(closedTrades::TradeID); }
    const char *getAccountID() override { return this->text(closedTrades::AccountID); }
    const char *getAccountName() override { return this->text(closedTrades::AccountName); }
    const char *getAccountKind() override { return this->text(closedTrades::AccountKind); }
    const char *getOfferID() override { return this->text(closedTrades::OfferID); }
    int getAmount() override { return this->integer(closedTrades::Amount); }
    const char *getBuySell() override { return this->text(closedTrades::BuySell); }
    double getGrossPL() override { return this->real(closedTrades::GrossPL); }
    double getCommission() override { return this->real(closedTrades::Commission); }
    double getRolloverInterest() override { return this->real(closedTrades::RolloverInterest); }
    double getOpenRate() override { return this->real(closedTrades::OpenRate); }
    const char *getOpenQuoteID() override { return this->text(closedTrades::OpenQuoteID); }
    double getOpenTime() override { return this->real(closedTrades::OpenTime); }
    const char *getOpenOrderID() override { return this->text(closedTrades::OpenOrderID); }
    const char *getOpenOrderReqID() override { return this->text(closedTrades::OpenOrderReqID); }
    const char *getOpenOrderRequestTXT() override { return this->text(closedTrades::OpenOrderRequestTXT); }
    const char *getOpenOrderParties() override { return this->text(closedTrades::OpenOrderParties); }
    double getCloseRate() override { return this->real(closedTrades::CloseRate); }
    const char *getCloseQuoteID() override { return this->text(closedTrades::CloseQuoteID); }
    double getCloseTime() override { return this->real(closedTrades::CloseTime); }
    const char *getCloseOrderID() override { return this->text(closedTrades::CloseOrderID); }
    const char *getCloseOrderReqID() override { return this->text(closedTrades::CloseOrderReqID); }
    const char *getCloseOrderRequestTXT() override { return this->text(closedTrades::CloseOrderRequestTXT); }
    const char *getCloseOrderParties() override { return this->text(closedTrades::CloseOrderParties); }
    const char *getTradeIDOrigin() override { return this->text(closedTrades::TradeIDOrigin); }
    // TradeIDRemain exists only in the closed-trade columns; the open-trade classes have
    // TradeIDOrigin alone.
    const char *getTradeIDRemain() override { return this->text(closedTrades::TradeIDRemain); }
    const char *getValueDate() override { return this->text(closedTrades::ValueDate); }
    double getDividends() override { return this->real(closedTrades::Dividends); }
};

// Plain closed-trade row: the shared getters bound to IK4VClosedTradeRow.
class ClosedTradeRow final : public ClosedTradeRowOf<IK4VClosedTradeRow>
{
public:
    using ClosedTradeRowOf::ClosedTradeRowOf;
};

// Live-table closed-trade row. It adds PL, NetPL and Instrument.
class ClosedTradeTableRow final : public ClosedTradeRowOf<IK4VClosedTradeTableRow>
{
public:
    using ClosedTradeRowOf::ClosedTradeRowOf;

    double getPL() override { return this->real(closedTrades::PL); }
    const char *getInstrument() override { return this->text(closedTrades::Instrument); }
    double getNetPL() override { return this->real(closedTrades::NetPL); }
};

// Getters shared by both message rows. Time is double through real and HTMLFragmentFlag is bool
// through boolean; every other column is text.
template <class I>
class MessageRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getMsgID() override { return this->text(messages::MsgID); }
    double getTime() override { return this->real(messages::Time); }
    const char *getFrom() override { return this->text(messages::From); }
    const char *getType() override { return this->text(messages::Type); }
    const char *getFeature() override { return this->text(messages::Feature); }
    const char *getText() override { return this->text(messages::Text); }
    const char *getSubject() override { return this->text(messages::Subject); }
    bool getHTMLFragmentFlag() override { return this->boolean(messages::HTMLFragmentFlag); }
};

// Plain message row: the shared getters bound to IK4VMessageRow.
class MessageRow final : public MessageRowOf<IK4VMessageRow>
{
public:
    using MessageRowOf::MessageRowOf;
};

// Live-table message row. It adds nothing over the plain row; the two differ only in the interface
// they implement.
class MessageTableRow final : public MessageRowOf<IK4VMessageTableRow>
{
public:
    using MessageRowOf::MessageRowOf;
};

// Getters shared by both summary rows. Every amount here, including SellAmount, BuyAmount and
// Amount, is double through real, whereas the order and trade Amount columns are int.
// DefaultSortOrder is the only int column.
template <class I>
class SummaryRowOf : public RowBase<I>
{
public:
    using RowBase<I>::RowBase;

    const char *getOfferID() override { return this->text(summary::OfferID); }
    int getDefaultSortOrder() override { return this->integer(summary::DefaultSortOrder); }
    const char *getInstrument() override { return this->text(summary::Instrument); }
    double getSellNetPL() override { return this->real(summary::SellNetPL); }
    double getSellNetPLPip() override { return this->real(summary::SellNetPLPip); }
    double getSellAmount() override { return this->real(summary::SellAmount); }
    double getSellAvgOpen() override { return this->real(summary::SellAvgOpen); }
    double getBuyClose() override { return this->real(summary::BuyClose); }
    double getSellClose() override { return this->real(summary::SellClose); }
    double getBuyAvgOpen() override { return this->real(summary::BuyAvgOpen); }
    double getBuyAmount() override { return this->real(summary::BuyAmount); }
    double getBuyNetPL() override { return this->real(summary::BuyNetPL); }
    double getBuyNetPLPip() override { return this->real(summary::BuyNetPLPip); }
    double getAmount() override { return this->real(summary::Amount); }
    double getGrossPL() override { return this->real(summary::GrossPL); }
    double getNetPL() override { return this->real(summary::NetPL); }
    double getRolloverInterestSum() override { return this->real(summary::RolloverInterestSum); }
    double getUsedMargin() override { return this->real(summary::UsedMargin); }
    double getUsedMarginBuy() override { return this->real(summary::UsedMarginBuy); }
    double getUsedMarginSell() override { return this->real(summary::UsedMarginSell); }
    double getCommission() override { return this->real(summary::Commission); }
    double getCloseCommission() override { return this->real(summary::CloseCommission); }
    double getDividends() override { return this->real(summary::Dividends); }
};

// Plain summary row: the shared getters bound to IK4VSummaryRow.
class SummaryRow final : public SummaryRowOf<IK4VSummaryRow>
{
public:
    using SummaryRowOf::SummaryRowOf;
};

// Live-table summary row. Like the message pair, it adds nothing over the plain row.
class SummaryTableRow final : public SummaryRowOf<IK4VSummaryTableRow>
{
public:
    using SummaryRowOf::SummaryRowOf;
};

} // namespace rows
} // namespace standin
