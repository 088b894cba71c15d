/*
 * Validates the parameters of order value maps and other requests, and builds reference-counted
 * requests from them. createOrderRequest passes the library's own ValueMap to build, which copies
 * the map's values and dispatches on COMMAND. A Checker records only the first problem, so later
 * checks become no-ops. Contingent commands recurse into child maps and adopt the resulting child
 * requests. Every public factory method ends in fail or succeed, which set or clear the last error
 * under the factory's mutex, so getLastError reports the most recent call.
 */
#include "RequestFactory.h"

#include "../server/Support.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <vantrel/IK4VMessageRow.h>
#include <vantrel/K4V2Constants.h>

namespace standin {
namespace requests {

namespace {

using Params = std::map<K4VRequestParamsEnum, ParamValue>;
using P = K4VRequestParamsEnum;

/// The parameter's name as Python programs know it.
const char *paramName(P param)
{
    // Used only to word error messages; any parameter outside this list reads as UNKNOWN_PARAM.
    switch (param)
    {
    case P::Command: return "COMMAND";
    case P::AccountID: return "ACCOUNT_ID";
    case P::OfferID: return "OFFER_ID";
    case P::TradeID: return "TRADE_ID";
    case P::BuySell: return "BUY_SELL";
    case P::Amount: return "AMOUNT";
    case P::Rate: return "RATE";
    case P::RateStop: return "RATE_STOP";
    case P::RateLimit: return "RATE_LIMIT";
    case P::PegTypeStop: return "PEG_TYPE_STOP";
    case P::PegOffsetStop: return "PEG_OFFSET_STOP";
    case P::PegTypeLimit: return "PEG_TYPE_LIMIT";
    case P::PegOffsetLimit: return "PEG_OFFSET_LIMIT";
    case P::TrailStep: return "TRAIL_STEP";
    case P::TimeInForce: return "TIME_IN_FORCE";
    case P::OrderID: return "ORDER_ID";
    case P::OrderType: return "ORDER_TYPE";
    case P::RateMin: return "RATE_MIN";
    case P::RateMax: return "RATE_MAX";
    case P::ContingencyID: return "CONTINGENCY_ID";
    case P::SubscriptionStatus: return "SUBSCRIPTION_STATUS";
    case P::ContingencyGroupType: return "CONTINGENCY_GROUP_TYPE";
    case P::AccountName: return "ACCOUNT_NAME";
    case P::Psw: return "PSW";
    case P::MsgText: return "MSG_TEXT";
    case P::MsgTo: return "MSG_TO";
    default: return "UNKNOWN_PARAM";
    }
}

/// Reads parameters of one map and words the first problem found.
class Checker
{
public:
    // Keeps a reference to the params map, so the map must outlive the checker. mWhere prefixes
    // every error, as in "child 0: ".
    Checker(const Params &params, const std::string &where) : mParams(params), mWhere(where) {}

    // Only the first failure is kept, because fail ignores later ones and find returns null once
    // one is recorded. The message therefore names the earliest problem.
    bool ok() const { return mError.empty(); }
    const std::string &error() const { return mError; }

    bool has(P param) const { return mParams.count(param) != 0; }

    /// A non-empty string parameter.
    std::string text(P param)
    {
        const ParamValue *v = find(param);
        if (!v)
            return "";
        // On a wrong type an empty string comes back, so callers must check ok() before trusting a
        // value.
        if (v->type != ParamValue::Type::String)
        {
            failParam(param, std::string(" must be a string, not ") +
                                 (v->type == ParamValue::Type::NullString ? "a null string" : v->typeName()));
            return "";
        }
        // An empty string fails the check but is still returned as it is.
        if (v->text.empty())
            failParam(param, " is empty");
        return v->text;
    }

    /// A string parameter that must be one of `allowed`.
    std::string oneOf(P param, std::initializer_list<const char *> allowed)
    {
        std::string value = text(param);
        if (!ok())
            return "";
        // The list of allowed values is built during the search, so a failure spells them all out.
        // For example, allowed {"a","b"} and value "c" give " must be one of 'a', 'b', not 'c'".
        std::string list;
        for (const char *a : allowed)
        {
            if (value == a)
                return value;
            list += list.empty() ? "" : ", ";
            list += std::string("'") + a + "'";
        }
        failParam(param, " must be one of " + list + ", not '" + value + "'");
        return "";
    }

    /// A positive integer parameter.
    int positiveInt(P param)
    {
        const ParamValue *v = find(param);
        if (!v)
            return 0;
        if (v->type != ParamValue::Type::Int)
        {
            failParam(param, std::string(" must be an int, not ") + v->typeName());
            return 0;
        }
        // Zero and negative values fail, but the value is still returned.
        if (v->integer <= 0)
            failParam(param, " must be positive, not " + std::to_string(v->integer));
        return v->integer;
    }

    /// A positive number (a double or an int).
    double positiveNumber(P param)
    {
        const ParamValue *v = find(param);
        if (!v)
            return 0.0;
        // An int is widened to double, so either type passes. The test !(value > 0.0) also rejects
        // NaN.
        double value;
        if (v->type == ParamValue::Type::Double)
            value = v->number;
        else if (v->type == ParamValue::Type::Int)
            value = v->integer;
        else
        {
            failParam(param, std::string(" must be a number, not ") + v->typeName());
            return 0.0;
        }
        if (!(value > 0.0))
            failParam(param, " must be positive");
        return value;
    }

    /// A number (a double or an int) of either sign.
    double number(P param)
    {
        const ParamValue *v = find(param);
        if (!v)
            return 0.0;
        if (v->type == ParamValue::Type::Double)
            return v->number;
        if (v->type == ParamValue::Type::Int)
            return v->integer;
        failParam(param, std::string(" must be a number, not ") + v->typeName());
        return 0.0;
    }

    // An absent optional parameter passes, while a present one must be a positive number.
    void optionalNumber(P param)
    {
        if (has(param))
            positiveNumber(param);
    }

    void fail(const std::string &what)
    {
        if (ok())
            mError = mWhere + what;
    }

private:
    /// The parameter's value; null when an earlier check failed or when it is
    /// missing (which fails the check).
    const ParamValue *find(P param)
    {
        // After a failure, every lookup yields null without recording a new error.
        if (!ok())
            return nullptr;
        auto it = mParams.find(param);
        if (it != mParams.end())
            return &it->second;
        // A missing parameter is an error for every caller of find, so optional parameters must be
        // guarded with has() first.
        failParam(param, " is missing");
        return nullptr;
    }

    void failParam(P param, const std::string &what)
    {
        fail(std::string("the parameter ") + paramName(param) + what);
    }

    const Params &mParams;
    std::string mWhere;
    std::string mError;
};

/// The rates an order type needs beyond account, offer, side and amount.
struct OrderTypeRule
{
    const char *type;
    bool trade;     ///< TRADE_ID: closes or protects a trade
    bool rate;      ///< RATE
    bool range;     ///< RATE_MIN and RATE_MAX
    bool trailStep; ///< TRAIL_STEP
    bool atOnce;    ///< fills at once (a market order), or is refused: else it waits
};

/// Every order type, in the order an error lists them.
const std::vector<OrderTypeRule> &orderTypeRules()
{
    using namespace K4V2::Orders;
    // The vector is allocated once and never freed, so it stays usable even during static
    // destruction. C++ runs this initialization exactly once, even when the first calls come from
    // several threads.
    static const std::vector<OrderTypeRule> *rules = new std::vector<OrderTypeRule>{
        {TrueMarketOpen, false, false, false, false, true},
        {MarketOpen, false, true, false, false, true},
        {MarketOpenRange, false, false, true, false, true},
        {OpenLimit, false, true, false, false, true},
        {TrueMarketClose, true, false, false, false, true},
        {MarketClose, true, true, false, false, true},
        {MarketCloseRange, true, false, true, false, true},
        {CloseLimit, true, true, false, false, true},
        {StopEntry, false, true, false, false, false},
        {LimitEntry, false, true, false, false, false},
        {RangeEntry, false, false, true, false, false},
        {Entry, false, true, false, false, false},
        {Stop, true, true, false, false, false},
        {Limit, true, true, false, false, false},
        {StopTrailingEntry, false, true, false, true, false},
        {LimitTrailingEntry, false, true, false, true, false},
        {RangeTrailingEntry, false, false, true, true, false},
    };
    return *rules;
}

const OrderTypeRule *findOrderType(const std::string &type)
{
    // Linear search by exact string equality; returns null for an unknown type.
    for (const OrderTypeRule &rule : orderTypeRules())
        if (type == rule.type)
            return &rule;
    return nullptr;
}

} // namespace

// An unknown order type names no trade.
bool namesTrade(const std::string &orderType)
{
    const OrderTypeRule *rule = findOrderType(orderType);
    return rule && rule->trade;
}

namespace {

/// The order types, each in single quotes, separated by commas.
std::string orderTypeList()
{
    // For example, with types X and Y the result is "'X', 'Y'".
    std::string list;
    for (const OrderTypeRule &rule : orderTypeRules())
        list += (list.empty() ? "'" : ", '") + std::string(rule.type) + "'";
    return list;
}

/// The stop (or limit) a new trade takes with the order that opens it: a rate,
/// or a peg (a type, "O" from the open rate or "M" from the price the trade
/// closes at, and an offset in pips). Only orders that open a trade at once
/// take them; the server checks the rates.
void checkAttached(Checker &c, const OrderTypeRule &rule, P rate, P pegType, P pegOffset)
{
    // A peg counts as given when either its type or its offset is present. A lone offset therefore
    // fails, with the peg type reported as missing by oneOf.
    const bool pegged = c.has(pegType) || c.has(pegOffset);
    // Nothing is checked after an earlier failure or when neither a rate nor a peg is given.
    if (!c.ok() || (!pegged && !c.has(rate)))
        return;
    // Only rules that fill at once and name no trade accept an attached stop or limit.
    if (!rule.atOnce || rule.trade)
    {
        // The message names the rate if it is present, else the peg type, else the offset.
        c.fail(std::string("the parameter ") + paramName(c.has(rate) ? rate : c.has(pegType) ? pegType : pegOffset) +
               " is taken only by the orders that open a trade at once (OM, O, OR, OL), not by an order of "
               "type '" + rule.type + "'; a trade's stop and limit are orders of their own (S, L)");
        return;
    }
    // A rate and a peg are mutually exclusive for the same stop or limit.
    if (pegged && c.has(rate))
    {
        c.fail(std::string("give ") + paramName(rate) + " or " + paramName(pegType) + " and " +
               paramName(pegOffset) + ", not both");
        return;
    }
    if (!pegged)
    {
        c.positiveNumber(rate);
        return;
    }
    c.oneOf(pegType, {K4V2::Peg::FromOpen, K4V2::Peg::FromClose});
    // The offset may be negative, zero or positive.
    c.number(pegOffset);
}

/// Checks the parameters of one order (CreateOrder or an order of a contingent
/// command) and fills the request's order type.
void checkOrder(Checker &c, const Params &params, Request &request)
{
    // The order type is read first because its rule decides which other parameters are required.
    std::string type = c.text(P::OrderType);
    if (!c.ok())
        return;
    const OrderTypeRule *rule = findOrderType(type);
    if (!rule)
    {
        c.fail("unknown order type '" + type + "' (the order types are " + orderTypeList() + ")");
        return;
    }
    // Set before the remaining checks; if a later check fails, build releases the whole request
    // anyway.
    request.orderType = type;
    c.text(P::AccountID);
    c.text(P::OfferID);
    c.oneOf(P::BuySell, {K4V2::Buy, K4V2::Sell});
    c.positiveInt(P::Amount);
    if (rule->trade)
        c.text(P::TradeID);
    if (rule->rate)
        c.positiveNumber(P::Rate);
    if (rule->range)
    {
        double low = c.positiveNumber(P::RateMin);
        double high = c.positiveNumber(P::RateMax);
        // Equal bounds pass. The c.ok() guard avoids comparing the zeros returned after a failed
        // read.
        if (c.ok() && low > high)
            c.fail("RATE_MIN must not be above RATE_MAX");
    }
    if (rule->trailStep)
        c.positiveNumber(P::TrailStep);
    checkAttached(c, *rule, P::RateStop, P::PegTypeStop, P::PegOffsetStop);
    checkAttached(c, *rule, P::RateLimit, P::PegTypeLimit, P::PegOffsetLimit);
    if (c.has(P::TimeInForce))
    {
        using namespace K4V2::TIF;
        // An order that waits waits till it fills or is deleted.
        const std::string tif = c.oneOf(P::TimeInForce, {GTC, IOC, DAY, FOK, GTD});
        // Orders that fill at once accept any listed value, while waiting orders accept only GTC.
        if (c.ok() && !rule->atOnce && tif != GTC)
            c.fail("an order of type '" + type + "' waits until it fills or is deleted (TIME_IN_FORCE 'GTC'), "
                   "not '" + tif + "'");
    }
}

/// The command of a map, or `fallback` when the map names none (the orders of a
/// contingent command may leave it out).
std::string commandOf(Checker &c, const Params &params, const char *fallback)
{
    // The fallback applies only when COMMAND is absent. A present COMMAND is still checked as a
    // non-empty string, and the callers compare it with the expected command.
    if (!c.has(P::Command) && fallback)
        return fallback;
    return c.text(P::Command);
}

// Declared ahead because build and the child builders call each other recursively.
Request *build(ValueMap &map, std::string &error, const std::string &where, const char *fallback);

/// Whether a command has at least `minimum` children; sets `error` when not.
bool hasChildren(const Request &request, size_t count, const std::string &where, size_t minimum,
                 std::string &error)
{
    // For example, minimum 2 and count 1 give "...needs at least 2 child value maps, it has 1".
    if (count >= minimum)
        return true;
    error = where + "the command " + request.command + " needs at least " + std::to_string(minimum) +
            " child value map" + (minimum == 1 ? "" : "s") + ", it has " + std::to_string(count);
    return false;
}

/// Builds the children of `map` into `request`; each child gets the command
/// `childCommand` when it names none and must name that command when it does.
bool buildChildren(ValueMap &map, Request &request, const std::string &where,
                   const char *childCommand, size_t minimum, std::string &error)
{
    // The children come with references, which are released after the loop whether building
    // succeeds or fails.
    std::vector<ValueMap *> kids = map.children();
    bool ok = hasChildren(request, kids.size(), where, minimum, error);
    for (size_t i = 0; ok && i < kids.size(); ++i)
    {
        std::string childWhere = where + "child " + std::to_string(i) + ": ";
        // Each child map gets full command validation, with childCommand as its default command.
        Request *child = build(*kids[i], error, childWhere, childCommand);
        if (!child)
        {
            ok = false;
            break;
        }
        // A child that names another command has already been built successfully, so it must be
        // released here.
        if (childCommand && child->command != childCommand)
        {
            error = childWhere + "the command must be " + childCommand + ", not " + child->command;
            child->release();
            ok = false;
            break;
        }
        // The parent takes over the child's single reference. Children adopted before a later
        // failure are freed when build releases the parent.
        request.adoptChild(child);
    }
    for (ValueMap *kid : kids)
        kid->release();
    return ok;
}

/// Children that name an existing order (join to or remove from a contingency
/// group): each needs ORDER_ID and ACCOUNT_ID and becomes a child request of the
/// same command.
bool buildOrderRefs(ValueMap &map, Request &request, const std::string &where, size_t minimum,
                    std::string &error)
{
    std::vector<ValueMap *> kids = map.children();
    bool ok = hasChildren(request, kids.size(), where, minimum, error);
    for (size_t i = 0; ok && i < kids.size(); ++i)
    {
        // The child's values are copied, so the child request keeps them after the map is
        // released.
        Params params = kids[i]->values();
        Checker c(params, where + "child " + std::to_string(i) + ": ");
        c.text(P::OrderID);
        c.text(P::AccountID);
        if (!c.ok())
        {
            error = c.error();
            ok = false;
            break;
        }
        // These children do not go through build, so only ORDER_ID and ACCOUNT_ID are checked, and
        // each child copies the parent's command.
        Request *child = new Request(Request::Kind::Order);
        child->command = request.command;
        child->params = params;
        request.adoptChild(child);
    }
    for (ValueMap *kid : kids)
        kid->release();
    return ok;
}

Request *build(ValueMap &map, std::string &error, const std::string &where, const char *fallback)
{
    using namespace K4V2::Commands;
    // Returns a new request with one reference, or null with error set. The where prefix nests, so
    // a failure in the second order of an OTOCO's OCO reads "child 1: child 1: ...".
    Params params = map.values();
    Checker c(params, where);
    std::string command = commandOf(c, params, fallback);
    if (!c.ok())
    {
        error = c.error();
        return nullptr;
    }

    // The request is created before the command branches so that they can fill it. Every failure
    // path below releases it.
    Request *request = new Request(Request::Kind::Order);
    request->command = command;
    request->params = params;
    bool built = true;
    // A nonzero value means the map's children are references to existing orders. They are built
    // only after the command's own parameters pass.
    size_t contingencyMinimum = 0;

    if (command == CreateOrder)
        checkOrder(c, params, *request);
    else if (command == CreateOCO || command == CreateOTO)
    {
        // CreateOCO and CreateOTO need at least two children, each of which must be a CreateOrder
        // map.
        if (c.ok())
            built = buildChildren(map, *request, where, CreateOrder, 2, error);
    }
    else if (command == CreateOTOCO)
    {
        // The primary order, then the OCO pair that it triggers.
        std::vector<ValueMap *> kids = map.children();
        // There must be exactly two children. The first defaults to, and must be, CreateOrder; the
        // second defaults to, and must be, CreateOCO.
        if (kids.size() != 2)
        {
            error = where + "the command CreateOTOCO needs 2 child value maps (the primary order "
                            "and a CreateOCO map), it has " + std::to_string(kids.size());
            built = false;
        }
        for (size_t i = 0; built && i < kids.size(); ++i)
        {
            const char *expected = i == 0 ? CreateOrder : CreateOCO;
            std::string childWhere = where + "child " + std::to_string(i) + ": ";
            Request *child = build(*kids[i], error, childWhere, expected);
            if (child && child->command != expected)
            {
                error = childWhere + "the command must be " + expected + ", not " + child->command;
                child->release();
                child = nullptr;
            }
            if (!child)
                built = false;
            else
                request->adoptChild(child);
        }
        for (ValueMap *kid : kids)
            kid->release();
    }
    else if (command == JoinToNewContingencyGroup || command == JoinToExistingContingencyGroup)
    {
        if (command == JoinToExistingContingencyGroup)
            c.text(P::ContingencyID);
        // CONTINGENCY_GROUP_TYPE is checked by hand because Checker has no range check. Only ints
        // 1 to 3 pass, so 4 or a double fails.
        auto it = params.find(P::ContingencyGroupType);
        if (c.ok() && (it == params.end() || it->second.type != ParamValue::Type::Int ||
                       it->second.integer < 1 || it->second.integer > 3))
            c.fail("the parameter CONTINGENCY_GROUP_TYPE must be an int: 1 (OCO), 2 (OTO) or 3 (OTOCO)");
        // Set even when a check has failed; it is used only if c.ok() holds below.
        contingencyMinimum = command == JoinToNewContingencyGroup ? 2 : 1;
    }
    else if (command == RemoveFromContingencyGroup)
    {
        // Without children the map names one order itself; with children, each child names one
        // order.
        if (map.getChildrenCount() == 0)
        {
            c.text(P::OrderID);
            c.text(P::AccountID);
        }
        else
            contingencyMinimum = 1;
    }
    else if (command == EditOrder)
    {
        c.text(P::OrderID);
        c.text(P::AccountID);
        // RATE_MAX given alone does not count as a change. Only AMOUNT, RATE, RATE_MIN or
        // TRAIL_STEP do.
        if (c.ok() && !c.has(P::Amount) && !c.has(P::Rate) && !c.has(P::RateMin) &&
            !c.has(P::TrailStep))
            c.fail("EditOrder changes nothing: give AMOUNT, RATE, RATE_MIN and RATE_MAX, or TRAIL_STEP");
        // AMOUNT must be a positive int when given, and each rate must be a positive number when
        // given.
        if (c.has(P::Amount))
            c.positiveInt(P::Amount);
        c.optionalNumber(P::Rate);
        c.optionalNumber(P::RateMin);
        c.optionalNumber(P::RateMax);
        c.optionalNumber(P::TrailStep);
    }
    else if (command == DeleteOrder)
    {
        c.text(P::OrderID);
        c.text(P::AccountID);
    }
    else if (command == SetSubscriptionStatus)
    {
        using namespace K4V2::SubscriptionStatuses;
        c.text(P::OfferID);
        c.oneOf(P::SubscriptionStatus, {Tradable, Disable, ViewOnly});
    }
    else if (command == GetLastOrderUpdate)
    {
        c.text(P::OrderID);
        c.text(P::AccountName);
    }
    else if (command == AcceptOrder)
        c.text(P::OrderID);
    else if (command == ChangePassword)
        c.text(P::Psw);
    else if (command == SendMail)
    {
        c.text(P::MsgTo);
        c.text(P::MsgText);
    }
    else if (command == UpdateMarginRequirements || command == UpdateCommissions ||
             command == UpdateRollover)
    {
    }
    else
        c.fail("unknown command '" + command + "'");

    // A Checker error takes precedence. When built is false without a Checker failure, error
    // already holds a child's message.
    if (!c.ok())
    {
        error = c.error();
        built = false;
    }
    else if (built && contingencyMinimum > 0)
        built = buildOrderRefs(map, *request, where, contingencyMinimum, error);

    // Releasing the only reference frees the request together with any children it adopted.
    if (!built)
    {
        request->release();
        return nullptr;
    }
    return request;
}

} // namespace

// There is no prefix and no fallback, so a top-level map must name its command.
Request *buildOrderRequest(ValueMap &map, std::string &error)
{
    return build(map, error, "", nullptr);
}

RequestFactory::RequestFactory(std::shared_ptr<RequestsServer> server) : mServer(std::move(server)) {}

// Stores internText's result so that getLastError can return a const char pointer. Each failing
// factory method returns the null produced here.
IK4VRequest *RequestFactory::fail(const std::string &error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLastError = internText(error);
    return nullptr;
}

void RequestFactory::succeed()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Each successful call clears the previous call's error.
    mLastError = nullptr;
}

const char *RequestFactory::getLastError()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastError;
}

IK4VTimeframeCollection *RequestFactory::getTimeframeCollection()
{
    // Null when the factory has no server.
    return mServer ? mServer->timeframes() : nullptr;
}

IK4VRequest *RequestFactory::createMarketDataSnapshotRequestInstrument(const char *instrument,
                                                                       IK4VTimeframe *timeframe,
                                                                       int maxBars)
{
    calllog::record("IK4VRequestFactory::createMarketDataSnapshotRequestInstrument",
                    {calllog::str(instrument), calllog::ptr(timeframe, "timeframe"), calllog::num(maxBars)});
    // Zero bars is accepted; only negative counts are refused, after the instrument and timeframe
    // checks.
    if (!instrument || !*instrument)
        return fail("The instrument is not specified");
    if (!timeframe)
        return fail("The timeframe is not specified");
    // The timeframe is kept by its server id rather than by pointer. An empty id, whether from a
    // missing server or an unknown timeframe, is refused.
    std::string id = mServer ? mServer->timeframeId(timeframe) : std::string();
    if (id.empty())
        return fail("The timeframe is not one of the session's timeframes");
    if (maxBars < 0)
        return fail("The number of bars must not be negative, not " + std::to_string(maxBars));
    Request *request = new Request(Request::Kind::MarketDataSnapshot);
    request->instrument = instrument;
    request->timeframeId = id;
    request->maxBars = maxBars;
    succeed();
    return request;
}

void RequestFactory::fillMarketDataSnapshotRequestTime(IK4VRequest *request, double timeFrom,
                                                       double timeTo, bool isIncludeWeekends,
                                                       K4VCandleOpenPriceMode candleOpenPriceMode)
{
    calllog::record("IK4VRequestFactory::fillMarketDataSnapshotRequestTime",
                    {calllog::ptr(request, "request"), calllog::real(timeFrom), calllog::real(timeTo),
                     isIncludeWeekends ? "true" : "false", calllog::num(static_cast<int>(candleOpenPriceMode))});
    // Only this library's snapshot requests accept a time range. Any other request records an
    // error and is left unchanged.
    Request *r = Request::from(request);
    if (!r || r->kind() != Request::Kind::MarketDataSnapshot)
    {
        fail("The request is not a market data snapshot request");
        return;
    }
    Request::TimeRange range;
    range.from = timeFrom;
    range.to = timeTo;
    range.includeWeekends = isIncludeWeekends;
    range.candleOpenPriceMode = candleOpenPriceMode;
    // The bounds are not compared here; evaluateRequest refuses a start after the end when both
    // are nonzero.
    r->setTimeRange(range);
    succeed();
}

IK4VRequest *RequestFactory::createConfirmationMailRequest(IK4VMessageRow *message)
{
    if (!message)
        return fail("The message row is not specified");
    // The id is copied into the request's string, so the request does not depend on the row
    // afterwards.
    const char *id = message->getMsgID();
    if (!id || !*id)
        return fail("The message row has no message id");
    Request *request = new Request(Request::Kind::ConfirmationMail);
    request->messageId = id;
    succeed();
    return request;
}

IK4VRequest *RequestFactory::createRefreshTableRequest(K4VTable table)
{
    // When faults::hit reports this call's name, the call fails before any other check.
    if (faults::hit("IK4VRequestFactory::createRefreshTableRequest"))
        return fail("The server cannot make the request now");
    int value = static_cast<int>(table);
    // Tables are accepted as the range of enum values from Offers to Summary inclusive.
    if (value < static_cast<int>(K4VTable::Offers) || value > static_cast<int>(K4VTable::Summary))
        return fail("Unknown table " + std::to_string(value));
    Request *request = new Request(Request::Kind::RefreshTable);
    request->table = table;
    succeed();
    return request;
}

IK4VRequest *RequestFactory::createRefreshTableRequestByAccount(K4VTable table, const char *account)
{
    if (!account || !*account)
        return fail("The account is not specified");
    int value = static_cast<int>(table);
    if (value < static_cast<int>(K4VTable::Offers) || value > static_cast<int>(K4VTable::Summary))
        return fail("Unknown table " + std::to_string(value));
    // The offers table is refused here, although createRefreshTableRequest accepts it.
    if (table == K4VTable::Offers)
        return fail("The offers table is not kept per account");
    Request *request = new Request(Request::Kind::RefreshTable);
    request->table = table;
    request->account = account;
    succeed();
    return request;
}

IK4VRequest *RequestFactory::createOrderRequest(IK4VValueMap *valueMap)
{
    if (!valueMap)
        return fail("The value map is not specified");
    // Value maps not made by this library are refused, because build needs the library's own
    // ValueMap.
    ValueMap *map = ValueMap::from(valueMap);
    if (!map)
        return fail("The value map was not made by this library");
    std::string error;
    Request *request = buildOrderRequest(*map, error);
    if (!request)
    {
        // Errors are worded in lower case so that they can be nested. Only the first letter of the
        // final message is raised, so "child 0: the parameter AMOUNT is missing" becomes "Child 0:
        // ...".
        if (!error.empty())
            error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        return fail(error);
    }
    succeed();
    return request;
}

IK4VValueMap *RequestFactory::createValueMap()
{
    // Unlike the create methods, this returns null without recording an error.
    if (faults::hit("IK4VRequestFactory::createValueMap"))
        return nullptr;
    return new ValueMap();
}

} // namespace requests
} // namespace standin
