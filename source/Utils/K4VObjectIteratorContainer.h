#pragma once

// Library collections as Python sequences.
//
// K4VObjectIteratorContainer<T, Getter, Size> holds one reference on an indexed
// collection T and gives Python its size, its elements by index and an iterator:
//
//   typedef K4VObjectIteratorContainer<IK4VTableColumnCollection,
//                                      defaultGetter<IK4VTableColumnCollection>,
//                                      defaultSize<IK4VTableColumnCollection>> Base;
//   class_<Derived, boost::noncopyable>("Name", no_init)
//       .def("__len__", &Base::size)
//       .def("get", &Base::get)
//       .def("__iter__", &Base::iter);
//
// A getter answers an Element: the element's Python object (None for a null
// element the collection holds), or no element at all when the collection has
// none at that index (its end, or an element it lost while the getter read it).
// get() gives None for the latter. Iteration yields the elements for i = 0, 1,
// ... while i is below Size(collection), read anew before every step, and ends
// at the first index whose getter answered no element: that answer alone
// decides, nothing is read again after it. The tables' getter answers no element
// for a row lost while read (a table holds no null rows), so a live table whose
// row goes and whose new row is appended in one batch on another thread never
// yields None, however it has grown back by the time the step returns.
// The end reaches Python as StopIteration without a C++ exception, and an
// iterator that has ended stays ended, whatever the collection does afterwards.
// A step moves past its index before the getter runs: Python code that runs
// inside the step (a collection's __del__, a weak reference's callback) and
// steps the same iterator takes the next index, so each element comes out once.
// (begin() and end() also serve boost::python::range; a running iterator whose
// getter answered no element equals the end one from then on.)
// Everything runs with the interpreter lock held.

#include <boost/python/class.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/class_detail.hpp>
#include <boost/python/object/iterator.hpp>
#include <boost/python/scope.hpp>

#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>

#include "Utils/PythonPointer.h"
#include "Utils/PythonResult.h"
#include "Utils/Util.h"

namespace tavrix2 {
namespace python {

static_assert(sizeof(unsigned long) == 8, "indices and counts are unsigned 64-bit");

/// A getter's answer for one index: the element (None for a null element), or
/// nothing when the collection has no element there.
typedef std::optional<boost::python::object> Element;

/// Sets the iteration slot (tp_iternext) of the class `type`, registered over
/// the iterator I whose `static PythonResult next(I &)` answers __next__: the
/// slot answers the same, but leaves the end as a null result with no error
/// set, as the slot may. Needs the interpreter lock.
template <class I>
void setIterationSlot(PyObject *type)
{
    struct Slot
    {
        static PyObject *next(PyObject *self)
        {
            return callSlot([self] {
                I &iterator = boost::python::extract<I &>(self);
                PyObject *element = I::next(iterator).value;
                if (!element && PyErr_ExceptionMatches(PyExc_StopIteration))
                    PyErr_Clear();
                return element;
            });
        }
    };
    reinterpret_cast<PyTypeObject *>(type)->tp_iternext = &Slot::next;
    PyType_Modified(reinterpret_cast<PyTypeObject *>(type));
}

template <class T, Element (*Getter)(T *, unsigned long), unsigned long (*Size)(T *)>
class K4VObjectIteratorContainer
{
public:
    /// A position in the collection. Holds a reference on the collection of its
    /// own, and none on the elements it hands out.
    class K4VObjectIterator
    {
    public:
        typedef std::input_iterator_tag iterator_category;
        typedef boost::python::object value_type;
        typedef std::ptrdiff_t difference_type;
        typedef void pointer;
        typedef boost::python::object reference;

        /// What a step took: `*iterator++` is the element.
        struct Taken
        {
            boost::python::object element;
            boost::python::object operator*() const { return element; }
        };

        K4VObjectIterator(T *collection, bool end) : mCollection(collection), mEnd(end)
        {
            if (mCollection)
                mCollection->addRef();
        }
        K4VObjectIterator(const K4VObjectIterator &other)
            : mIndex(other.mIndex), mCollection(other.mCollection), mEnd(other.mEnd), mLost(other.mLost)
        {
            if (mCollection)
                mCollection->addRef();
        }
        K4VObjectIterator &operator=(const K4VObjectIterator &) = delete;
        ~K4VObjectIterator()
        {
            if (mCollection)
                mCollection->release();
        }

        /// Moves past the current index, then reads the element there: a new
        /// reference, or null with no error set when the getter answered no
        /// element, after which the iterator equals the end one for good. The
        /// index moves first, as the getter may run Python code that steps this
        /// iterator again. When the getter raises, the index goes back, unless
        /// such a nested step has moved it on.
        PyObject *take()
        {
            const unsigned long index = mIndex++;
            Element element;
            try
            {
                element = Getter(mCollection, index);
            }
            catch (...)
            {
                if (mIndex == index + 1)
                    mIndex = index;
                throw;
            }
            if (!element)
            {
                mLost = true;
                return nullptr;
            }
            return boost::python::incref(element->ptr());
        }

        /// Takes the next element (take()); no element at the index raises
        /// StopIteration. The iterator keeps nothing of it, so the step
        /// drops no object.
        Taken operator++(int)
        {
            PyObject *element = take();
            if (!element)
            {
                PyErr_SetNone(PyExc_StopIteration);
                boost::python::throw_error_already_set();
            }
            return Taken{boost::python::object(boost::python::handle<>(element))};
        }

        /// Two end iterators are equal; a running iterator equals the end one
        /// once its getter has answered no element, or while its index is not
        /// below the current size; two running iterators are equal at the same
        /// index.
        bool operator==(const K4VObjectIterator &other) const
        {
            if (mEnd && other.mEnd)
                return true;
            if (mEnd != other.mEnd)
                return (mEnd ? other : *this).atEnd();
            return mIndex == other.mIndex;
        }
        bool operator!=(const K4VObjectIterator &other) const { return !(*this == other); }

        /// Whether a running iterator has ended: its getter answered no
        /// element, or its index has reached the current size.
        bool atEnd() const { return mLost || mIndex >= Size(mCollection); }

    private:
        unsigned long mIndex = 0;
        T *mCollection;
        bool mEnd;
        bool mLost = false; // the getter answered no element
    };

    /// The Python iterator that __iter__ gives: a running K4VObjectIterator whose
    /// __next__ reports the end as StopIteration without a C++ exception. Once it
    /// has reported the end it keeps reporting it, as Python's iterators do,
    /// though the collection grows afterwards.
    class PythonIterator
    {
    public:
        explicit PythonIterator(const K4VObjectIterator &start) : mPosition(start) {}

        /// The next element, which the iterator does not keep; StopIteration at
        /// the end, or when the getter answers no element.
        static PythonResult next(PythonIterator &self)
        {
            if (!self.mEnded && !self.mPosition.atEnd())
            {
                if (PyObject *element = self.mPosition.take())
                    return PythonResult{element};
            }
            self.mEnded = true;
            PyErr_SetNone(PyExc_StopIteration);
            return PythonResult{nullptr};
        }

        /// The Python class, registered at the first iteration outside any
        /// module's namespace (as Boost.Python's own iterators are), but the
        /// module of the collection's class: Python would otherwise take the
        /// module of the code that iterated first. A for loop and next() take
        /// the next element through the class's iteration slot, which ends
        /// without setting StopIteration; __next__ stays for calls by name.
        static void registerClass()
        {
            using namespace boost::python;
            if (objects::registered_class_object(type_id<PythonIterator>()).get())
                return;
            registerPythonResult();
            scope outside((object()));
            class_<PythonIterator> iteratorClass("iterator", no_init);
            iteratorClass.def("__iter__", objects::identity_function()).def("__next__", &PythonIterator::next);
            setIterationSlot<PythonIterator>(iteratorClass.ptr());
            const handle<> collectionClass = objects::registered_class_object(type_id<K4VObjectIteratorContainer>());
            if (collectionClass.get())
                iteratorClass.attr("__module__") = object(collectionClass).attr("__module__");
        }

    private:
        K4VObjectIterator mPosition;
        bool mEnded = false;
    };

    /// Takes a reference of its own on a non-null collection.
    explicit K4VObjectIteratorContainer(T *collection) : mCollection(collection)
    {
        if (mCollection)
            mCollection->addRef();
    }
    virtual ~K4VObjectIteratorContainer()
    {
        if (mCollection)
            mCollection->release();
    }
    K4VObjectIteratorContainer(const K4VObjectIteratorContainer &) = delete;
    K4VObjectIteratorContainer &operator=(const K4VObjectIteratorContainer &) = delete;

    unsigned long size() const { return Size(mCollection); }
    /// The getter's element at `index`; None where it answers no element. No
    /// bound test of its own.
    boost::python::object get(unsigned long index) const
    {
        Element element = Getter(mCollection, index);
        return element ? *element : boost::python::object();
    }
    K4VObjectIterator begin() const { return K4VObjectIterator(mCollection, false); }
    K4VObjectIterator end() const { return K4VObjectIterator(mCollection, true); }
    /// __iter__: a Python iterator from the first element on, which keeps its own
    /// reference on the collection.
    boost::python::object iter() const
    {
        PythonIterator::registerClass();
        return boost::python::object(PythonIterator(begin()));
    }
    /// The collection, without a reference; valid while the container lives.
    T *getContainerNoRef() const { return mCollection; }

protected:
    T *const mCollection;
};

/// The element count of a collection whose `size()` gives an int: 0 for null (a
/// negative count is taken as 0).
template <class T>
unsigned long defaultSize(T *collection)
{
    if (!collection)
        return 0;
    const int count = collection->size();
    return count > 0 ? static_cast<unsigned long>(count) : 0;
}

/// The element at `index` of a collection whose `get(int)` hands out one
/// reference: no element for a null collection or an index not below the size;
/// otherwise the element's Python object, which releases it when it goes. Such a
/// collection may hold null elements, which come out as None: a null that get
/// gives for an index the collection no longer has (it shrank after the size
/// test) is told apart by the size after the read, as the interface offers
/// nothing else. The collections read this way do not change once handed out;
/// a getter over a collection that changes while read and holds no null
/// elements answers no element for a null (as the tables' getter does).
template <class T>
Element defaultGetter(T *collection, unsigned long index)
{
    if (!collection)
        return std::nullopt;
    if (index >= defaultSize(collection))
        return std::nullopt;
    typedef typename std::remove_pointer<decltype(collection->get(0))>::type Item;
    Item *element = collection->get(static_cast<int>(index));
    if (!element && index >= defaultSize(collection))
        return std::nullopt;
    return makePythonObject<Item>(element, &DefaultCustomDeleter<Item>);
}

} // namespace python
} // namespace tavrix2
