/*
 * Declares the wrappers for level-2 quotes: the reader over the library reader, a quote object
 * bound to one quote index, and a price object bound to one quote and one price index. Quote and
 * price objects each hold their own reference on the library reader, so they can outlive the
 * reader wrapper. Both iterable levels reuse K4VObjectIteratorContainer with getter and size
 * functions declared here first, because the typedefs need them before the classes are defined.
 */
#pragma once

// K4VLevel2MarketDataUpdatesReader: depth-of-market quotes, at three levels: the
// reader, one quote (K4VLevel2MarketDataUpdatesReaderL1) and one price of a
// quote (K4VLevel2MarketDataUpdatesReaderPrice). All three are reference counted.

#include <vantrel/IK4VLevel2MarketDataUpdatesReader.h>

#include "Utils/K4VObjectIteratorContainer.h"
#include "Utils/TAddRefImpl.h"

namespace tavrix2 {
namespace python {

// Forward declared because the quote level's getter and size function take the reader wrapper
// before it is defined.
class K4VLevel2MarketDataUpdatesReader;
class K4VLevel2MarketDataUpdatesReaderHelperItem;

Element K4VLevel2MarketDataUpdatesReaderContainerGetter(IK4VLevel2MarketDataUpdatesReader *reader, unsigned long index);
unsigned long K4VLevel2MarketDataUpdatesReaderContainerSize(IK4VLevel2MarketDataUpdatesReader *reader);
Element K4VLevel2MarketDataUpdatesReaderHelperItemGetter(K4VLevel2MarketDataUpdatesReader *parent, unsigned long index);
unsigned long K4VLevel2MarketDataUpdatesReaderHelperItemSize(K4VLevel2MarketDataUpdatesReader *parent);

typedef K4VObjectIteratorContainer<IK4VLevel2MarketDataUpdatesReader, K4VLevel2MarketDataUpdatesReaderContainerGetter,
                                   K4VLevel2MarketDataUpdatesReaderContainerSize>
    K4VLevel2MarketDataUpdatesReaderContainer;
// The quote level's container walks a reader wrapper, not the library reader, and reaches its
// elements through getPrice.
typedef K4VObjectIteratorContainer<K4VLevel2MarketDataUpdatesReader, K4VLevel2MarketDataUpdatesReaderHelperItemGetter,
                                   K4VLevel2MarketDataUpdatesReaderHelperItemSize>
    K4VLevel2MarketDataUpdatesReaderHelperItemContainer;

/// The reader: holds its own reference on the library reader.
class K4VLevel2MarketDataUpdatesReader : public K4VLevel2MarketDataUpdatesReaderContainer,
                                         public TThreadSafeAddRefImpl<IAddRef>
{
public:
    explicit K4VLevel2MarketDataUpdatesReader(IK4VLevel2MarketDataUpdatesReader *reader)
        : K4VLevel2MarketDataUpdatesReaderContainer(reader)
    {
    }
    virtual ~K4VLevel2MarketDataUpdatesReader() {}

    // Each forwards to the library reader without checking its indexes; the Python layer does the
    // checks.
    virtual int getPriceQuotesCount();
    virtual double getDateTime(int quote);
    virtual int getSymbolID(int quote);
    virtual int getVolume(int quote);
    virtual int getPricesCount(int quote);
    virtual bool isBid(int quote, int price);
    virtual bool isAsk(int quote, int price);
    virtual bool isLow(int quote, int price);
    virtual bool isHigh(int quote, int price);
    virtual double getRate(int quote, int price);
    virtual double getAmount(int quote, int price);
    virtual const char *getCondition(int quote, int price);
    virtual const char *getOriginator(int quote, int price);

    /// A new quote object (count 1, the caller's), or null outside 0 to the
    /// quote count - 1.
    K4VLevel2MarketDataUpdatesReaderHelperItem *getPrice(int quote);
};

/// One quote of a reader.
class K4VLevel2MarketDataUpdatesReaderHelperItem : public K4VLevel2MarketDataUpdatesReaderHelperItemContainer,
                                                   public TThreadSafeAddRefImpl<IAddRef>
{
public:
    K4VLevel2MarketDataUpdatesReaderHelperItem(K4VLevel2MarketDataUpdatesReader *parent, int quote);
    virtual ~K4VLevel2MarketDataUpdatesReaderHelperItem();

    int getPricesCount();
    bool isBid(int price);
    bool isAsk(int price);
    bool isLow(int price);
    bool isHigh(int price);
    double getRate(int price);
    double getAmount(int price);
    const char *getCondition(int price);
    const char *getOriginator(int price);
    double getBid();
    double getAsk();
    double getLow();
    double getHigh();
    int getQuote() const { return mQuote; }
    // The library reader without a new reference. It is valid while this quote lives, and null if
    // the quote was made with a null parent.
    IK4VLevel2MarketDataUpdatesReader *getReaderNoRef() const { return mReader; }

private:
    // True only when there is a reader and 0 <= price < the quote's current price count.
    bool inRange(long long price);
    double firstRate(bool (IK4VLevel2MarketDataUpdatesReader::*flag)(int, int));

    int mQuote;
    // One reference of its own, taken in the constructor and given back in the destructor; null
    // when the quote was made with a null parent.
    IK4VLevel2MarketDataUpdatesReader *mReader;
};

void initK4VLevel2MarketDataUpdatesReader();

} // namespace python
} // namespace tavrix2

/// One price of one quote.
class K4VLevel2MarketDataUpdatesReaderHelperSubItem : public TThreadSafeAddRefImpl<IAddRef>
{
public:
    K4VLevel2MarketDataUpdatesReaderHelperSubItem(IK4VLevel2MarketDataUpdatesReader *reader, int quote, int price);
    virtual ~K4VLevel2MarketDataUpdatesReaderHelperSubItem();

    bool isBid();
    bool isAsk();
    bool isLow();
    bool isHigh();
    double getRate();
    double getAmount();
    const char *getCondition();
    const char *getOriginator();

private:
    // Fixed at construction; the members do not check them again against the library.
    int mQuote;
    int mPrice;
    // Its own reference on the library reader, taken and given back as for the quote.
    IK4VLevel2MarketDataUpdatesReader *mReader;
};
