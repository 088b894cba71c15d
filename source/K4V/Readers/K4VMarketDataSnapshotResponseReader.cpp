/*
 * Exposes a library market-data snapshot reader to Python in two ways: as an indexable reader
 * object and as a sequence of item objects. The helper wraps the library reader through the
 * iterator container and forwards each query to it. The Python-facing per-index methods check the
 * index first, then call the helper. Iteration goes through the free size and getter functions,
 * which build one item per index. Each item keeps its own reference to the reader and reads the
 * library at its stored index each time a property is accessed.
 */
#include "K4V/Readers/K4VMarketDataSnapshotResponseReader.h"

#include <boost/python.hpp>
#include <boost/shared_ptr.hpp>

#include "K4V/BindingUtils.h"
#include "K4V/Readers/ReaderIndex.h"
#include "Utils/PythonPointer.h"
#include "Utils/TimeConvert.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

// --- helper ------------------------------------------------------------------------

K4VMarketDataSnapshotResponseReaderHelper::K4VMarketDataSnapshotResponseReaderHelper(
    IK4VMarketDataSnapshotResponseReader *reader)
    : K4VMarketDataSnapshotResponseReaderContainer(reader)
{
}

K4VMarketDataSnapshotResponseReaderHelper::~K4VMarketDataSnapshotResponseReaderHelper() {}

// Every helper method forwards straight to mCollection, the library reader held by the container
// base, and passes the index through unchecked. Range checking happens in the Python wrappers
// further down.
bool K4VMarketDataSnapshotResponseReaderHelper::isBar() { return mCollection->isBar(); }
int K4VMarketDataSnapshotResponseReaderHelper::size() { return mCollection->size(); }
double K4VMarketDataSnapshotResponseReaderHelper::getDate(int i) { return mCollection->getDate(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getBid(int i) { return mCollection->getBid(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getAsk(int i) { return mCollection->getAsk(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getBidOpen(int i) { return mCollection->getBidOpen(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getBidHigh(int i) { return mCollection->getBidHigh(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getBidLow(int i) { return mCollection->getBidLow(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getBidClose(int i) { return mCollection->getBidClose(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getAskOpen(int i) { return mCollection->getAskOpen(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getAskHigh(int i) { return mCollection->getAskHigh(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getAskLow(int i) { return mCollection->getAskLow(i); }
double K4VMarketDataSnapshotResponseReaderHelper::getAskClose(int i) { return mCollection->getAskClose(i); }
int K4VMarketDataSnapshotResponseReaderHelper::getVolume(int i) { return mCollection->getVolume(i); }
int K4VMarketDataSnapshotResponseReaderHelper::getLastBarVolume() { return mCollection->getLastBarVolume(); }
double K4VMarketDataSnapshotResponseReaderHelper::getLastBarTime() { return mCollection->getLastBarTime(); }

// --- item ----------------------------------------------------------------------------

K4VMarketDataSnapshotResponseReaderItem::K4VMarketDataSnapshotResponseReaderItem(
    IK4VMarketDataSnapshotResponseReader *reader, int index)
    : mIndex(index)
{
    // The item takes a reference of its own before mReader adopts the pointer. The reader
    // therefore stays valid for as long as the Python item lives, independent of the helper or
    // iteration that produced it.
    reader->addRef();
    mReader.reset(reader);
}

// Nothing is cached, so each property read asks the library again for row mIndex.
double K4VMarketDataSnapshotResponseReaderItem::getDate() { return mReader->getDate(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getBid() { return mReader->getBid(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getAsk() { return mReader->getAsk(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getBidOpen() { return mReader->getBidOpen(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getBidHigh() { return mReader->getBidHigh(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getBidLow() { return mReader->getBidLow(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getBidClose() { return mReader->getBidClose(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getAskOpen() { return mReader->getAskOpen(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getAskHigh() { return mReader->getAskHigh(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getAskLow() { return mReader->getAskLow(mIndex); }
double K4VMarketDataSnapshotResponseReaderItem::getAskClose() { return mReader->getAskClose(mIndex); }
int K4VMarketDataSnapshotResponseReaderItem::getVolume() { return mReader->getVolume(mIndex); }

// --- getter and size -------------------------------------------------------------------

unsigned long K4VMarketDataSnapshotResponseReaderSize(IK4VMarketDataSnapshotResponseReader *reader)
{
    // Returns zero for a null reader, so iterating over one yields nothing.
    if (!reader)
        return 0;
    const int count = reader->size();
    // A negative count from the library is clamped, so a size of -1 gives 0 rather than a huge
    // unsigned value.
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

Element K4VMarketDataSnapshotResponseReaderGetter(IK4VMarketDataSnapshotResponseReader *reader, unsigned long index)
{
    // Returns no element for a null reader or an index at or past the end. With a size of 3,
    // indexes 0 to 2 give items and index 3 gives std::nullopt.
    if (!reader || index >= K4VMarketDataSnapshotResponseReaderSize(reader))
        return std::nullopt;
    // The Python object takes ownership of the new item and destroys it through
    // DefaultCustomDeleter, which in turn drops the item's reader reference.
    return makePythonObject(new K4VMarketDataSnapshotResponseReaderItem(reader, static_cast<int>(index)),
                            &DefaultCustomDeleter<K4VMarketDataSnapshotResponseReaderItem>);
}

namespace {

/// The per-index getters check the whole index against the count first.
int checkIndex(K4VMarketDataSnapshotResponseReaderHelper &helper, const boost::python::object &argument)
{
    long long index = 0;
    // The argument must pass wholeIndex and lie in 0 to size() - 1, or IndexError is raised. With
    // a size of 5, both -1 and 5 raise, while 4 passes.
    if (!wholeIndex(argument, index) || index < 0 || index >= helper.size())
        raiseIndexOutOfBounds();
    // The narrowing cast cannot lose anything here, because the value is already below the int
    // returned by size().
    return static_cast<int>(index);
}

// One template instance per helper getter replaces a hand-written wrapper for each. The member
// pointer is fixed at compile time and called with the checked index.
template <class R, R (K4VMarketDataSnapshotResponseReaderHelper::*Member)(int)>
R checked(K4VMarketDataSnapshotResponseReaderHelper &helper, const boost::python::object &index)
{
    return (helper.*Member)(checkIndex(helper, index));
}

boost::python::object marketDataSnapshotResponseReader_getDate(K4VMarketDataSnapshotResponseReaderHelper &helper,
                                                               const boost::python::object &index)
{
    // Uses the same index check as the other getters, but the OLE date value is turned into a
    // Python datetime.
    return oleToPythonDateTime(helper.getDate(checkIndex(helper, index)));
}

boost::python::object marketDataSnapshotResponseReader_getLastBarTime(
    K4VMarketDataSnapshotResponseReaderHelper &helper)
{
    // Takes no index, so there is nothing to check before converting the OLE time.
    return oleToPythonDateTime(helper.getLastBarTime());
}

boost::python::object K4VMarketDataSnapshotResponseReaderItem_getDate(K4VMarketDataSnapshotResponseReaderItem &item)
{
    return oleToPythonDateTime(item.getDate());
}

} // namespace

void initK4VMarketDataSnapshotResponseReader()
{
    using namespace boost::python;
    typedef K4VMarketDataSnapshotResponseReaderHelper H;
    typedef K4VMarketDataSnapshotResponseReaderItem I;
    const char *const reserved = "Reserved for future use.";

    // These registrations let shared_ptr values of the container, the helper and the item cross
    // into Python as their wrapped classes.
    register_ptr_to_python<boost::shared_ptr<K4VMarketDataSnapshotResponseReaderContainer>>();
    register_ptr_to_python<boost::shared_ptr<H>>();
    register_ptr_to_python<boost::shared_ptr<I>>();

    // no_init means Python cannot construct items directly; they only come out of the getter
    // during iteration.
    class_<I, boost::noncopyable>("K4VMarketDataSnapshotResponseReaderItem", reserved, no_init)
        .add_property("date", &K4VMarketDataSnapshotResponseReaderItem_getDate, reserved)
        .add_property("bid", &I::getBid, reserved)
        .add_property("ask", &I::getAsk, reserved)
        .add_property("bid_open", &I::getBidOpen, reserved)
        .add_property("bid_high", &I::getBidHigh, reserved)
        .add_property("bid_low", &I::getBidLow, reserved)
        .add_property("bid_close", &I::getBidClose, reserved)
        .add_property("ask_open", &I::getAskOpen, reserved)
        .add_property("ask_high", &I::getAskHigh, reserved)
        .add_property("ask_low", &I::getAskLow, reserved)
        .add_property("ask_close", &I::getAskClose, reserved)
        .add_property("volume", &I::getVolume, reserved);

    // The container is exposed under a private name so the helper class can declare it as its
    // base.
    class_<K4VMarketDataSnapshotResponseReaderContainer, boost::noncopyable>("_K4VMarketDataSnapshotResponseReader",
                                                                             no_init);

    // size is available both as a property and through len(). The get_* methods raise IndexError
    // for a bad index, while get_last_bar_volume and get_last_bar_time take no index at all.
    class_<H, bases<K4VMarketDataSnapshotResponseReaderContainer>, boost::noncopyable>(
        "K4VMarketDataSnapshotResponseReader", reserved, no_init)
        .def("__iter__", &K4VMarketDataSnapshotResponseReaderContainer::iter)
        .def("is_bar", &H::isBar, reserved)
        .add_property("size", &H::size, reserved)
        .def("__len__", &H::size, reserved)
        .def("get_date", &marketDataSnapshotResponseReader_getDate, reserved)
        .def("get_bid", &checked<double, &H::getBid>, reserved)
        .def("get_ask", &checked<double, &H::getAsk>, reserved)
        .def("get_bid_open", &checked<double, &H::getBidOpen>, reserved)
        .def("get_bid_high", &checked<double, &H::getBidHigh>, reserved)
        .def("get_bid_low", &checked<double, &H::getBidLow>, reserved)
        .def("get_bid_close", &checked<double, &H::getBidClose>, reserved)
        .def("get_ask_open", &checked<double, &H::getAskOpen>, reserved)
        .def("get_ask_high", &checked<double, &H::getAskHigh>, reserved)
        .def("get_ask_low", &checked<double, &H::getAskLow>, reserved)
        .def("get_ask_close", &checked<double, &H::getAskClose>, reserved)
        .def("get_volume", &checked<int, &H::getVolume>, reserved)
        .def("get_last_bar_volume", &H::getLastBarVolume, reserved)
        .def("get_last_bar_time", &marketDataSnapshotResponseReader_getLastBarTime, reserved);
}

} // namespace python
} // namespace tavrix2
