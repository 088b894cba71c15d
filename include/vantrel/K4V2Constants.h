/*
 * Declares the string codes as arrays of unknown bound in nested namespaces of K4V2, one namespace
 * per kind of code, so that a name such as K4V2::TIF::GTC shows which request parameter or
 * property it belongs to. The contents are defined in the library, so every translation unit
 * refers to the same object. No bound is visible here, so sizeof cannot be applied to these names.
 * Their length comes from the terminating zero, and a text read back from a row or a map is
 * matched against them by content, as with strcmp.
 */
#pragma once

// The trading API's string codes: the text values of request value maps (order
// types, commands, time-in-force and peg codes, subscription statuses), the names
// of the system properties and the codes of message kinds. The library exports
// them as zero-terminated character arrays.

namespace K4V2 {

// The two sides of a deal; a request carries one of them as the string of
// K4VRequestParamsEnum::BuySell.
extern const char Buy[];
extern const char Sell[];

namespace Commands {
// The command a request map names under K4VRequestParamsEnum::Command; a contingent command
// carries its orders as child maps appended with IK4VValueMap::appendChild.
extern const char CreateOrder[];
extern const char CreateOCO[];
extern const char CreateOTO[];
extern const char CreateOTOCO[];
extern const char JoinToNewContingencyGroup[];
extern const char JoinToExistingContingencyGroup[];
extern const char RemoveFromContingencyGroup[];
extern const char EditOrder[];
extern const char DeleteOrder[];
extern const char SetSubscriptionStatus[];
extern const char UpdateMarginRequirements[];
extern const char GetLastOrderUpdate[];
extern const char AcceptOrder[];
extern const char ChangePassword[];
extern const char SendMail[];
extern const char UpdateCommissions[];
extern const char UpdateRollover[];
} // namespace Commands

namespace Orders {
// Order type codes, the strings set under K4VRequestParamsEnum::OrderType.
extern const char TrueMarketOpen[];
extern const char MarketOpen[];
extern const char MarketOpenRange[];
extern const char OpenLimit[];
extern const char TrueMarketClose[];
extern const char MarketClose[];
extern const char MarketCloseRange[];
extern const char CloseLimit[];
extern const char StopEntry[];
extern const char LimitEntry[];
extern const char RangeEntry[];
extern const char Entry[];
extern const char Stop[];
extern const char Limit[];
extern const char StopTrailingEntry[];
extern const char LimitTrailingEntry[];
extern const char RangeTrailingEntry[];
} // namespace Orders

namespace KeyType {
extern const char OrderID[];
extern const char RequestID[];
extern const char RequestTXT[];
} // namespace KeyType

namespace TIF {
// Time-in-force codes, the strings set under K4VRequestParamsEnum::TimeInForce.
extern const char GTC[];
extern const char IOC[];
extern const char DAY[];
extern const char FOK[];
extern const char GTD[];
} // namespace TIF

namespace Peg {
// Peg codes, the strings set under PegType, PegTypeStop or PegTypeLimit of K4VRequestParamsEnum.
extern const char FromOpen[];
extern const char FromClose[];
} // namespace Peg

namespace SubscriptionStatuses {
// The strings set under K4VRequestParamsEnum::SubscriptionStatus.
extern const char Tradable[];
extern const char Disable[];
extern const char ViewOnly[];
} // namespace SubscriptionStatuses

namespace SystemProperties {
// These are names only: the values of these properties come from the server, not from this header.
extern const char BASE_CRNCY[];
extern const char BASE_UNIT_SIZE[];
extern const char BASE_CRNCY_PRECISION[];
extern const char BASE_CRNCY_SYMBOL[];
extern const char BASE_TIME_ZONE[];
extern const char COND_DIST[];
extern const char COND_DIST_ENTRY[];
extern const char END_TRADING_DAY[];
extern const char FORCE_PASSWORD_CHANGE[];
extern const char MARKET_OPEN[];
extern const char QUERYDEPTH_0[];
extern const char QUERYDEPTH_1[];
extern const char QUERYDEPTH_2[];
extern const char QUERYDEPTH_3[];
extern const char QUERYDEPTH_4[];
extern const char QUERYDEPTH_5[];
extern const char QUERYDEPTH_6[];
extern const char QUERYDEPTH_7[];
extern const char QUERYDEPTH_8[];
extern const char QUERYDEPTH_h2[];
extern const char QUERYDEPTH_h3[];
extern const char QUERYDEPTH_h4[];
extern const char QUERYDEPTH_h6[];
extern const char QUERYDEPTH_h8[];
extern const char SERVER_TIME_UTC[];
extern const char SupportTickVolume[];
extern const char TP_170[];
extern const char TP_171[];
extern const char TP_172[];
extern const char TP_86[];
extern const char TP_88[];
extern const char TP_89[];
extern const char TP_94[];
extern const char CP_170[];
extern const char CP_171[];
extern const char CP_172[];
extern const char CP_86[];
extern const char CP_88[];
extern const char CP_89[];
extern const char CP_94[];
extern const char TRAILING_DYNAMIC[];
extern const char TRAILING_FLUCTUATE[];
extern const char TRAILING_FLUCTUATE_PTS_MAX[];
extern const char TRAILING_FLUCTUATE_PTS_MIN[];
extern const char PEGGED_STOP_LIMIT_DISABLED[];
extern const char FIRST_TICK_OPEN_PRICE_ENABLED[];
} // namespace SystemProperties

namespace MessageType {
// Message kinds, the strings of K4VRequestParamsEnum::MsgType.
extern const char Regular[];
extern const char Popup[];
extern const char Answer[];
extern const char ForcedPopup[];
} // namespace MessageType

namespace MessageFeature {
// Message features, the strings of K4VRequestParamsEnum::MsgFeature.
extern const char Plain[];
extern const char TradingHours[];
extern const char Question[];
extern const char Information[];
extern const char MarketCondition[];
extern const char SoftwareUpdate[];
extern const char Emergency[];
extern const char SystemFailure[];
} // namespace MessageFeature

} // namespace K4V2
