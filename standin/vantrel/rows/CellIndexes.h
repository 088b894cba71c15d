/*
 * Names, for each trading table, the position of every cell in a row. Each table has an unscoped
 * enum inside a namespace of its own, so an enumerator converts straight to the int index of the
 * cell vector. The namespaces keep apart the names that several tables share, such as AccountID or
 * ValueDate, which sit at different positions in each table. Each enumerator's value is its place
 * in the list counted from zero, and the closing Count equals the number of cells.
 */
#pragma once

// The cells of a row of each trading table, in the order of the live table's
// columns: a row's cells are always kept in this order, whichever columns the
// row shows. Count is the number of cells.

namespace standin {
namespace rows {

namespace offers {
// Here OfferID is 0, Bid 3, Ask 4 and Count 34. Inserting or moving an enumerator shifts the value
// of every one after it, so an insert has to follow the live table's column order.
enum Cell : int
{
    OfferID,
    Instrument,
    QuoteID,
    Bid,
    Ask,
    Low,
    High,
    Volume,
    Time,
    BidTradable,
    AskTradable,
    SellInterest,
    BuyInterest,
    ContractCurrency,
    Digits,
    PointSize,
    SubscriptionStatus,
    InstrumentType,
    ContractMultiplier,
    TradingStatus,
    ValueDate,
    BidID,
    AskID,
    BidExpireDate,
    AskExpireDate,
    DividendSell,
    DividendBuy,
    PipCost,
    BidChangeDirection,
    AskChangeDirection,
    HiChangeDirection,
    LowChangeDirection,
    DefaultSortOrder,
    FractionalPipSize,
    Count
};
} // namespace offers

namespace accounts {
// Accounts: accounts::Equity is 19 and Count is 25.
enum Cell : int
{
    AccountID,
    AccountName,
    AccountKind,
    Balance,
    NonTradeEquity,
    M2MEquity,
    UsedMargin,
    UsedMargin3,
    MarginCallFlag,
    LastMarginCallDate,
    MaintenanceType,
    AmountLimit,
    BaseUnitSize,
    MaintenanceFlag,
    ManagerAccountID,
    LeverageProfileID,
    HedgeMarginPCT,
    ATPID,
    ARPID,
    Equity,
    DayPL,
    UsableMargin,
    GrossPL,
    UsableMarginInPercentage,
    UsableMaintMarginInPercentage,
    Count
};
} // namespace accounts

namespace orders {
// Orders is the widest table: orders::Stop is 38 and Count is 46.
enum Cell : int
{
    OrderID,
    RequestID,
    Rate,
    ExecutionRate,
    RateMin,
    RateMax,
    TradeID,
    AccountID,
    AccountName,
    OfferID,
    NetQuantity,
    BuySell,
    Stage,
    Type,
    Status,
    StatusTime,
    Amount,
    Lifetime,
    AtMarket,
    TrailStep,
    TrailRate,
    TimeInForce,
    AccountKind,
    RequestTXT,
    ContingentOrderID,
    ContingencyType,
    PrimaryID,
    OriginAmount,
    FilledAmount,
    WorkingIndicator,
    PegType,
    PegOffset,
    PegOffsetMin,
    PegOffsetMax,
    ExpireDate,
    ValueDate,
    Parties,
    Side,
    Stop,
    Limit,
    StopOrderID,
    LimitOrderID,
    TypeStop,
    TypeLimit,
    StopTrailStep,
    StopTrailRate,
    Count
};
} // namespace orders

namespace trades {
// trades::OpenTime is 8 while closedTrades::OpenTime is 12, so an index taken from one namespace
// never serves another table.
enum Cell : int
{
    TradeID,
    AccountID,
    AccountName,
    AccountKind,
    OfferID,
    Amount,
    BuySell,
    OpenRate,
    OpenTime,
    OpenQuoteID,
    OpenOrderID,
    OpenOrderReqID,
    OpenOrderRequestTXT,
    Commission,
    RolloverInterest,
    TradeIDOrigin,
    UsedMargin,
    ValueDate,
    Parties,
    Dividends,
    PL,
    GrossPL,
    Close,
    Stop,
    Limit,
    StopOrderID,
    LimitOrderID,
    Instrument,
    TrailRate,
    TrailStep,
    CloseCommission,
    Count
};
} // namespace trades

namespace closedTrades {
// Closed trades have 31 cells, as open trades do, but the shared names sit in another order.
enum Cell : int
{
    TradeID,
    AccountID,
    AccountName,
    AccountKind,
    OfferID,
    Amount,
    BuySell,
    GrossPL,
    Commission,
    RolloverInterest,
    OpenRate,
    OpenQuoteID,
    OpenTime,
    OpenOrderID,
    OpenOrderReqID,
    OpenOrderRequestTXT,
    OpenOrderParties,
    CloseRate,
    CloseQuoteID,
    CloseTime,
    CloseOrderID,
    CloseOrderReqID,
    CloseOrderRequestTXT,
    CloseOrderParties,
    TradeIDOrigin,
    TradeIDRemain,
    ValueDate,
    Dividends,
    PL,
    Instrument,
    NetPL,
    Count
};
} // namespace closedTrades

namespace messages {
// Messages: Count is 8.
enum Cell : int
{
    MsgID,
    Time,
    From,
    Type,
    Feature,
    Text,
    Subject,
    HTMLFragmentFlag,
    Count
};
} // namespace messages

namespace summary {
// Summary puts DefaultSortOrder at 1, before Instrument at 2, whereas offers has them at 32 and 1.
// Count is 23.
enum Cell : int
{
    OfferID,
    DefaultSortOrder,
    Instrument,
    SellNetPL,
    SellNetPLPip,
    SellAmount,
    SellAvgOpen,
    BuyClose,
    SellClose,
    BuyAvgOpen,
    BuyAmount,
    BuyNetPL,
    BuyNetPLPip,
    Amount,
    GrossPL,
    NetPL,
    RolloverInterestSum,
    UsedMargin,
    UsedMarginBuy,
    UsedMarginSell,
    Commission,
    CloseCommission,
    Dividends,
    Count
};
} // namespace summary

} // namespace rows
} // namespace standin
