// The trading API's string codes, exported by the library.

#include <vantrel/K4V2Constants.h>

namespace K4V2 {

// Namespace-scope const arrays have internal linkage unless an earlier extern declaration is
// visible. The included header therefore has to declare each of these for other files to link
// against them. Each array's size counts the terminating null, so Buy is char[2].
const char Buy[] = "B";
const char Sell[] = "S";

namespace Commands {
// Command codes are spelled exactly as their identifiers.
const char CreateOrder[] = "CreateOrder";
const char CreateOCO[] = "CreateOCO";
const char CreateOTO[] = "CreateOTO";
const char CreateOTOCO[] = "CreateOTOCO";
const char JoinToNewContingencyGroup[] = "JoinToNewContingencyGroup";
const char JoinToExistingContingencyGroup[] = "JoinToExistingContingencyGroup";
const char RemoveFromContingencyGroup[] = "RemoveFromContingencyGroup";
const char EditOrder[] = "EditOrder";
const char DeleteOrder[] = "DeleteOrder";
const char SetSubscriptionStatus[] = "SetSubscriptionStatus";
const char UpdateMarginRequirements[] = "UpdateMarginRequirements";
const char GetLastOrderUpdate[] = "GetLastOrderUpdate";
const char AcceptOrder[] = "AcceptOrder";
const char ChangePassword[] = "ChangePassword";
const char SendMail[] = "SendMail";
const char UpdateCommissions[] = "UpdateCommissions";
const char UpdateRollover[] = "UpdateRollover";
} // namespace Commands

namespace Orders {
// Order type codes are one to three letters long. Stop here has the same text as Sell above, so a
// code means something only together with the field it was read from.
const char TrueMarketOpen[] = "OM";
const char MarketOpen[] = "O";
const char MarketOpenRange[] = "OR";
const char OpenLimit[] = "OL";
const char TrueMarketClose[] = "CM";
const char MarketClose[] = "C";
const char MarketCloseRange[] = "CR";
const char CloseLimit[] = "CL";
const char StopEntry[] = "SE";
const char LimitEntry[] = "LE";
const char RangeEntry[] = "RE";
const char Entry[] = "E";
const char Stop[] = "S";
const char Limit[] = "L";
const char StopTrailingEntry[] = "STE";
const char LimitTrailingEntry[] = "LTE";
const char RangeTrailingEntry[] = "RTE";
} // namespace Orders

namespace KeyType {
const char OrderID[] = "OrderID";
// RequestID and RequestTXT hold texts that differ from their identifiers. Code matching these keys
// must use the constants, not the spelling of the names.
const char RequestID[] = "OrderQID";
const char RequestTXT[] = "OrderQTXT";
} // namespace KeyType

namespace TIF {
// Time-in-force codes are the identifier names themselves.
const char GTC[] = "GTC";
const char IOC[] = "IOC";
const char DAY[] = "DAY";
const char FOK[] = "FOK";
const char GTD[] = "GTD";
} // namespace TIF

namespace Peg {
// The peg codes are single letters, and FromClose's letter is not taken from its name.
const char FromOpen[] = "O";
const char FromClose[] = "M";
} // namespace Peg

namespace SubscriptionStatuses {
// Subscription statuses are single letters, the same texts that getSubscriptionStatus returns as
// const char * on offer rows.
const char Tradable[] = "T";
const char Disable[] = "D";
const char ViewOnly[] = "V";
} // namespace SubscriptionStatuses

namespace SystemProperties {
// System property names are spelled exactly as their identifiers. These constants give a
// compile-time check against misspelt keys, not a mapping.
const char BASE_CRNCY[] = "BASE_CRNCY";
const char BASE_UNIT_SIZE[] = "BASE_UNIT_SIZE";
const char BASE_CRNCY_PRECISION[] = "BASE_CRNCY_PRECISION";
const char BASE_CRNCY_SYMBOL[] = "BASE_CRNCY_SYMBOL";
const char BASE_TIME_ZONE[] = "BASE_TIME_ZONE";
const char COND_DIST[] = "COND_DIST";
const char COND_DIST_ENTRY[] = "COND_DIST_ENTRY";
const char END_TRADING_DAY[] = "END_TRADING_DAY";
const char FORCE_PASSWORD_CHANGE[] = "FORCE_PASSWORD_CHANGE";
const char MARKET_OPEN[] = "MARKET_OPEN";
const char QUERYDEPTH_0[] = "QUERYDEPTH_0";
const char QUERYDEPTH_1[] = "QUERYDEPTH_1";
const char QUERYDEPTH_2[] = "QUERYDEPTH_2";
const char QUERYDEPTH_3[] = "QUERYDEPTH_3";
const char QUERYDEPTH_4[] = "QUERYDEPTH_4";
const char QUERYDEPTH_5[] = "QUERYDEPTH_5";
const char QUERYDEPTH_6[] = "QUERYDEPTH_6";
const char QUERYDEPTH_7[] = "QUERYDEPTH_7";
const char QUERYDEPTH_8[] = "QUERYDEPTH_8";
// The h-suffixed depth keys follow the numbered ones 0 to 8, and there are only five of them: h2,
// h3, h4, h6 and h8.
const char QUERYDEPTH_h2[] = "QUERYDEPTH_h2";
const char QUERYDEPTH_h3[] = "QUERYDEPTH_h3";
const char QUERYDEPTH_h4[] = "QUERYDEPTH_h4";
const char QUERYDEPTH_h6[] = "QUERYDEPTH_h6";
const char QUERYDEPTH_h8[] = "QUERYDEPTH_h8";
const char SERVER_TIME_UTC[] = "SERVER_TIME_UTC";
const char SupportTickVolume[] = "SupportTickVolume";
// The TP_ and CP_ keys come in pairs with the same seven suffixes.
const char TP_170[] = "TP_170";
const char TP_171[] = "TP_171";
const char TP_172[] = "TP_172";
const char TP_86[] = "TP_86";
const char TP_88[] = "TP_88";
const char TP_89[] = "TP_89";
const char TP_94[] = "TP_94";
const char CP_170[] = "CP_170";
const char CP_171[] = "CP_171";
const char CP_172[] = "CP_172";
const char CP_86[] = "CP_86";
const char CP_88[] = "CP_88";
const char CP_89[] = "CP_89";
const char CP_94[] = "CP_94";
const char TRAILING_DYNAMIC[] = "TRAILING_DYNAMIC";
const char TRAILING_FLUCTUATE[] = "TRAILING_FLUCTUATE";
const char TRAILING_FLUCTUATE_PTS_MAX[] = "TRAILING_FLUCTUATE_PTS_MAX";
const char TRAILING_FLUCTUATE_PTS_MIN[] = "TRAILING_FLUCTUATE_PTS_MIN";
const char PEGGED_STOP_LIMIT_DISABLED[] = "PEGGED_STOP_LIMIT_DISABLED";
const char FIRST_TICK_OPEN_PRICE_ENABLED[] = "FIRST_TICK_OPEN_PRICE_ENABLED";
} // namespace SystemProperties

namespace MessageType {
// Message types are digits stored as text, starting at 0, while the features below start at 1. The
// values 1 to 3 occur in both namespaces, so the field a value came from decides which one is
// meant.
const char Regular[] = "0";
const char Popup[] = "1";
const char Answer[] = "2";
const char ForcedPopup[] = "3";
} // namespace MessageType

namespace MessageFeature {
const char Plain[] = "1";
const char TradingHours[] = "2";
const char Question[] = "3";
const char Information[] = "4";
const char MarketCondition[] = "5";
const char SoftwareUpdate[] = "6";
const char Emergency[] = "7";
const char SystemFailure[] = "8";
} // namespace MessageFeature

} // namespace K4V2
