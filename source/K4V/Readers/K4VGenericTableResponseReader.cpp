#include "K4V/Readers/K4VGenericTableResponseReader.h"

#include <Python.h>
#include <boost/python.hpp>
#include <boost/python/object/make_instance.hpp>

#include <array>
#include <cstddef>
#include <typeinfo>

#include <vantrel/IK4VAccountRow.h>
#include <vantrel/IK4VClosedTradeRow.h>
#include <vantrel/IK4VMessageRow.h>
#include <vantrel/IK4VOfferRow.h>
#include <vantrel/IK4VOrderRow.h>
#include <vantrel/IK4VSummaryRow.h>
#include <vantrel/IK4VTableColumn.h>
#include <vantrel/IK4VTradeRow.h>

#include "K4V/BindingUtils.h"
#include "Utils/AutoRelease.h"
#include "Utils/LibraryObject.h"
#include "Utils/PythonPointer.h"
#include "Utils/Util.h"
#include "strings.h"

namespace tavrix2 {
namespace python {

namespace {

/// Where the table-row interface TR and the row interface R of one table lie in
/// the library's row objects, per dynamic type. A library row's class lives in
/// another shared library, where dynamic_cast falls back to comparing type
/// names: it is made once per dynamic type (and position of the IK4VRow part in
/// it), and its answer, an offset from the IK4VRow part, is used from then on.
/// Read and filled under the interpreter lock.
template <class TR, class R>
class RowCasts
{
public:
    enum Kind : char
    {
        None,
        TableRow,
        Row
    };

    struct Cast
    {
        Kind kind;
        std::ptrdiff_t offset; ///< from the IK4VRow part to the interface of `kind`
    };

    static Cast of(IK4VRow *row)
    {
        const std::type_info *type = &typeid(*row);
        const std::ptrdiff_t top = bytes(row) - bytes(dynamic_cast<void *>(row));
        for (const Entry &entry : entries())
            if (entry.type == type && entry.top == top)
                return entry.cast;
        Cast cast{None, 0};
        if (TR *tableRow = dynamic_cast<TR *>(row))
            cast = Cast{TableRow, bytes(tableRow) - bytes(row)};
        else if (R *plainRow = dynamic_cast<R *>(row))
            cast = Cast{Row, bytes(plainRow) - bytes(row)};
        Entry &slot = entries()[next()++ % kEntries];
        slot = Entry{type, top, cast};
        return cast;
    }

    template <class X>
    static X *apply(IK4VRow *row, const Cast &cast)
    {
        return reinterpret_cast<X *>(bytes(row) + cast.offset);
    }

private:
    struct Entry
    {
        const std::type_info *type;
        std::ptrdiff_t top;
        Cast cast;
    };
    // A table has few row classes (the library's plain and table rows).
    static constexpr size_t kEntries = 4;

    static char *bytes(void *p) { return static_cast<char *>(p); }
    static std::array<Entry, kEntries> &entries()
    {
        static std::array<Entry, kEntries> known{};
        return known;
    }
    static size_t &next()
    {
        static size_t slot = 0;
        return slot;
    }
};

/// `row` as the table-row interface TR or the row interface R of its table.
template <class TR, class R>
boost::python::object typedRow(IK4VRow *row)
{
    typedef RowCasts<TR, R> Casts;
    const typename Casts::Cast cast = Casts::of(row);
    switch (cast.kind)
    {
    case Casts::TableRow: return wrapLibraryObject<TR>(Casts::template apply<TR>(row, cast));
    case Casts::Row: return wrapLibraryObject<R>(Casts::template apply<R>(row, cast));
    case Casts::None: break;
    }
    row->release();
    return boost::python::object();
}

boost::shared_ptr<K4VTableColumnCollection> K4VGenericTableResponseReader_columns(K4VGenericTableResponseReader &reader)
{
    return makePythonPointer<K4VTableColumnCollection>(reader.columns(),
                                                       &DefaultCustomDeleter<K4VTableColumnCollection>);
}

/// is_cell_valid: the row index is checked against the row count and the column
/// index against the reader's columns before the library is asked.
bool K4VGenericTableResponseReader_isCellValid(K4VGenericTableResponseReader &reader, int row, int column)
{
    IK4VGenericTableResponseReader *library = reader.getContainerNoRef();
    AutoRelease<IK4VTableColumnCollection> columns(library->getColumns());
    const int columnCount = columns ? columns->size() : 0;
    if (row < 0 || row >= library->size() || column < 0 || column >= columnCount)
        raiseIndexOutOfBounds();
    return reader.isCellValid(row, column);
}

} // namespace

boost::python::object makeTypedRowObject(IK4VRow *row)
{
    const K4VTable table = row->getTableType();
    if (static_cast<unsigned int>(table) > 6u)
        return wrapLibraryObject<IK4VRow>(row);
    switch (table)
    {
    case K4VTable::Offers: return typedRow<IK4VOfferTableRow, IK4VOfferRow>(row);
    case K4VTable::Accounts: return typedRow<IK4VAccountTableRow, IK4VAccountRow>(row);
    case K4VTable::Orders: return typedRow<IK4VOrderTableRow, IK4VOrderRow>(row);
    case K4VTable::Trades: return typedRow<IK4VTradeTableRow, IK4VTradeRow>(row);
    case K4VTable::ClosedTrades: return typedRow<IK4VClosedTradeTableRow, IK4VClosedTradeRow>(row);
    case K4VTable::Messages: return typedRow<IK4VMessageTableRow, IK4VMessageRow>(row);
    case K4VTable::Summary: return typedRow<IK4VSummaryTableRow, IK4VSummaryRow>(row);
    default: break;
    }
    row->release();
    return boost::python::object();
}

Element K4VGenericTableResponseReaderGetter(IK4VGenericTableResponseReader *reader, unsigned long index)
{
    if (!reader)
        return std::nullopt;
    if (index >= defaultSize(reader))
        return std::nullopt;
    IK4VRow *row = reader->getGenericRow(static_cast<int>(index));
    if (!row)
        return std::nullopt;
    return makeTypedRowObject(row);
}

K4VGenericTableResponseReader::K4VGenericTableResponseReader(IK4VGenericTableResponseReader *reader)
    : K4VGenericTableResponseReaderContainer(reader)
{
}

K4VTableColumnCollection *K4VGenericTableResponseReader::columns()
{
    AutoRelease<IK4VTableColumnCollection> columns(mCollection->getColumns());
    if (!columns)
        return nullptr;
    return new K4VTableColumnCollection(columns.get());
}

bool K4VGenericTableResponseReader::isCellValid(int row, int column)
{
    return mCollection->isCellValid(row, column);
}

K4VTable K4VGenericTableResponseReader::getType() { return mCollection->getType(); }

void registerK4VGenericTableResponseReaderPointer()
{
    boost::python::register_ptr_to_python<boost::shared_ptr<K4VGenericTableResponseReader>>();
}

void registerK4VGenericTableResponseReaderContainerPointer()
{
    boost::python::register_ptr_to_python<boost::shared_ptr<K4VGenericTableResponseReaderContainer>>();
}

void initK4VGenericTableResponseReader()
{
    using namespace boost::python;
    typedef K4VGenericTableResponseReaderContainer Base;
    const char *doc = "The class provides methods to read a stream of trading table rows coming from the trading server.";

    class_<Base, boost::noncopyable>("_K4VGenericTableResponseReader", doc, no_init);

    class_<K4VGenericTableResponseReader, bases<Base>, boost::noncopyable>("K4VGenericTableResponseReader", doc,
                                                                          no_init)
        .add_property("columns", &K4VGenericTableResponseReader_columns,
                      "Gets an instance of the class that provides access to the list of table columns.")
        .def("is_cell_valid", &K4VGenericTableResponseReader_isCellValid,
             "Checks whether the cell value can be used or not.")
        .add_property("type", &K4VGenericTableResponseReader::getType, "Gets the type of a trading table.")
        .def("__iter__", &Base::iter)
        .def("__getitem__", &Base::get)
        .def("get_row", &Base::get, "Gets a row by its index.")
        .add_property("size", &Base::size, "Gets the number of rows in the reader.")
        .def("__len__", &Base::size, "Reserved for future use.");
}

} // namespace python
} // namespace tavrix2
