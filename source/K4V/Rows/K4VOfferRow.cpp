/*
 * Registers the offer row classes for Python: K4VOfferRow over IK4VOfferRow, and K4VOfferTableRow
 * derived from it. Each class gets read-only is_*_valid properties, each calling the matching
 * validity member of the row, plus a __getattr__ fallback for every other name. Python's normal
 * attribute lookup finds the properties, so __getattr__ is reached only for names that neither the
 * class nor its bases define. Both classes are made only by the library; no_init keeps Python from
 * constructing them, and noncopyable keeps Boost.Python from copying a row.
 */
#include <vantrel/IK4VOfferRow.h>

#include <boost/python.hpp>

#include "K4V/K4VRow.h"
#include "K4V/Rows/K4VRows.h"

namespace tavrix2 {
namespace python {

// Must run after K4VRow is registered, as K4VRows.h requires. class_ with bases<IK4VRow> needs
// that Python class to exist already, and K4VOfferTableRow below needs K4VOfferRow in the same
// way.
void initK4VOfferRow()
{
    using namespace boost::python;

    // These are the shared_ptr converters for both interfaces. Through them, a library call that
    // returns a shared pointer to an offer row gives Python an object of the class registered
    // below. Without them, Boost.Python finds no to-Python converter and such a return fails at
    // run time.
    register_ptr_to_python<boost::shared_ptr<IK4VOfferRow>>();
    register_ptr_to_python<boost::shared_ptr<IK4VOfferTableRow>>();

    // Each add_property has only a getter, so every flag is read-only: Python reads
    // row.is_bid_valid without parentheses and cannot assign it. Each getter runs on the
    // IK4VOfferRow that the Python object wraps. For an object of K4VOfferTableRow, it therefore
    // runs on that table row.
    class_<IK4VOfferRow, bases<IK4VRow>, boost::noncopyable>(
        "K4VOfferRow",
        "The class provides access to offer information.",
        no_init)
        .add_property("is_offer_id_valid", &IK4VOfferRow::isOfferIDValid,
                      "Gets the flag indicating whether the Offer_id field is valid.")
        .add_property("is_instrument_valid", &IK4VOfferRow::isInstrumentValid,
                      "Gets the flag indicating whether the Instrument field is valid.")
        .add_property("is_quote_id_valid", &IK4VOfferRow::isQuoteIDValid,
                      "Gets the flag indicating whether the quote_id field is valid.")
        .add_property("is_bid_valid", &IK4VOfferRow::isBidValid,
                      "Gets the flag indicating whether the Bid field is valid or not.")
        .add_property("is_ask_valid", &IK4VOfferRow::isAskValid,
                      "Gets the flag indicating whether the Ask field is valid or not.")
        .add_property("is_low_valid", &IK4VOfferRow::isLowValid,
                      "Gets the flag indicating whether the Low field is valid.")
        .add_property("is_high_valid", &IK4VOfferRow::isHighValid,
                      "Gets the flag indicating whether the High field is valid or not.")
        .add_property("is_volume_valid", &IK4VOfferRow::isVolumeValid,
                      "Gets the flag indicating whether the Volume field is valid or not.")
        .add_property("is_time_valid", &IK4VOfferRow::isTimeValid,
                      "Gets the flag indicating whether the date and time of the last instrument update is valid or not.")
        .add_property("is_bid_tradable_valid", &IK4VOfferRow::isBidTradableValid,
                      "Gets the flag indicating whether the bid_tradable field is valid or not.")
        .add_property("is_ask_tradable_valid", &IK4VOfferRow::isAskTradableValid,
                      "Gets the flag indicating whether the ask_tradable field is valid or not.")
        .add_property("is_sell_interest_valid", &IK4VOfferRow::isSellInterestValid,
                      "Gets the flag indicating whether the sell_interest field is valid or not.")
        .add_property("is_buy_interest_valid", &IK4VOfferRow::isBuyInterestValid,
                      "Gets the flag indicating whether the buy_interest field is valid or not.")
        .add_property("is_contract_currency_valid", &IK4VOfferRow::isContractCurrencyValid,
                      "Gets the flag indicating whether the contract_currency field is valid or not.")
        .add_property("is_digits_valid", &IK4VOfferRow::isDigitsValid,
                      "Gets the flag indicating whether the Digits field is valid or not.")
        .add_property("is_point_size_valid", &IK4VOfferRow::isPointSizeValid,
                      "Gets the flag indicating whether the point_size field is valid or not.")
        .add_property("is_subscription_status_valid", &IK4VOfferRow::isSubscriptionStatusValid,
                      "Gets the flag indicating whether the subscription_status field is valid or not.")
        .add_property("is_instrument_type_valid", &IK4VOfferRow::isInstrumentTypeValid,
                      "Gets the flag indicating whether the instrument_type field is valid or not.")
        .add_property("is_contract_multiplier_valid", &IK4VOfferRow::isContractMultiplierValid,
                      "Gets the flag indicating whether the contract_multiplier field is valid or not.")
        .add_property("is_trading_status_valid", &IK4VOfferRow::isTradingStatusValid,
                      "Gets the flag indicating whether the trading_status field is valid or not.")
        .add_property("is_value_date_valid", &IK4VOfferRow::isValueDateValid,
                      "Reserved for future use.")
        .add_property("is_bid_id_valid", &IK4VOfferRow::isBidIDValid,
                      "Reserved for future use.")
        .add_property("is_ask_id_valid", &IK4VOfferRow::isAskIDValid,
                      "Reserved for future use.")
        .add_property("is_bid_expire_date_valid", &IK4VOfferRow::isBidExpireDateValid,
                      "Reserved for future use.")
        .add_property("is_ask_expire_date_valid", &IK4VOfferRow::isAskExpireDateValid,
                      "Reserved for future use.")
        .add_property("is_dividend_sell_valid", &IK4VOfferRow::isDividendSellValid,
                      "Reserved for future use.")
        .add_property("is_dividend_buy_valid", &IK4VOfferRow::isDividendBuyValid,
                      "Reserved for future use.")
        .def("__getattr__", &K4VRow_getattr<IK4VOfferRow>);

    // Through bases, K4VOfferTableRow inherits every K4VOfferRow property, so only the six flags
    // of the table row's own interface are added here. The __getattr__ defined on it comes first
    // in Python's lookup, ahead of the base class's, for objects of this class.
    class_<IK4VOfferTableRow, bases<IK4VOfferRow>, boost::noncopyable>(
        "K4VOfferTableRow",
        "The class provides access to the offer information and calculated fields.",
        no_init)
        .add_property("is_bid_change_direction_valid", &IK4VOfferTableRow::isBidChangeDirectionValid,
                      "Reserved for future use.")
        .add_property("is_ask_change_direction_valid", &IK4VOfferTableRow::isAskChangeDirectionValid,
                      "Reserved for future use.")
        .add_property("is_hi_change_direction_valid", &IK4VOfferTableRow::isHiChangeDirectionValid,
                      "Reserved for future use.")
        .add_property("is_low_change_direction_valid", &IK4VOfferTableRow::isLowChangeDirectionValid,
                      "Reserved for future use.")
        .add_property("is_default_sort_order_valid", &IK4VOfferTableRow::isDefaultSortOrderValid,
                      "Reserved for future use.")
        .add_property("is_fractional_pip_size_valid", &IK4VOfferTableRow::isFractionalPipSizeValid,
                      "Reserved for future use.")
        .def("__getattr__", &K4VRow_getattr<IK4VOfferTableRow>);
}

} // namespace python
} // namespace tavrix2
