#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vantrel/IK4VValueMap.h>

#include "RequestsCommon.h"

namespace standin {
namespace requests {

/// One value of a value map: its type and the value of that type.
struct ParamValue
{
    enum class Type
    {
        String,
        NullString,
        Double,
        Int,
        Boolean
    };
    Type type = Type::NullString;
    std::string text;
    double number = 0.0;
    int integer = 0;
    bool flag = false;

    /// "string", "double", "int" or "boolean", for error texts.
    const char *typeName() const;
};

/// The stand-in's value map. Thread-safe; children are shared (the map keeps a
/// reference on each appended child) and cloned deeply by clone().
class ValueMap : public Counted<IK4VValueMap, LiveKind::ValueMap>
{
public:
    ValueMap() = default;

    void setString(K4VRequestParamsEnum param, const char *value) override;
    void setDouble(K4VRequestParamsEnum param, double value) override;
    void setInt(K4VRequestParamsEnum param, int value) override;
    void setBoolean(K4VRequestParamsEnum param, bool value) override;
    IK4VValueMap *clone() override;
    void clear() override;
    int getChildrenCount() override;
    IK4VValueMap *getChild(int index) override;
    void appendChild(IK4VValueMap *child) override;

    /// A copy of the values, for the server's reading.
    std::map<K4VRequestParamsEnum, ParamValue> values();
    /// The children with one reference each, which the caller releases.
    std::vector<ValueMap *> children();
    /// True when `other` is this map or one of its descendants.
    bool contains(ValueMap *other);

    /// The stand-in's own value map behind an interface pointer, or null for a map
    /// of another implementation.
    static ValueMap *from(IK4VValueMap *map);

protected:
    ~ValueMap() override;

private:
    void set(K4VRequestParamsEnum param, const ParamValue &value);

    std::mutex mMutex;
    std::map<K4VRequestParamsEnum, ParamValue> mValues;
    std::vector<ValueMap *> mChildren; // one reference each
};

} // namespace requests
} // namespace standin
