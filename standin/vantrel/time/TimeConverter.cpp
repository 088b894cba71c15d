/*
 * Converts OLE dates between the UTC, local, US Eastern and server zones by going through UTC
 * seconds. zoneToUtc turns the source wall-clock time into an instant, and utcToZone shows that
 * instant in the target zone. The server zone is fixed when the converter is created.
 */
#include "TimeConverter.h"

#include "../server/RefCounted.h"
#include "../server/Support.h"

namespace standin {

namespace {

class TimeConverter : public RefCounted<IK4VTimeConverter>
{
public:
    explicit TimeConverter(const Zone &serverZone) : RefCounted("time_converter"), mServer(serverZone) {}

    double convert(double date, TimeZone from, TimeZone to) override
    {
        double value = 0.0;
        // When faults::hit reports this point, the value it leaves in `value` is returned in place
        // of a conversion.
        if (faults::hit("IK4VTimeConverter::convert", &value))
            return value;
        Zone source, target;
        // An unknown zone value or a date oleInRange rejects comes back unchanged rather than as
        // an error.
        if (!zoneOf(from, source) || !zoneOf(to, target) || !oleInRange(date))
            return date;
        const long long utc = zoneToUtc(oleToSeconds(date), source);
        return secondsToOle(utcToZone(utc, target));
    }

private:
    bool zoneOf(TimeZone zone, Zone &out) const
    {
        switch (zone)
        {
        case TimeZone::Utc:
            out = Zone{Zone::Kind::Utc, 0};
            return true;
        case TimeZone::Local:
            out = Zone{Zone::Kind::Local, 0};
            return true;
        case TimeZone::Est:
            out = Zone{Zone::Kind::UsEastern, 0};
            return true;
        case TimeZone::Server:
            out = mServer;
            return true;
        }
        return false;
    }

    const Zone mServer;
};

} // namespace

IK4VTimeConverter *createTimeConverter(const Zone &serverZone)
{
    return new TimeConverter(serverZone);
}

} // namespace standin
