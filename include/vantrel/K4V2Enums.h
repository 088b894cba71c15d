#pragma once

// The trading API's enumerations. Each crosses the library boundary as an
// int-sized value; the enumerators are scoped so that the many short names of the
// different enumerations never collide, and they do not repeat the enumeration's
// own name (K4VPermissionStatus::Hidden, K4VReportUrlError::NoSession). Each
// enumeration lists its enumerators in the library's order, which is not always
// ascending.

/// The trading tables; Unknown stands for "any table" in column-name lookups.
enum class K4VTable : int
{
    Unknown = -1,
    Offers = 0,
    Accounts = 1,
    Orders = 2,
    Trades = 3,
    ClosedTrades = 4,
    Messages = 5,
    Summary = 6,
};

/// The kinds of response the trading server sends.
enum class K4VResponseType : int
{
    Unknown = -1,
    TablesUpdates = 0,
    MarketDataSnapshot = 1,
    GetAccounts = 2,
    GetOffers = 3,
    GetOrders = 4,
    GetTrades = 5,
    GetClosedTrades = 6,
    GetMessages = 7,
    CreateOrderResponse = 8,
    GetSystemProperties = 9,
    CommandResponse = 10,
    MarginRequirementsResponse = 11,
    GetLastOrderUpdate = 12,
    MarketData = 13,
    Level2MarketData = 14,
};

/// What happened to a row of a trading table.
enum class K4VTableUpdateType : int
{
    Unknown = -1,
    Insert = 0,
    Update = 1,
    Delete = 2,
};

/// Whether an operation is permitted.
enum class K4VPermissionStatus : int
{
    Disabled = 0,
    Enabled = 1,
    Unknown = 2,
    Hidden = -2,
};

/// Whether the market of an instrument is open.
enum class K4VMarketStatus : int
{
    Open = 0,
    Closed = 1,
    Undefined = 2,
};

/// Whether a session receives prices.
enum class K4VPriceUpdateMode : int
{
    Default = 0,
    NoPrice = 1,
};

/// Whether a session uses a table manager.
enum class K4VTableManagerMode : int
{
    No = 0,
    Yes = 1,
};

/// Load status of a trading table.
enum class K4VTableStatus : int
{
    Initial = 0,
    Refreshing = 1,
    Refreshed = 2,
    Failed = 3,
};

/// Load status of the table manager.
enum class K4VTableManagerStatus : int
{
    TablesLoading = 0,
    TablesLoaded = 1,
    TablesLoadFailed = 2,
};

/// How a chart session relates to the trading session.
enum class K4VChartSessionMode : int
{
    NoChartSession = 0,
    Attached = 1,
    Detached = 2,
};

/// Comparisons of row searches; Between takes two bounds.
enum class K4VRelationalOperators : int
{
    Between = -1,
    EqualTo = 0,
    NotEqualTo = 1,
    GreaterThan = 2,
    LessThan = 3,
    GreaterThanOrEqualTo = 4,
    LessThanOrEqualTo = 5,
};

/// How the conditions of a row search combine.
enum class K4VLogicOperators : int
{
    And = 0,
    Or = 1,
};

/// Begin and end of a batch of table updates.
enum class K4VUpdatesProcessStatus : int
{
    Unknown = -1,
    BeginTablesUpdate = 0,
    EndTablesUpdate = 1,
};

/// Which table events a queue or listener receives.
enum class K4VTableEventsFilter : int
{
    AllEvents = 0,
    ServerOnly = 1,
};

/// How the open price of a candle is determined.
enum class K4VCandleOpenPriceMode : int
{
    PreviousClose = 0,
    FirstTick = 1,
};

/// When a commission is incurred.
enum class K4VCommissionStage : int
{
    Unknown = -1,
    OpenCommission = 0,
    CloseCommission = 1,
    AnyDealCommission = 2,
};

/// What a commission is counted per.
enum class K4VCommissionUnitType : int
{
    Unknown = -1,
    PerLot = 0,
    PerLotConv = 1,
    PerTrade = 2,
    PerOrder = 3,
    PerOrderConv = 4,
    PerBasisPoints = 5,
};

/// Load status of the commissions.
enum class K4VCommissionStatus : int
{
    Disabled = 0,
    Loading = 1,
    Ready = 2,
    FailToLoad = 3,
};

/// The kind of the logged-in user.
enum class K4VUserKind : int
{
    Undefined = 0,
    Trader = 20,
    Customer = 22,
    Dealer = 24,
    Admin = 26,
};

/// Load status of the rollovers.
enum class K4VRolloverStatus : int
{
    NotLoaded = 0,
    Loading = 1,
    Ready = 2,
    FailToLoad = 3,
};

/// Errors of the report URL query (negative results).
enum class K4VReportUrlError : int
{
    NotSupported = -1,
    TooSmallBuffer = -2,
    NotLogged = -3,
    NoSession = -4,
    NoMemory = -5,
    SsoError = -6,
    NoAuthID = -7,
    NoSubID = -8,
    NoAccID = -9,
};

/// Errors of the session token query (negative results).
enum class K4VTokenError : int
{
    NotSupported = -1,
    TooSmallBuffer = -2,
    NotLogged = -3,
    NoSession = -4,
    SsoError = -5,
};

/// Keys of a request value map; no key is 0.
enum class K4VRequestParamsEnum : int
{
    Unknown = -1,
    MsgType = -100,
    MsgSubject = -101,
    MsgText = -102,
    MsgTo = -103,
    MsgFeature = -104,
    MsgDelete = -105,
    MsgDeliver = -106,
    MsgID = -107,
    Command = 1,
    AccountID = 2,
    OfferID = 3,
    TradeID = 4,
    BuySell = 5,
    Amount = 6,
    Rate = 7,
    RateStop = 8,
    RateLimit = 9,
    TrailStepStop = 10,
    TrailStep = 11,
    TimeInForce = 12,
    CustomID = 13,
    OrderID = 14,
    PegOffsetStop = 15,
    PegOffsetLimit = 16,
    PegTypeStop = 17,
    PegTypeLimit = 18,
    PegOffset = 19,
    PegType = 20,
    NetQuantity = 21,
    OrderType = 22,
    RateMin = 23,
    RateMax = 24,
    ContingencyID = 25,
    SubscriptionStatus = 26,
    ClientRate = 27,
    ContingencyGroupType = 28,
    PrimaryQID = 29,
    AccountName = 30,
    Key = 31,
    ID = 32,
    Bid = 33,
    Ask = 34,
    LoginID = 35,
    ReportID = 36,
    Lifetime = 37,
    Symbol = 38,
    Psw = 39,
    IntrBuy = 40,
    IntrSel = 41,
    IntrMult = 42,
    Status = 43,
    IntrFlag = 44,
    Msg = 45,
    DealerIntFlg = 46,
    AutoLimit = 47,
    MrgnReq = 48,
    EntryMrgnReq = 49,
    RateVariat = 50,
    RfqLifetime = 51,
    OrdrLifetime = 52,
    SellIntr = 53,
    BuyIntr = 54,
    Feed = 55,
    FeedPrice = 56,
    FeedAsk = 57,
    FeedBid = 58,
    PercentCost = 59,
    AcctID = 60,
    IntrSign = 61,
    MrgnReqEntry = 62,
    OrderPriceFlg = 63,
    MrgnEnabledFlg = 64,
    MrgnReqAware = 65,
    Login = 66,
    OrderPrice = 67,
    SeatBelt = 68,
    AutoMrgn = 69,
    CondDistance = 70,
    CondDistanceE = 71,
    MaxQuantity = 72,
    PanicFlg = 73,
    GoneToPeeFlg = 74,
    ManualPrices = 75,
    CrossCurrency = 76,
    PanicLevel = 77,
    IntrMultNone = 78,
    EqtyEnabledFlg = 79,
    EqtyStop = 80,
    EqtyLimit = 81,
    ExpireDateTime = 82,
    PegOffsetMin = 83,
    PegOffsetMax = 84,
};
