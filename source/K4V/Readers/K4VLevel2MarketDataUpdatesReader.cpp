/*
 * Python bindings for depth-of-market quote updates, at three levels. The reader passes each query
 * straight to the library reader. A quote object (Q) keeps a quote index and its own reference on
 * the library reader. A price object (P) keeps a quote index, a price index and a reference in the
 * same way, so either can outlive the Python reader that made it. The reader's Python members
 * check indexes and raise the index error; the quote's members give a default or None instead.
 */
#include "K4V/Readers/K4VLevel2MarketDataUpdatesReader.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/ReaderIndex.h"
#include "Utils/AutoRelease.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"
#include "strings.h"

using tavrix2::python::K4VLevel2MarketDataUpdatesReader;
using tavrix2::python::K4VLevel2MarketDataUpdatesReaderHelperItem;

// --- price ------------------------------------------------------------------------------

K4VLevel2MarketDataUpdatesReaderHelperSubItem::K4VLevel2MarketDataUpdatesReaderHelperSubItem(
    IK4VLevel2MarketDataUpdatesReader *reader, int quote, int price)
    : mQuote(quote), mPrice(price), mReader(reader)
{
    // Each price object keeps the library reader alive with a reference of its own, which the
    // destructor gives back, so it still works after the quote and reader that made it are gone.
    if (mReader)
        mReader->addRef();
}

K4VLevel2MarketDataUpdatesReaderHelperSubItem::~K4VLevel2MarketDataUpdatesReaderHelperSubItem()
{
    if (mReader)
        mReader->release();
}

// The price index is not checked here because get_price checked it against the quote's price count
// when it made the object; a null reader reads as false.
bool K4VLevel2MarketDataUpdatesReaderHelperSubItem::isBid() { return mReader && mReader->isBid(mQuote, mPrice); }
bool K4VLevel2MarketDataUpdatesReaderHelperSubItem::isAsk() { return mReader && mReader->isAsk(mQuote, mPrice); }
bool K4VLevel2MarketDataUpdatesReaderHelperSubItem::isLow() { return mReader && mReader->isLow(mQuote, mPrice); }
bool K4VLevel2MarketDataUpdatesReaderHelperSubItem::isHigh() { return mReader && mReader->isHigh(mQuote, mPrice); }
// With a null reader the value members give a default, 0.0 here and for the amount, and null text
// for condition and originator.
double K4VLevel2MarketDataUpdatesReaderHelperSubItem::getRate()
{
    return mReader ? mReader->getRate(mQuote, mPrice) : 0.0;
}
double K4VLevel2MarketDataUpdatesReaderHelperSubItem::getAmount()
{
    return mReader ? mReader->getAmount(mQuote, mPrice) : 0.0;
}
const char *K4VLevel2MarketDataUpdatesReaderHelperSubItem::getCondition()
{
    return mReader ? mReader->getCondition(mQuote, mPrice) : nullptr;
}
const char *K4VLevel2MarketDataUpdatesReaderHelperSubItem::getOriginator()
{
    return mReader ? mReader->getOriginator(mQuote, mPrice) : nullptr;
}

namespace tavrix2 {
namespace python {

// --- reader -------------------------------------------------------------------------------

int K4VLevel2MarketDataUpdatesReader::getPriceQuotesCount() { return mCollection->getPriceQuotesCount(); }
// These only forward to the library and never check their indexes, so Python calls reach them
// through perQuote and perPrice below, which do.
double K4VLevel2MarketDataUpdatesReader::getDateTime(int q) { return mCollection->getDateTime(q); }
int K4VLevel2MarketDataUpdatesReader::getSymbolID(int q) { return mCollection->getSymbolId(q); }
int K4VLevel2MarketDataUpdatesReader::getVolume(int q) { return mCollection->getVolume(q); }
int K4VLevel2MarketDataUpdatesReader::getPricesCount(int q) { return mCollection->getPricesCount(q); }
bool K4VLevel2MarketDataUpdatesReader::isBid(int q, int p) { return mCollection->isBid(q, p); }
bool K4VLevel2MarketDataUpdatesReader::isAsk(int q, int p) { return mCollection->isAsk(q, p); }
bool K4VLevel2MarketDataUpdatesReader::isLow(int q, int p) { return mCollection->isLow(q, p); }
bool K4VLevel2MarketDataUpdatesReader::isHigh(int q, int p) { return mCollection->isHigh(q, p); }
double K4VLevel2MarketDataUpdatesReader::getRate(int q, int p) { return mCollection->getRate(q, p); }
double K4VLevel2MarketDataUpdatesReader::getAmount(int q, int p) { return mCollection->getAmount(q, p); }
const char *K4VLevel2MarketDataUpdatesReader::getCondition(int q, int p) { return mCollection->getCondition(q, p); }
const char *K4VLevel2MarketDataUpdatesReader::getOriginator(int q, int p)
{
    return mCollection->getOriginator(q, p);
}

// The quote index is checked against the library's count before the object is made; with 3 quotes,
// 3 or -1 gives null, and 0 to 2 each give a new quote pointing back to this reader.
K4VLevel2MarketDataUpdatesReaderHelperItem *K4VLevel2MarketDataUpdatesReader::getPrice(int quote)
{
    if (!mCollection || quote < 0 || quote >= mCollection->getPriceQuotesCount())
        return nullptr;
    return new K4VLevel2MarketDataUpdatesReaderHelperItem(this, quote);
}

// --- quote --------------------------------------------------------------------------------

K4VLevel2MarketDataUpdatesReaderHelperItem::K4VLevel2MarketDataUpdatesReaderHelperItem(
    K4VLevel2MarketDataUpdatesReader *parent, int quote)
    : K4VLevel2MarketDataUpdatesReaderHelperItemContainer(parent), mQuote(quote),
      mReader(parent ? parent->getContainerNoRef() : nullptr)
{
    // The quote takes its own reference on the library reader, so its per-price members keep
    // working after the wrapper that made it is released, as the container getter does at once.
    if (mReader)
        mReader->addRef();
}

K4VLevel2MarketDataUpdatesReaderHelperItem::~K4VLevel2MarketDataUpdatesReaderHelperItem()
{
    if (mReader)
        mReader->release();
}

int K4VLevel2MarketDataUpdatesReaderHelperItem::getPricesCount()
{
    return mReader ? mReader->getPricesCount(mQuote) : 0;
}

// False with no reader, so every member that tests it may then use mReader unguarded; the price
// count is read anew on each call.
bool K4VLevel2MarketDataUpdatesReaderHelperItem::inRange(long long price)
{
    return mReader && price >= 0 && price < getPricesCount();
}

// An out-of-range price reads as false, 0.0 or null and never reaches the library.
bool K4VLevel2MarketDataUpdatesReaderHelperItem::isBid(int p) { return inRange(p) && mReader->isBid(mQuote, p); }
bool K4VLevel2MarketDataUpdatesReaderHelperItem::isAsk(int p) { return inRange(p) && mReader->isAsk(mQuote, p); }
bool K4VLevel2MarketDataUpdatesReaderHelperItem::isLow(int p) { return inRange(p) && mReader->isLow(mQuote, p); }
bool K4VLevel2MarketDataUpdatesReaderHelperItem::isHigh(int p) { return inRange(p) && mReader->isHigh(mQuote, p); }
double K4VLevel2MarketDataUpdatesReaderHelperItem::getRate(int p)
{
    return inRange(p) ? mReader->getRate(mQuote, p) : 0.0;
}
double K4VLevel2MarketDataUpdatesReaderHelperItem::getAmount(int p)
{
    return inRange(p) ? mReader->getAmount(mQuote, p) : 0.0;
}
const char *K4VLevel2MarketDataUpdatesReaderHelperItem::getCondition(int p)
{
    return inRange(p) ? mReader->getCondition(mQuote, p) : nullptr;
}
const char *K4VLevel2MarketDataUpdatesReaderHelperItem::getOriginator(int p)
{
    return inRange(p) ? mReader->getOriginator(mQuote, p) : nullptr;
}

// Scans the quote's prices in order and gives the rate of the first one whose flag is set; with
// prices flagged ask, bid, bid, getBid returns the rate at index 1. Gives 0.0 when no price has
// the flag or there is no reader.
double K4VLevel2MarketDataUpdatesReaderHelperItem::firstRate(bool (IK4VLevel2MarketDataUpdatesReader::*flag)(int, int))
{
    if (!mReader)
        return 0.0;
    const int count = getPricesCount();
    for (int p = 0; p < count; ++p)
        if ((mReader->*flag)(mQuote, p))
            return mReader->getRate(mQuote, p);
    return 0.0;
}

// The flag is a member of the library interface and is called directly on mReader, not through the
// wrapper.
double K4VLevel2MarketDataUpdatesReaderHelperItem::getBid() { return firstRate(&IK4VLevel2MarketDataUpdatesReader::isBid); }
double K4VLevel2MarketDataUpdatesReaderHelperItem::getAsk() { return firstRate(&IK4VLevel2MarketDataUpdatesReader::isAsk); }
double K4VLevel2MarketDataUpdatesReaderHelperItem::getLow() { return firstRate(&IK4VLevel2MarketDataUpdatesReader::isLow); }
double K4VLevel2MarketDataUpdatesReaderHelperItem::getHigh()
{
    return firstRate(&IK4VLevel2MarketDataUpdatesReader::isHigh);
}

// --- iteration ----------------------------------------------------------------------------

unsigned long K4VLevel2MarketDataUpdatesReaderContainerSize(IK4VLevel2MarketDataUpdatesReader *reader)
{
    // A null reader or a negative count gives 0, so iteration ends at once instead of wrapping the
    // count to a huge unsigned size.
    if (!reader)
        return 0;
    const int count = reader->getPriceQuotesCount();
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

Element K4VLevel2MarketDataUpdatesReaderContainerGetter(IK4VLevel2MarketDataUpdatesReader *reader, unsigned long index)
{
    // The index is compared while still unsigned long, before it is narrowed to int.
    if (!reader || index >= K4VLevel2MarketDataUpdatesReaderContainerSize(reader))
        return std::nullopt;
    // A fresh wrapper is made around the library reader for each element, and AutoRelease gives
    // back its reference when the getter returns; the quote keeps the library reader alive through
    // its own reference.
    AutoRelease<K4VLevel2MarketDataUpdatesReader> parent(new K4VLevel2MarketDataUpdatesReader(reader));
    return makePythonObject(new K4VLevel2MarketDataUpdatesReaderHelperItem(parent.get(), static_cast<int>(index)),
                            &DefaultCustomDeleter<K4VLevel2MarketDataUpdatesReaderHelperItem>);
}

// Same clamping as the reader's size function, but read through the wrapper.
unsigned long K4VLevel2MarketDataUpdatesReaderHelperItemSize(K4VLevel2MarketDataUpdatesReader *parent)
{
    if (!parent)
        return 0;
    const int count = parent->getPriceQuotesCount();
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

// Iterating a quote object walks its parent reader's quotes by index, each made through getPrice.
// The index has already been checked against the same count that getPrice checks.
Element K4VLevel2MarketDataUpdatesReaderHelperItemGetter(K4VLevel2MarketDataUpdatesReader *parent, unsigned long index)
{
    if (!parent || index >= K4VLevel2MarketDataUpdatesReaderHelperItemSize(parent))
        return std::nullopt;
    return makePythonObject(parent->getPrice(static_cast<int>(index)),
                            &DefaultCustomDeleter<K4VLevel2MarketDataUpdatesReaderHelperItem>);
}

// --- Python members -------------------------------------------------------------------------

namespace {

// Short names for the three levels, used by the templates and the registration below.
typedef K4VLevel2MarketDataUpdatesReader R;
typedef K4VLevel2MarketDataUpdatesReaderHelperItem Q;
typedef K4VLevel2MarketDataUpdatesReaderHelperSubItem P;

// wholeIndex fills a long long, and the range check runs on it before narrowing, so 2**32 is
// refused rather than wrapping to 0. A failed conversion and an out-of-range index both raise the
// index error.
int checkQuote(R &reader, const boost::python::object &argument)
{
    long long quote = 0;
    if (!wholeIndex(argument, quote) || quote < 0 || quote >= reader.getPriceQuotesCount())
        raiseIndexOutOfBounds();
    return static_cast<int>(quote);
}

// The price is checked against the price count of a quote that has already been checked, so
// checkQuote has to run first.
int checkPrice(R &reader, int quote, const boost::python::object &argument)
{
    long long price = 0;
    if (!wholeIndex(argument, price) || price < 0 || price >= reader.getPricesCount(quote))
        raiseIndexOutOfBounds();
    return static_cast<int>(price);
}

// The reader's own members check their indexes before the library sees them.
template <class T, T (R::*Member)(int)>
T perQuote(R &reader, const boost::python::object &quote)
{
    return (reader.*Member)(checkQuote(reader, quote));
}

template <class T, T (R::*Member)(int, int)>
T perPrice(R &reader, const boost::python::object &quote, const boost::python::object &price)
{
    // The quote is checked in its own statement. If both checks sat in the arguments of one call,
    // their order would be unspecified and checkPrice could read the count of an unchecked quote.
    const int q = checkQuote(reader, quote);
    return (reader.*Member)(q, checkPrice(reader, q, price));
}

// Same checks as perPrice, with the library's text passed through optionalText for Python.
template <const char *(R::*Member)(int, int)>
boost::python::object perPriceText(R &reader, const boost::python::object &quote, const boost::python::object &price)
{
    const int q = checkQuote(reader, quote);
    return optionalText((reader.*Member)(q, checkPrice(reader, q, price)));
}

// Unlike the reader's other per-quote members, a quote that is out of range or fails to convert
// gives None here instead of raising.
boost::shared_ptr<Q> K4VLevel2MarketDataUpdatesReader_getPrices(R &reader, const boost::python::object &argument)
{
    long long quote = 0;
    if (!wholeIndex(argument, quote) || quote < 0 || quote >= reader.getPriceQuotesCount())
        return boost::shared_ptr<Q>();
    // getPrice checks the range again. The quote it makes goes to Python in a shared pointer with
    // DefaultCustomDeleter.
    return makePythonPointer(reader.getPrice(static_cast<int>(quote)), &DefaultCustomDeleter<Q>);
}

// The quote's per-price members: an index outside the quote's prices reads as
// nothing (the whole index is compared).
int priceIndex(Q &quote, const boost::python::object &argument, bool &valid)
{
    // The long long is compared before narrowing, so 2**32 on a quote with 2 prices is refused
    // rather than read as 0.
    long long price = 0;
    valid = wholeIndex(argument, price) && price >= 0 && price < quote.getPricesCount();
    // Callers test valid first, so the -1 is never passed on.
    return valid ? static_cast<int>(price) : -1;
}

template <class T, T (Q::*Member)(int)>
T quotePrice(Q &quote, const boost::python::object &price)
{
    bool valid;
    const int p = priceIndex(quote, price, valid);
    // For an invalid index the result is T(): false, 0.0 or 0.
    return valid ? (quote.*Member)(p) : T();
}

template <const char *(Q::*Member)(int)>
boost::python::object quotePriceText(Q &quote, const boost::python::object &price)
{
    bool valid;
    const int p = priceIndex(quote, price, valid);
    // An invalid index gives None.
    return valid ? optionalText((quote.*Member)(p)) : boost::python::object();
}

boost::shared_ptr<P> level2MarketDataUpdatesReaderHelperItem_getPrice(Q &quote, const boost::python::object &argument)
{
    // A negative index, however large, is refused as the argument conversion
    // refuses it; one beyond the prices, however large, gives None.
    long long price = 0;
    // The conversion result is kept, but the negative test comes first. A negative argument then
    // raises the conversion error of extract<unsigned long> to Python instead of giving None.
    const bool whole = wholeIndex(argument, price);
    if (isNegative(argument))
        static_cast<void>(boost::python::extract<unsigned long>(argument)());
    // No reader, a failed conversion, or an index at or past the price count gives None.
    if (!quote.getReaderNoRef() || !whole || price >= quote.getPricesCount())
        return boost::shared_ptr<P>();
    // The price object takes its own reference on the library reader, not on the quote.
    return makePythonPointer(new P(quote.getReaderNoRef(), quote.getQuote(), static_cast<int>(price)),
                             &DefaultCustomDeleter<P>);
}

boost::python::object price_getCondition(P &price) { return optionalText(price.getCondition()); }
boost::python::object price_getOriginator(P &price) { return optionalText(price.getOriginator()); }

} // namespace

// The shared-pointer converters are registered first, then each level's hidden container base
// before the class that names it in bases<>.
void initK4VLevel2MarketDataUpdatesReader()
{
    using namespace boost::python;
    const char *const reserved = "Reserved for future use.";

    register_ptr_to_python<boost::shared_ptr<R>>();
    register_ptr_to_python<boost::shared_ptr<K4VLevel2MarketDataUpdatesReaderContainer>>();
    register_ptr_to_python<boost::shared_ptr<K4VLevel2MarketDataUpdatesReaderHelperItemContainer>>();
    register_ptr_to_python<boost::shared_ptr<Q>>();
    register_ptr_to_python<boost::shared_ptr<P>>();

    // Registered under an underscore name with no_init, so Python meets it only as the reader's
    // base.
    class_<K4VLevel2MarketDataUpdatesReaderContainer, boost::noncopyable>("_K4VLevel2MarketDataUpdatesReader",
                                                                          no_init);
    class_<R, bases<K4VLevel2MarketDataUpdatesReaderContainer>, boost::noncopyable>(
        "K4VLevel2MarketDataUpdatesReader", reserved, no_init)
        .def("__iter__", &K4VLevel2MarketDataUpdatesReaderContainer::iter)
        .add_property("price_quotes_count", &R::getPriceQuotesCount, reserved)
        .def("get_date_time", &perQuote<double, &R::getDateTime>, reserved)
        .def("get_symbol_id", &perQuote<int, &R::getSymbolID>, reserved)
        .def("get_volume", &perQuote<int, &R::getVolume>, reserved)
        .def("get_prices_count", &perQuote<int, &R::getPricesCount>, reserved)
        .def("is_bid", &perPrice<bool, &R::isBid>, reserved)
        .def("is_ask", &perPrice<bool, &R::isAsk>, reserved)
        .def("is_low", &perPrice<bool, &R::isLow>, reserved)
        .def("is_high", &perPrice<bool, &R::isHigh>, reserved)
        .def("get_rate", &perPrice<double, &R::getRate>, reserved)
        .def("get_amount", &perPrice<double, &R::getAmount>, reserved)
        .def("get_condition", &perPriceText<&R::getCondition>, reserved)
        .def("get_originator", &perPriceText<&R::getOriginator>, reserved)
        .def("get_prices", &K4VLevel2MarketDataUpdatesReader_getPrices, reserved);

    class_<K4VLevel2MarketDataUpdatesReaderHelperItemContainer, boost::noncopyable>(
        "_K4VLevel2MarketDataUpdatesReaderL1", no_init);
    // get_bid, get_ask, get_low and get_high take no index; each scans the prices through
    // firstRate.
    class_<Q, bases<K4VLevel2MarketDataUpdatesReaderHelperItemContainer>, boost::noncopyable>(
        "K4VLevel2MarketDataUpdatesReaderL1", reserved, no_init)
        .def("__iter__", &K4VLevel2MarketDataUpdatesReaderHelperItemContainer::iter)
        .add_property("prices_count", &Q::getPricesCount, reserved)
        .def("get_price", &level2MarketDataUpdatesReaderHelperItem_getPrice, reserved)
        .def("is_bid", &quotePrice<bool, &Q::isBid>, reserved)
        .def("is_ask", &quotePrice<bool, &Q::isAsk>, reserved)
        .def("is_low", &quotePrice<bool, &Q::isLow>, reserved)
        .def("is_high", &quotePrice<bool, &Q::isHigh>, reserved)
        .def("get_rate", &quotePrice<double, &Q::getRate>, reserved)
        .def("get_amount", &quotePrice<double, &Q::getAmount>, reserved)
        .def("get_condition", &quotePriceText<&Q::getCondition>, reserved)
        .def("get_originator", &quotePriceText<&Q::getOriginator>, reserved)
        .def("get_bid", &Q::getBid, reserved)
        .def("get_ask", &Q::getAsk, reserved)
        .def("get_low", &Q::getLow, reserved)
        .def("get_high", &Q::getHigh, reserved);

    // The price members take no index, because get_price fixed the index when it made the object.
    class_<P, boost::noncopyable>("K4VLevel2MarketDataUpdatesReaderPrice", reserved, no_init)
        .def("is_bid", &P::isBid, reserved)
        .def("is_ask", &P::isAsk, reserved)
        .def("is_low", &P::isLow, reserved)
        .def("is_high", &P::isHigh, reserved)
        .add_property("rate", &P::getRate, reserved)
        .add_property("amount", &P::getAmount, reserved)
        .add_property("condition", &price_getCondition, reserved)
        .add_property("originator", &price_getOriginator, reserved);
}

} // namespace python
} // namespace tavrix2
