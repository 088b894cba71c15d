#pragma once

// K4VSystemPropertiesReader: the trading server's system properties, by name,
// by index and as an iterable of K4VSystemProperty.

#include <string>

#include <vantrel/IK4VSystemPropertiesReader.h>

#include "Utils/K4VObjectIteratorContainer.h"

/// A copy of one property: name and value (a null text stored as empty).
class SystemProperty
{
public:
    SystemProperty(const char *name, const char *value) : mName(name ? name : ""), mValue(value ? value : "") {}
    virtual ~SystemProperty() {}
    const std::string &getName() const { return mName; }
    const std::string &getValue() const { return mValue; }

private:
    std::string mName;
    std::string mValue;
};

namespace tavrix2 {
namespace python {

boost::python::object systemPropertiesReaderGetter(IK4VSystemPropertiesReader *reader, unsigned long index);
/// systemPropertiesReaderGetter as the container's getter: always an element (an
/// index outside the properties raises IndexError).
Element systemPropertiesReaderElement(IK4VSystemPropertiesReader *reader, unsigned long index);

typedef K4VObjectIteratorContainer<IK4VSystemPropertiesReader, systemPropertiesReaderElement,
                                   defaultSize<IK4VSystemPropertiesReader>>
    K4VSystemPropertiesReaderContainer;

/// Holds its own reference on the library reader; the caller keeps its own.
class K4VSystemPropertiesReaderHelper : public K4VSystemPropertiesReaderContainer
{
public:
    explicit K4VSystemPropertiesReaderHelper(IK4VSystemPropertiesReader *reader)
        : K4VSystemPropertiesReaderContainer(reader)
    {
    }
    virtual ~K4VSystemPropertiesReaderHelper() {}

    virtual const char *findProperty(const char *name);
    int size();
    /// A new property (owned by the caller), or null outside 0 to size() - 1.
    SystemProperty *getProperty(int index);
};

void initK4VSystemPropertiesReader();

} // namespace python
} // namespace tavrix2
