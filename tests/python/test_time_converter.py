"""The session's time converter: UTC, the local zone, US Eastern time with its
daylight saving, and the server's zone."""
import calendar
import datetime
import os
import time

import pytest
import roviveve
from roviveve import K4VTimeConverter

import standin
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

Z = K4VTimeConverter.TimeZone
D = datetime.datetime


class Converter:
    """A fixture value the test drops at its end (pytest keeps fixture values until
    after the teardowns, the ledger check included)."""

    def __init__(self):
        session, sid = standin.new_session()
        self.converter = session.time_converter

    def convert(self, *arguments):
        return self.converter.convert(*arguments)


@pytest.fixture
def converter():
    holder = Converter()
    yield holder
    holder.converter = None


# (UTC, US Eastern wall clock) across the changes of 2024, 2006 and 1980.
EASTERN = [
    (D(2024, 1, 15, 12, 0, 0), D(2024, 1, 15, 7, 0, 0)),
    (D(2024, 3, 10, 6, 59, 59), D(2024, 3, 10, 1, 59, 59)),
    (D(2024, 3, 10, 7, 0, 0), D(2024, 3, 10, 3, 0, 0)),
    (D(2024, 7, 4, 16, 0, 0), D(2024, 7, 4, 12, 0, 0)),
    (D(2024, 11, 3, 5, 59, 59), D(2024, 11, 3, 1, 59, 59)),
    (D(2024, 11, 3, 6, 0, 0), D(2024, 11, 3, 1, 0, 0)),
    (D(2006, 4, 2, 7, 0, 0), D(2006, 4, 2, 3, 0, 0)),
    (D(2006, 3, 12, 7, 0, 0), D(2006, 3, 12, 2, 0, 0)),
    (D(2006, 10, 29, 5, 59, 59), D(2006, 10, 29, 1, 59, 59)),
    (D(1980, 4, 27, 7, 0, 0), D(1980, 4, 27, 3, 0, 0)),
    (D(1960, 7, 1, 12, 0, 0), D(1960, 7, 1, 7, 0, 0)),
    # Before 1899-12-30 an OLE date's time of day still counts forward.
    (D(1800, 6, 15, 12, 0, 0), D(1800, 6, 15, 7, 0, 0)),
    (D(1899, 12, 29, 3, 0, 0), D(1899, 12, 28, 22, 0, 0)),
    (D(1899, 12, 30, 4, 0, 0), D(1899, 12, 29, 23, 0, 0)),
]


@pytest.mark.parametrize("utc, eastern", EASTERN, ids=[str(u) for u, _ in EASTERN])
def test_utc_to_eastern_across_daylight_saving(converter, utc, eastern):
    assert converter.convert(utc, Z.UTC, Z.EST) == eastern


@pytest.mark.parametrize("eastern, utc", [
    (D(2024, 3, 10, 1, 59, 59), D(2024, 3, 10, 6, 59, 59)),
    (D(2024, 3, 10, 2, 30, 0), D(2024, 3, 10, 7, 30, 0)),   # skipped hour: read as standard time
    (D(2024, 3, 10, 3, 0, 0), D(2024, 3, 10, 7, 0, 0)),
    (D(2024, 11, 3, 1, 30, 0), D(2024, 11, 3, 5, 30, 0)),   # repeated hour: the first, daylight time
    (D(2024, 11, 3, 2, 0, 0), D(2024, 11, 3, 7, 0, 0)),
    (D(2024, 8, 1, 0, 0, 0), D(2024, 8, 1, 4, 0, 0)),
    (D(1800, 6, 15, 20, 30, 0), D(1800, 6, 16, 1, 30, 0)),
])
def test_eastern_to_utc(converter, eastern, utc):
    assert converter.convert(eastern, Z.EST, Z.UTC) == utc


@pytest.fixture
def local_zone():
    saved = os.environ.get("TZ")
    os.environ["TZ"] = "America/Denver"
    time.tzset()
    yield
    if saved is None:
        del os.environ["TZ"]
    else:
        os.environ["TZ"] = saved
    time.tzset()


@pytest.mark.parametrize("utc", [D(2024, 1, 15, 12, 0, 0), D(2024, 3, 10, 9, 30, 0), D(2024, 7, 4, 16, 0, 0)])
def test_local_zone_is_the_computers(converter, local_zone, utc):
    local = D.fromtimestamp(calendar.timegm(utc.timetuple()))
    assert converter.convert(utc, Z.UTC, Z.LOCAL) == local
    assert converter.convert(local, Z.LOCAL, Z.UTC) == utc
    assert local != utc, "the test zone differs from UTC"


@pytest.mark.parametrize("zone, utc, server", [
    ("UTC", D(2024, 6, 1, 12, 0, 0), D(2024, 6, 1, 12, 0, 0)),
    ("+03:00", D(2024, 6, 1, 12, 0, 0), D(2024, 6, 1, 15, 0, 0)),
    ("-05:30", D(2024, 6, 1, 12, 0, 0), D(2024, 6, 1, 6, 30, 0)),
    ("EST", D(2024, 6, 1, 12, 0, 0), D(2024, 6, 1, 8, 0, 0)),
])
def test_server_zone_is_the_servers_setting(monkeypatch, zone, utc, server):
    monkeypatch.setenv("STANDIN_SERVER_TZ", zone)
    session, sid = standin.new_session()
    converter = session.time_converter
    assert converter.convert(utc, Z.UTC, Z.SERVER) == server
    assert converter.convert(server, Z.SERVER, Z.UTC) == utc
    assert converter.convert(server, Z.SERVER, Z.EST) == converter.convert(utc, Z.UTC, Z.EST)


def test_converting_to_the_same_zone_keeps_the_time(converter):
    when = D(2024, 11, 3, 1, 30, 0)
    for zone in (Z.UTC, Z.EST, Z.SERVER):
        assert converter.convert(when, zone, zone) == when


def test_fractions_of_a_second_and_time_zones_of_the_argument_are_dropped(converter):
    aware = D(2024, 7, 4, 16, 0, 0, 999999, tzinfo=datetime.timezone(datetime.timedelta(hours=9)))
    result = converter.convert(aware, Z.UTC, Z.EST)
    assert result == D(2024, 7, 4, 12, 0, 0)
    assert result.tzinfo is None and result.microsecond == 0


@pytest.mark.parametrize("value", [None, "2024-07-04 16:00:00", 45477.0, datetime.date(2024, 7, 4)])
def test_a_value_that_is_not_a_datetime_is_refused(converter, value):
    with pytest.raises(ValueError, match="^Expected DateTime type$"):
        converter.convert(value, Z.UTC, Z.EST)


@pytest.mark.parametrize("zones", [(0, Z.EST), (Z.UTC, "EST"), (Z.UTC, roviveve.K4VUserKind.TRADER)])
def test_zones_must_be_time_zone_values(converter, zones):
    with pytest.raises(TypeError, match="did not match C\\+\\+ signature"):
        converter.convert(D(2024, 1, 1), *zones)


def test_time_zone_values_are_attributes_of_the_converter_class():
    assert K4VTimeConverter.UTC is Z.UTC
    assert [(v.name, int(v)) for v in (K4VTimeConverter.UTC, K4VTimeConverter.LOCAL, K4VTimeConverter.EST,
                                       K4VTimeConverter.SERVER)] == [("UTC", 0), ("LOCAL", 1), ("EST", 2),
                                                                     ("SERVER", 3)]


def test_each_read_gives_a_converter_of_its_own(converter):
    session, sid = standin.new_session()
    before = standin.live("time_converter")
    first, second = session.time_converter, session.time_converter
    assert first is not second and standin.live("time_converter") == before + 2
    del session
    assert first.convert(D(2024, 1, 1), Z.UTC, Z.EST) == D(2023, 12, 31, 19, 0, 0)


@pytest.mark.parametrize("answer", [1e9, -1e9])
def test_a_result_outside_the_calendar_is_refused(converter, answer):
    standin.fault("IK4VTimeConverter::convert", answer)
    with pytest.raises(ValueError, match="^Can't convert time$"):
        converter.convert(D(2024, 1, 1), Z.UTC, Z.EST)
    assert converter.convert(D(2024, 1, 1), Z.UTC, Z.UTC) == D(2024, 1, 1)
