/*
 * Publishes the library's enumerations and string constants to the Python module, then tightens
 * how the enum types accept values. initK4VEnums registers each enum type with Boost.Python and
 * builds the Constants class with its nested classes. guardEnumValues must run after it, because
 * it finds Boost.Python's shared enum base through K4VTableType. It replaces the object
 * constructor of that base, and of each enum type already derived from it, with newEnumObject,
 * which passes only values that fit a C int on to int's own constructor. gIntNew links the two:
 * guardEnumValues fills it and newEnumObject calls through it.
 */
#include "K4V/K4VEnums.h"

#include <boost/python.hpp>

#include <climits>
#include <cstddef>

#include <vantrel/K4V2Constants.h>
#include <vantrel/K4V2Enums.h>

namespace tavrix2 {
namespace python {

namespace {

// One docstring serves Constants and each of its nested classes.
const char *const kConstantsDoc = "This class contains constants used in Vantrel API.";

// One string attribute of a constants class, holding the Python name and the library's value for
// it.
struct Constant
{
    const char *name;
    // Copied into a new Python str when the attribute is set, so the class keeps no pointer into
    // the array or into the library.
    const char *value;
};

// N comes from the array, so no count is passed. Attributes are set in array order, so a name
// listed twice keeps its last value, and an attribute already on the class under that name is
// replaced.
template <std::size_t N>
void setConstants(boost::python::object cls, const Constant (&constants)[N])
{
    for (const Constant &constant : constants)
        cls.attr(constant.name) = boost::python::str(constant.value);
}

/// Creates a constants class in the current scope and sets its attributes.
template <class Empty, std::size_t N>
void registerConstants(const char *name, const Constant (&constants)[N])
{
    // A class_ object binds itself in the current scope when it is constructed. Inside
    // registerConstantsClasses that scope is Constants, so Commands becomes Constants.Commands.
    // Boost.Python registers one Python class per C++ type, so each call needs its own Empty type.
    setConstants(boost::python::class_<Empty>(name, kConstantsDoc), constants);
}

void registerEnums()
{
    using boost::python::enum_;

    // K4VTable is registered as K4VTableType: the Python name K4VTable belongs to
    // the table class.
    enum_<K4VTable>(
        "K4VTableType",
        "The enum specifies a set of values representing the trading tables.")
        .value("TABLE_UNKNOWN", K4VTable::Unknown)
        .value("OFFERS", K4VTable::Offers)
        .value("ACCOUNTS", K4VTable::Accounts)
        .value("ORDERS", K4VTable::Orders)
        .value("TRADES", K4VTable::Trades)
        .value("CLOSED_TRADES", K4VTable::ClosedTrades)
        .value("MESSAGES", K4VTable::Messages)
        .value("SUMMARY", K4VTable::Summary);

    // GET_LAST_ORDER_UPDATE here is an enum number, K4VResponseType.GET_LAST_ORDER_UPDATE. It is
    // separate from the string Constants.Commands.GET_LAST_ORDER_UPDATE set in
    // registerConstantsClasses.
    enum_<K4VResponseType>(
        "K4VResponseType",
        "The enum specifies a set of values representing the types of the trading server responses.")
        .value("RESPONSE_UNKNOWN", K4VResponseType::Unknown)
        .value("TABLES_UPDATES", K4VResponseType::TablesUpdates)
        .value("MARKET_DATA_SNAPSHOT", K4VResponseType::MarketDataSnapshot)
        .value("GET_ACCOUNTS", K4VResponseType::GetAccounts)
        .value("GET_OFFERS", K4VResponseType::GetOffers)
        .value("GET_ORDERS", K4VResponseType::GetOrders)
        .value("GET_TRADES", K4VResponseType::GetTrades)
        .value("GET_CLOSED_TRADES", K4VResponseType::GetClosedTrades)
        .value("GET_MESSAGES", K4VResponseType::GetMessages)
        .value("CREATE_ORDER_RESPONSE", K4VResponseType::CreateOrderResponse)
        .value("GET_SYSTEM_PROPERTIES", K4VResponseType::GetSystemProperties)
        .value("COMMAND_RESPONSE", K4VResponseType::CommandResponse)
        .value("MARGIN_REQUIREMENTS_RESPONSE", K4VResponseType::MarginRequirementsResponse)
        .value("GET_LAST_ORDER_UPDATE", K4VResponseType::GetLastOrderUpdate)
        .value("MARKET_DATA", K4VResponseType::MarketData)
        .value("LEVEL2_MARKET_DATA", K4VResponseType::Level2MarketData);

    // Each enum is its own subtype of int and defines no comparison of its own, so values of two
    // different enums compare equal with == whenever their numbers match.
    enum_<K4VTableUpdateType>(
        "K4VTableUpdateType",
        "The enum specifies a set of values representing the type of the trading table update.")
        .value("UPDATE_UNKNOWN", K4VTableUpdateType::Unknown)
        .value("INSERT", K4VTableUpdateType::Insert)
        .value("UPDATE", K4VTableUpdateType::Update)
        .value("DELETE", K4VTableUpdateType::Delete);

    enum_<K4VPermissionStatus>(
        "K4VPermissionStatus",
        "The enum specifies a set of values specifying the status of permissions.")
        .value("PERMISSION_DISABLED", K4VPermissionStatus::Disabled)
        .value("PERMISSION_ENABLED", K4VPermissionStatus::Enabled)
        .value("PERMISSION_UNKNOWN", K4VPermissionStatus::Unknown)
        .value("PERMISSION_HIDDEN", K4VPermissionStatus::Hidden);

    enum_<K4VMarketStatus>(
        "K4VMarketStatus",
        "The enum specifies a set of values representing the market status.")
        .value("MARKET_STATUS_OPEN", K4VMarketStatus::Open)
        .value("MARKET_STATUS_CLOSED", K4VMarketStatus::Closed)
        .value("MARKET_STATUS_UNDEFINED", K4VMarketStatus::Undefined);

    // This enum and the table manager mode enum use bare names (DEFAULT, NO_PRICE, NO, YES). Since
    // nothing is exported to the module, they are read as K4VPriceUpdateMode.DEFAULT,
    // K4VTableManagerMode.NO and the like.
    enum_<K4VPriceUpdateMode>(
        "K4VPriceUpdateMode",
        "The enum specifies a set of values representing the price update mode that indicates if a session receives prices or not.")
        .value("DEFAULT", K4VPriceUpdateMode::Default)
        .value("NO_PRICE", K4VPriceUpdateMode::NoPrice);

    enum_<K4VTableManagerMode>(
        "K4VTableManagerMode",
        "The enum specifies a set of values representing the table manager mode that indicates if a session uses a table manager or not.")
        .value("NO", K4VTableManagerMode::No)
        .value("YES", K4VTableManagerMode::Yes);

    // Table status and table manager status are separate types: a table's failure is
    // K4VTableStatus.FAILED, while the manager's is K4VTableManagerStatus.TABLES_LOAD_FAILED.
    enum_<K4VTableStatus>(
        "K4VTableStatus",
        "The enum specifies a set of values representing the trading table load status.")
        .value("INITIAL", K4VTableStatus::Initial)
        .value("REFRESHING", K4VTableStatus::Refreshing)
        .value("REFRESHED", K4VTableStatus::Refreshed)
        .value("FAILED", K4VTableStatus::Failed);

    enum_<K4VTableManagerStatus>(
        "K4VTableManagerStatus",
        "The enum specifies a set of values representing the table manager status.")
        .value("TABLES_LOADING", K4VTableManagerStatus::TablesLoading)
        .value("TABLES_LOADED", K4VTableManagerStatus::TablesLoaded)
        .value("TABLES_LOAD_FAILED", K4VTableManagerStatus::TablesLoadFailed);

    enum_<K4VChartSessionMode>(
        "K4VChartSessionMode",
        "The enum specifies a set of values representing the chart session modes.")
        .value("NO_CHART_SESSION", K4VChartSessionMode::NoChartSession)
        .value("ATTACHED", K4VChartSessionMode::Attached)
        .value("DETACHED", K4VChartSessionMode::Detached);

    enum_<K4VRelationalOperators>(
        "K4VRelationalOperators",
        "The enum specifies a set of relational operators.")
        .value("BETWEEN", K4VRelationalOperators::Between)
        .value("EQUAL_TO", K4VRelationalOperators::EqualTo)
        .value("NOT_EQUAL_TO", K4VRelationalOperators::NotEqualTo)
        .value("GREATER_THAN", K4VRelationalOperators::GreaterThan)
        .value("LESS_THAN", K4VRelationalOperators::LessThan)
        .value("GREATER_THAN_OR_EQUAL_TO", K4VRelationalOperators::GreaterThanOrEqualTo)
        .value("LESS_THAN_OR_EQUAL_TO", K4VRelationalOperators::LessThanOrEqualTo);

    enum_<K4VLogicOperators>(
        "K4VLogicOperators",
        "The enum specifies a set of values representing the logic operators.")
        .value("OPERATOR_AND", K4VLogicOperators::And)
        .value("OPERATOR_OR", K4VLogicOperators::Or);

    enum_<K4VUpdatesProcessStatus>(
        "K4VUpdatesProcessStatus",
        "The enum specifies a set of values representing the update process status.")
        .value("UNKNOWN_PROCESS_STATUS", K4VUpdatesProcessStatus::Unknown)
        .value("BEGIN_TABLES_UPDATE", K4VUpdatesProcessStatus::BeginTablesUpdate)
        .value("END_TABLES_UPDATE", K4VUpdatesProcessStatus::EndTablesUpdate);

    enum_<K4VTableEventsFilter>(
        "K4VTableEventsFilter",
        "The enum specifies a set of values representing the type of events filtering.")
        .value("ALL_EVENTS", K4VTableEventsFilter::AllEvents)
        .value("SERVER_ONLY", K4VTableEventsFilter::ServerOnly);

    enum_<K4VCandleOpenPriceMode>(
        "K4VCandleOpenPriceMode",
        "The enum specifies a set of values representing the candles open price mode that indicates how the open price is determined.")
        .value("PREVIOUS_CLOSE", K4VCandleOpenPriceMode::PreviousClose)
        .value("FIRST_TICK", K4VCandleOpenPriceMode::FirstTick);

    enum_<K4VCommissionStage>(
        "K4VCommissionStage",
        "The enum specifies a set of values representing stages when commission is incurred.")
        .value("COMMISSION_STAGE_UNKNOWN", K4VCommissionStage::Unknown)
        .value("OPEN_COMMISSION", K4VCommissionStage::OpenCommission)
        .value("CLOSE_COMMISSION", K4VCommissionStage::CloseCommission)
        .value("ANY_DEAL_COMMISSION", K4VCommissionStage::AnyDealCommission);

    enum_<K4VCommissionUnitType>(
        "K4VCommissionUnitType",
        "The enum specifies a set of values representing the commission unit type.")
        .value("COMMISSION_TYPE_UNKNOWN", K4VCommissionUnitType::Unknown)
        .value("COMMISSION_PER_LOT", K4VCommissionUnitType::PerLot)
        .value("COMMISSION_PER_LOT_CONV", K4VCommissionUnitType::PerLotConv)
        .value("COMMISSION_PER_TRADE", K4VCommissionUnitType::PerTrade)
        .value("COMMISSION_PER_ORDER", K4VCommissionUnitType::PerOrder)
        .value("COMMISSION_PER_ORDER_CONV", K4VCommissionUnitType::PerOrderConv)
        .value("COMMISSION_PER_BASIS_POINTS", K4VCommissionUnitType::PerBasisPoints);

    enum_<K4VCommissionStatus>(
        "K4VCommissionStatus",
        "The enum specifies a set of values representing the commission status.")
        .value("COMMISSION_STATUS_DISABLED", K4VCommissionStatus::Disabled)
        .value("COMMISSION_STATUS_LOADING", K4VCommissionStatus::Loading)
        .value("COMMISSION_STATUS_READY", K4VCommissionStatus::Ready)
        .value("COMMISSION_STATUS_FAIL_TO_LOAD", K4VCommissionStatus::FailToLoad);

    enum_<K4VUserKind>(
        "K4VUserKind",
        "The enum specifies a set of values representing the user kind.")
        .value("UNDEFINED", K4VUserKind::Undefined)
        .value("TRADER", K4VUserKind::Trader)
        .value("CUSTOMER", K4VUserKind::Customer)
        .value("DEALER", K4VUserKind::Dealer)
        .value("ADMIN", K4VUserKind::Admin);

    // FAIL_TO_LOAD lacks the ROLLOVER_ prefix that its siblings carry. It is
    // K4VRolloverStatus.FAIL_TO_LOAD, distinct from
    // K4VCommissionStatus.COMMISSION_STATUS_FAIL_TO_LOAD.
    enum_<K4VRolloverStatus>(
        "K4VRolloverStatus",
        "The enum specifies a set of values representing the status of rollovers.")
        .value("ROLLOVER_NOT_LOADED", K4VRolloverStatus::NotLoaded)
        .value("ROLLOVER_LOADING", K4VRolloverStatus::Loading)
        .value("ROLLOVER_READY", K4VRolloverStatus::Ready)
        .value("FAIL_TO_LOAD", K4VRolloverStatus::FailToLoad);

    // This enum and K4VTokenError share several C++ enumerator names, such as NotSupported,
    // NoSession and SsoError. Their Python names differ by the REPORT_URL_ and TOKEN_ prefixes.
    enum_<K4VReportUrlError>(
        "K4VReportUrlError",
        "The errors returned by K4VSession.get_report_url.")
        .value("REPORT_URL_NOT_SUPPORTED", K4VReportUrlError::NotSupported)
        .value("REPORT_URL_TOO_SMALL_BUFFER", K4VReportUrlError::TooSmallBuffer)
        .value("REPORT_URL_NOT_LOGGED", K4VReportUrlError::NotLogged)
        .value("REPORT_URL_NO_SESSION", K4VReportUrlError::NoSession)
        .value("REPORT_URL_NO_MEMORY", K4VReportUrlError::NoMemory)
        .value("REPORT_URL_SSO_ERROR", K4VReportUrlError::SsoError)
        .value("REPORT_URL_NO_AUTH_ID", K4VReportUrlError::NoAuthID)
        .value("REPORT_URL_NO_SUB_ID", K4VReportUrlError::NoSubID)
        .value("REPORT_URL_NO_ACC_ID", K4VReportUrlError::NoAccID);

    // Lists five names. NoMemory, NoAuthID, NoSubID and NoAccID appear only in K4VReportUrlError.
    enum_<K4VTokenError>("K4VTokenError", "The errors returned by K4VSession.token.")
        .value("TOKEN_NOT_SUPPORTED", K4VTokenError::NotSupported)
        .value("TOKEN_TOO_SMALL_BUFFER", K4VTokenError::TooSmallBuffer)
        .value("TOKEN_NOT_LOGGED", K4VTokenError::NotLogged)
        .value("TOKEN_NO_SESSION", K4VTokenError::NoSession)
        .value("TOKEN_SSO_ERROR", K4VTokenError::SsoError);

    // A C++ enumerator left out of this list has no Python name. ORDER_ID here is an enum number,
    // while Constants.KeyType.ORDER_ID is a string.
    enum_<K4VRequestParamsEnum>(
        "K4VRequestParamsEnum",
        "The enum specifies a set of values representing the request parameters.")
        .value("UNKNOWN_PARAM", K4VRequestParamsEnum::Unknown)
        .value("MSG_TYPE", K4VRequestParamsEnum::MsgType)
        .value("MSG_SUBJECT", K4VRequestParamsEnum::MsgSubject)
        .value("MSG_TEXT", K4VRequestParamsEnum::MsgText)
        .value("MSG_TO", K4VRequestParamsEnum::MsgTo)
        .value("MSG_FEATURE", K4VRequestParamsEnum::MsgFeature)
        .value("MSG_DELETE", K4VRequestParamsEnum::MsgDelete)
        .value("MSG_DELIVER", K4VRequestParamsEnum::MsgDeliver)
        .value("MSG_ID", K4VRequestParamsEnum::MsgID)
        .value("COMMAND", K4VRequestParamsEnum::Command)
        .value("ACCOUNT_ID", K4VRequestParamsEnum::AccountID)
        .value("OFFER_ID", K4VRequestParamsEnum::OfferID)
        .value("TRADE_ID", K4VRequestParamsEnum::TradeID)
        .value("BUY_SELL", K4VRequestParamsEnum::BuySell)
        .value("AMOUNT", K4VRequestParamsEnum::Amount)
        .value("RATE", K4VRequestParamsEnum::Rate)
        .value("RATE_STOP", K4VRequestParamsEnum::RateStop)
        .value("RATE_LIMIT", K4VRequestParamsEnum::RateLimit)
        .value("TRAIL_STEP_STOP", K4VRequestParamsEnum::TrailStepStop)
        .value("TRAIL_STEP", K4VRequestParamsEnum::TrailStep)
        .value("TIME_IN_FORCE", K4VRequestParamsEnum::TimeInForce)
        .value("CUSTOM_ID", K4VRequestParamsEnum::CustomID)
        .value("ORDER_ID", K4VRequestParamsEnum::OrderID)
        .value("PEG_OFFSET_STOP", K4VRequestParamsEnum::PegOffsetStop)
        .value("PEG_OFFSET_LIMIT", K4VRequestParamsEnum::PegOffsetLimit)
        .value("PEG_TYPE_STOP", K4VRequestParamsEnum::PegTypeStop)
        .value("PEG_TYPE_LIMIT", K4VRequestParamsEnum::PegTypeLimit)
        .value("PEG_OFFSET", K4VRequestParamsEnum::PegOffset)
        .value("PEG_TYPE", K4VRequestParamsEnum::PegType)
        .value("NET_QUANTITY", K4VRequestParamsEnum::NetQuantity)
        .value("ORDER_TYPE", K4VRequestParamsEnum::OrderType)
        .value("RATE_MIN", K4VRequestParamsEnum::RateMin)
        .value("RATE_MAX", K4VRequestParamsEnum::RateMax)
        .value("CONTINGENCY_ID", K4VRequestParamsEnum::ContingencyID)
        .value("SUBSCRIPTION_STATUS", K4VRequestParamsEnum::SubscriptionStatus)
        .value("CLIENT_RATE", K4VRequestParamsEnum::ClientRate)
        .value("CONTINGENCY_GROUP_TYPE", K4VRequestParamsEnum::ContingencyGroupType)
        .value("PRIMARY_QID", K4VRequestParamsEnum::PrimaryQID)
        .value("ACCOUNT_NAME", K4VRequestParamsEnum::AccountName)
        .value("KEY", K4VRequestParamsEnum::Key)
        .value("ID", K4VRequestParamsEnum::ID)
        .value("BID", K4VRequestParamsEnum::Bid)
        .value("ASK", K4VRequestParamsEnum::Ask)
        .value("LOGIN_ID", K4VRequestParamsEnum::LoginID)
        .value("REPORT_ID", K4VRequestParamsEnum::ReportID)
        .value("LIFETIME", K4VRequestParamsEnum::Lifetime)
        .value("SYMBOL", K4VRequestParamsEnum::Symbol)
        .value("PSW", K4VRequestParamsEnum::Psw)
        .value("INTR_BUY", K4VRequestParamsEnum::IntrBuy)
        .value("INTR_SEL", K4VRequestParamsEnum::IntrSel)
        .value("INTR_MULT", K4VRequestParamsEnum::IntrMult)
        .value("STATUS", K4VRequestParamsEnum::Status)
        .value("INTR_FLAG", K4VRequestParamsEnum::IntrFlag)
        .value("MSG", K4VRequestParamsEnum::Msg)
        .value("DEALER_INT_FLG", K4VRequestParamsEnum::DealerIntFlg)
        .value("AUTO_LIMIT", K4VRequestParamsEnum::AutoLimit)
        .value("MRGN_REQ", K4VRequestParamsEnum::MrgnReq)
        .value("ENTRY_MRGN_REQ", K4VRequestParamsEnum::EntryMrgnReq)
        .value("RATE_VARIAT", K4VRequestParamsEnum::RateVariat)
        .value("RFQ_LIFETIME", K4VRequestParamsEnum::RfqLifetime)
        .value("ORDR_LIFETIME", K4VRequestParamsEnum::OrdrLifetime)
        .value("SELL_INTR", K4VRequestParamsEnum::SellIntr)
        .value("BUY_INTR", K4VRequestParamsEnum::BuyIntr)
        .value("FEED", K4VRequestParamsEnum::Feed)
        .value("FEED_PRICE", K4VRequestParamsEnum::FeedPrice)
        .value("FEED_ASK", K4VRequestParamsEnum::FeedAsk)
        .value("FEED_BID", K4VRequestParamsEnum::FeedBid)
        .value("PERCENT_COST", K4VRequestParamsEnum::PercentCost)
        .value("ACCT_ID", K4VRequestParamsEnum::AcctID)
        .value("INTR_SIGN", K4VRequestParamsEnum::IntrSign)
        .value("MRGN_REQ_ENTRY", K4VRequestParamsEnum::MrgnReqEntry)
        .value("ORDER_PRICE_FLG", K4VRequestParamsEnum::OrderPriceFlg)
        .value("MRGN_ENABLED_FLG", K4VRequestParamsEnum::MrgnEnabledFlg)
        .value("MRGN_REQ_AWARE", K4VRequestParamsEnum::MrgnReqAware)
        .value("LOGIN", K4VRequestParamsEnum::Login)
        .value("ORDER_PRICE", K4VRequestParamsEnum::OrderPrice)
        .value("SEAT_BELT", K4VRequestParamsEnum::SeatBelt)
        .value("AUTO_MRGN", K4VRequestParamsEnum::AutoMrgn)
        .value("COND_DISTANCE", K4VRequestParamsEnum::CondDistance)
        .value("COND_DISTANCE_E", K4VRequestParamsEnum::CondDistanceE)
        .value("MAX_QUANTITY", K4VRequestParamsEnum::MaxQuantity)
        .value("PANIC_FLG", K4VRequestParamsEnum::PanicFlg)
        .value("GONE_TO_PEE_FLG", K4VRequestParamsEnum::GoneToPeeFlg)
        .value("MANUAL_PRICES", K4VRequestParamsEnum::ManualPrices)
        .value("CROSS_CURRENCY", K4VRequestParamsEnum::CrossCurrency)
        .value("PANIC_LEVEL", K4VRequestParamsEnum::PanicLevel)
        .value("INTR_MULT_NONE", K4VRequestParamsEnum::IntrMultNone)
        .value("EQTY_ENABLED_FLG", K4VRequestParamsEnum::EqtyEnabledFlg)
        .value("EQTY_STOP", K4VRequestParamsEnum::EqtyStop)
        .value("EQTY_LIMIT", K4VRequestParamsEnum::EqtyLimit)
        .value("EXPIRE_DATE_TIME", K4VRequestParamsEnum::ExpireDateTime)
        .value("PEG_OFFSET_MIN", K4VRequestParamsEnum::PegOffsetMin)
        .value("PEG_OFFSET_MAX", K4VRequestParamsEnum::PegOffsetMax);
}

// Builds Constants with BUY and SELL set on it directly, plus nine nested classes that each hold
// one array's strings, such as Constants.Commands.CREATE_ORDER and Constants.TIF.GTC. The same
// name can sit in two nested classes without conflict, as Constants.Orders.MARKET_OPEN and
// Constants.SystemProperties.MARKET_OPEN do.
void registerConstantsClasses()
{
    // The arrays are locals. setConstants copies each value into a Python str, so nothing refers
    // to the arrays once this returns.
    const Constant constants[] = {
        {"BUY", K4V2::Buy},
        {"SELL", K4V2::Sell},
    };
    const Constant commands[] = {
        {"CREATE_ORDER", K4V2::Commands::CreateOrder},
        {"CREATE_OCO", K4V2::Commands::CreateOCO},
        {"CREATE_OTO", K4V2::Commands::CreateOTO},
        {"CREATE_OTOCO", K4V2::Commands::CreateOTOCO},
        {"JOIN_TO_NEW_CONTINGENCY_GROUP", K4V2::Commands::JoinToNewContingencyGroup},
        {"JOIN_TO_EXISTING_CONTINGENCY_GROUP", K4V2::Commands::JoinToExistingContingencyGroup},
        {"REMOVE_FROM_CONTINGENCY_GROUP", K4V2::Commands::RemoveFromContingencyGroup},
        {"EDIT_ORDER", K4V2::Commands::EditOrder},
        {"DELETE_ORDER", K4V2::Commands::DeleteOrder},
        {"SET_SUBSCRIPTION_STATUS", K4V2::Commands::SetSubscriptionStatus},
        {"UPDATE_MARGIN_REQUIREMENTS", K4V2::Commands::UpdateMarginRequirements},
        {"GET_LAST_ORDER_UPDATE", K4V2::Commands::GetLastOrderUpdate},
        {"ACCEPT_ORDER", K4V2::Commands::AcceptOrder},
        {"CHANGE_PASSWORD", K4V2::Commands::ChangePassword},
        {"SEND_MAIL", K4V2::Commands::SendMail},
        {"UPDATE_COMMISSIONS", K4V2::Commands::UpdateCommissions},
        {"UPDATE_ROLLOVER", K4V2::Commands::UpdateRollover},
    };
    const Constant orders[] = {
        {"TRUE_MARKET_OPEN", K4V2::Orders::TrueMarketOpen},
        {"MARKET_OPEN", K4V2::Orders::MarketOpen},
        {"MARKET_OPEN_RANGE", K4V2::Orders::MarketOpenRange},
        {"OPEN_LIMIT", K4V2::Orders::OpenLimit},
        {"TRUE_MARKET_CLOSE", K4V2::Orders::TrueMarketClose},
        {"MARKET_CLOSE", K4V2::Orders::MarketClose},
        {"MARKET_CLOSE_RANGE", K4V2::Orders::MarketCloseRange},
        {"CLOSE_LIMIT", K4V2::Orders::CloseLimit},
        {"STOP_ENTRY", K4V2::Orders::StopEntry},
        {"LIMIT_ENTRY", K4V2::Orders::LimitEntry},
        {"RANGE_ENTRY", K4V2::Orders::RangeEntry},
        {"ENTRY", K4V2::Orders::Entry},
        {"STOP", K4V2::Orders::Stop},
        {"LIMIT", K4V2::Orders::Limit},
        {"STOP_TRAILING_ENTRY", K4V2::Orders::StopTrailingEntry},
        {"LIMIT_TRAILING_ENTRY", K4V2::Orders::LimitTrailingEntry},
        {"RANGE_TRAILING_ENTRY", K4V2::Orders::RangeTrailingEntry},
    };
    const Constant keyType[] = {
        {"ORDER_ID", K4V2::KeyType::OrderID},
        {"REQUEST_ID", K4V2::KeyType::RequestID},
        {"REQUEST_TXT", K4V2::KeyType::RequestTXT},
    };
    const Constant tif[] = {
        {"GTC", K4V2::TIF::GTC},
        {"IOC", K4V2::TIF::IOC},
        {"DAY", K4V2::TIF::DAY},
        {"FOK", K4V2::TIF::FOK},
        {"GTD", K4V2::TIF::GTD},
    };
    const Constant peg[] = {
        {"FROM_OPEN", K4V2::Peg::FromOpen},
        {"FROM_CLOSE", K4V2::Peg::FromClose},
    };
    const Constant subscriptionStatuses[] = {
        {"TRADABLE", K4V2::SubscriptionStatuses::Tradable},
        {"DISABLE", K4V2::SubscriptionStatuses::Disable},
        {"VIEW_ONLY", K4V2::SubscriptionStatuses::ViewOnly},
    };
    // Each Python name is taken as written here, not derived from the C++ member:
    // SUPPORT_TICK_VOLUME is set from SupportTickVolume, while every other entry uses a member of
    // the same spelling.
    const Constant systemProperties[] = {
        {"BASE_CRNCY", K4V2::SystemProperties::BASE_CRNCY},
        {"BASE_UNIT_SIZE", K4V2::SystemProperties::BASE_UNIT_SIZE},
        {"BASE_CRNCY_PRECISION", K4V2::SystemProperties::BASE_CRNCY_PRECISION},
        {"BASE_CRNCY_SYMBOL", K4V2::SystemProperties::BASE_CRNCY_SYMBOL},
        {"BASE_TIME_ZONE", K4V2::SystemProperties::BASE_TIME_ZONE},
        {"COND_DIST", K4V2::SystemProperties::COND_DIST},
        {"COND_DIST_ENTRY", K4V2::SystemProperties::COND_DIST_ENTRY},
        {"END_TRADING_DAY", K4V2::SystemProperties::END_TRADING_DAY},
        {"FORCE_PASSWORD_CHANGE", K4V2::SystemProperties::FORCE_PASSWORD_CHANGE},
        {"MARKET_OPEN", K4V2::SystemProperties::MARKET_OPEN},
        {"QUERYDEPTH_0", K4V2::SystemProperties::QUERYDEPTH_0},
        {"QUERYDEPTH_1", K4V2::SystemProperties::QUERYDEPTH_1},
        {"QUERYDEPTH_2", K4V2::SystemProperties::QUERYDEPTH_2},
        {"QUERYDEPTH_3", K4V2::SystemProperties::QUERYDEPTH_3},
        {"QUERYDEPTH_4", K4V2::SystemProperties::QUERYDEPTH_4},
        {"QUERYDEPTH_5", K4V2::SystemProperties::QUERYDEPTH_5},
        {"QUERYDEPTH_6", K4V2::SystemProperties::QUERYDEPTH_6},
        {"QUERYDEPTH_7", K4V2::SystemProperties::QUERYDEPTH_7},
        {"QUERYDEPTH_8", K4V2::SystemProperties::QUERYDEPTH_8},
        {"QUERYDEPTH_h2", K4V2::SystemProperties::QUERYDEPTH_h2},
        {"QUERYDEPTH_h3", K4V2::SystemProperties::QUERYDEPTH_h3},
        {"QUERYDEPTH_h4", K4V2::SystemProperties::QUERYDEPTH_h4},
        {"QUERYDEPTH_h6", K4V2::SystemProperties::QUERYDEPTH_h6},
        {"QUERYDEPTH_h8", K4V2::SystemProperties::QUERYDEPTH_h8},
        {"SERVER_TIME_UTC", K4V2::SystemProperties::SERVER_TIME_UTC},
        {"SUPPORT_TICK_VOLUME", K4V2::SystemProperties::SupportTickVolume},
        {"TP_170", K4V2::SystemProperties::TP_170},
        {"TP_171", K4V2::SystemProperties::TP_171},
        {"TP_172", K4V2::SystemProperties::TP_172},
        {"TP_86", K4V2::SystemProperties::TP_86},
        {"TP_88", K4V2::SystemProperties::TP_88},
        {"TP_89", K4V2::SystemProperties::TP_89},
        {"TP_94", K4V2::SystemProperties::TP_94},
        {"CP_170", K4V2::SystemProperties::CP_170},
        {"CP_171", K4V2::SystemProperties::CP_171},
        {"CP_172", K4V2::SystemProperties::CP_172},
        {"CP_86", K4V2::SystemProperties::CP_86},
        {"CP_88", K4V2::SystemProperties::CP_88},
        {"CP_89", K4V2::SystemProperties::CP_89},
        {"CP_94", K4V2::SystemProperties::CP_94},
        {"TRAILING_DYNAMIC", K4V2::SystemProperties::TRAILING_DYNAMIC},
        {"TRAILING_FLUCTUATE", K4V2::SystemProperties::TRAILING_FLUCTUATE},
        {"TRAILING_FLUCTUATE_PTS_MAX", K4V2::SystemProperties::TRAILING_FLUCTUATE_PTS_MAX},
        {"TRAILING_FLUCTUATE_PTS_MIN", K4V2::SystemProperties::TRAILING_FLUCTUATE_PTS_MIN},
        {"PEGGED_STOP_LIMIT_DISABLED", K4V2::SystemProperties::PEGGED_STOP_LIMIT_DISABLED},
        {"FIRST_TICK_OPEN_PRICE_ENABLED", K4V2::SystemProperties::FIRST_TICK_OPEN_PRICE_ENABLED},
    };
    const Constant messageType[] = {
        {"REGULAR", K4V2::MessageType::Regular},
        {"POPUP", K4V2::MessageType::Popup},
        {"ANSWER", K4V2::MessageType::Answer},
        {"FORCED_POPUP", K4V2::MessageType::ForcedPopup},
    };
    const Constant messageFeature[] = {
        {"PLAIN", K4V2::MessageFeature::Plain},
        {"TRADING_HOURS", K4V2::MessageFeature::TradingHours},
        {"QUESTION", K4V2::MessageFeature::Question},
        {"INFORMATION", K4V2::MessageFeature::Information},
        {"MARKET_CONDITION", K4V2::MessageFeature::MarketCondition},
        {"SOFTWARE_UPDATE", K4V2::MessageFeature::SoftwareUpdate},
        {"EMERGENCY", K4V2::MessageFeature::Emergency},
        {"SYSTEM_FAILURE", K4V2::MessageFeature::SystemFailure},
    };

    // Kept as an object so it can serve twice: as the target of BUY and SELL, and as the scope for
    // the nested classes.
    boost::python::object constantsClass =
        boost::python::class_<EmptyConstants>("Constants", kConstantsDoc);
    // Set through the class object itself, so this step does not depend on the current scope.
    setConstants(constantsClass, constants);

    // The nested classes bind themselves as attributes of Constants; the scope
    // goes back to the module when this function leaves, even by an exception.
    boost::python::scope inConstants(constantsClass);
    // Each nested class gets its own Empty type and its own array. The order of these calls only
    // sets the order in which the classes are created.
    registerConstants<EmptyCommands>("Commands", commands);
    registerConstants<EmptyOrders>("Orders", orders);
    registerConstants<EmptyKeyType>("KeyType", keyType);
    registerConstants<EmptyTIF>("TIF", tif);
    registerConstants<EmptyPeg>("Peg", peg);
    registerConstants<EmptySubscriptionStatuses>("SubscriptionStatuses", subscriptionStatuses);
    registerConstants<EmptySystemProperties>("SystemProperties", systemProperties);
    registerConstants<EmptyMessageType>("MessageType", messageType);
    registerConstants<EmptyMessageFeature>("MessageFeature", messageFeature);
}

// --- the values an enum type can be made of ------------------------------------

/// How an enum type made its objects before guardEnumValues: int's own way.
newfunc gIntNew = nullptr;

/// The enum object of a value within the range of a C int; any other value
/// raises OverflowError (or what int() raises for it), and nothing is made. An
/// enum object keeps its name just after the first digits of its int, so a
/// wider int could not even be held; and the C++ side casts the value to its
/// enumeration, which must not cut it.
PyObject *newEnumObject(PyTypeObject *type, PyObject *args, PyObject *kwds)
{
    // Builds a plain int from the call's own arguments, exactly as int() would, so
    // K4VTableType("ff", base=16) yields 255 here. Anything int() rejects fails at this step with
    // int's own exception.
    PyObject *value = PyLong_Type.tp_new(&PyLong_Type, args, kwds);
    // A failure from int(), such as the ValueError for K4VTableType("abc"), is passed on
    // untouched.
    if (!value)
        return nullptr;
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    // -1 is also a valid number, so only -1 together with a pending exception counts as a failure.
    // K4VTableType(-1) goes on to the range check.
    if (number == -1 && PyErr_Occurred())
    {
        Py_DECREF(value);
        return nullptr;
    }
    // overflow is set, without an exception, for anything beyond long long, and the range test
    // then limits the value to a C int. For example, 2**31 (2147483648) is refused, while -2**31
    // is accepted.
    if (overflow != 0 || number < INT_MIN || number > INT_MAX)
    {
        Py_DECREF(value);
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
        return nullptr;
    }
    // The checked int is passed on alone in a one-element tuple, and the keyword arguments are
    // dropped because int() has already used them. In the "ff" example, gIntNew receives (255,).
    PyObject *single = PyTuple_Pack(1, value);
    // PyTuple_Pack took its own reference, so this one can be released.
    Py_DECREF(value);
    if (!single)
        return nullptr;
    // int's constructor, called with the enum type, makes an object of that type holding the
    // number. Its result or its failure is returned as is.
    PyObject *made = gIntNew(type, single, nullptr);
    // Released whether or not gIntNew succeeded; on failure its exception stays set and nullptr
    // goes back to the caller.
    Py_DECREF(single);
    return made;
}

// Switches the type, and recursively each type derived from it, to newEnumObject. Types made
// earlier copied int's constructor from their base when they were created, so changing the base
// alone would not reach them.
void guardType(PyTypeObject *type)
{
    // Only types still using int's constructor are switched. A subclass that defines its own
    // __new__ keeps it, and an already switched type is left alone, so a type reached twice
    // through multiple bases is changed once.
    if (type->tp_new == gIntNew)
    {
        type->tp_new = newEnumObject;
        // Tells the interpreter that the type's slots changed, so its cached lookups are
        // refreshed.
        PyType_Modified(type);
    }
    // __subclasses__ lists direct subclasses only, and the list holds a reference to each of them
    // for the walk. The handle throws error_already_set if the call fails.
    boost::python::object subclasses(boost::python::handle<>(
        PyObject_CallMethod(reinterpret_cast<PyObject *>(type), "__subclasses__", nullptr)));
    const long count = boost::python::len(subclasses);
    // Depth-first: each subclass is guarded, together with its own subclasses, before the next
    // one.
    for (long i = 0; i < count; ++i)
        guardType(reinterpret_cast<PyTypeObject *>(boost::python::object(subclasses[i]).ptr()));
}

} // namespace

// Registers in the current scope, which is the module when this runs at import: the enums first,
// then Constants and its nested classes.
void initK4VEnums()
{
    // The enum types exist before Constants is built, and both exist before guardEnumValues looks
    // for K4VTableType.
    registerEnums();
    registerConstantsClasses();
}

// Must run after initK4VEnums in the same scope. It finds the enum base through K4VTableType, and
// if that name is missing, attr() throws error_already_set carrying AttributeError.
void guardEnumValues()
{
    // Every enum type derives from the one base of Boost.Python's enums.
    boost::python::object anEnum = boost::python::scope().attr("K4VTableType");
    // The tp_base of any enum_ type is Boost.Python's enum base, which itself derives from int.
    // Switching it and its subclasses therefore reaches enum_ types registered in other files too,
    // such as K4VChartSessionStatus.
    auto *base = reinterpret_cast<PyTypeObject *>(anEnum.ptr())->tp_base;
    // Set before guardType, which compares each type's constructor against it; newEnumObject also
    // calls it to build each object.
    gIntNew = base->tp_new;
    // Enum types made after this inherit newEnumObject from the base when they are created.
    guardType(base);
}

} // namespace python
} // namespace tavrix2
