"""A str holding a NUL, where the libraries take a text, is refused before any
library call (a library text would end at the NUL and name another thing)."""
import os

import pytest
import roviveve as r

import standin
import trading
from standin import ledger_guard  # noqa: F401  (fixture)

pytestmark = pytest.mark.usefixtures("ledger_guard")

P = r.K4VRequestParamsEnum
NUL = "^embedded null character$"


@pytest.fixture
def desk(monkeypatch):
    monkeypatch.setenv("STANDIN_SERVER_TIME", "2024-03-06 12:00:00")
    holder = trading.Desk()
    holder.communicator = r.PriceHistoryCommunicatorFactory.create_communicator(holder.session, "")
    standin.wait_idle(holder.sid)
    yield holder
    holder.communicator = None
    holder.close()


def _login(desk, index):
    session, _ = standin.new_session()
    arguments = list(standin.demo_login())
    arguments[index] += "\0x"
    return session.login(*arguments)


# what is called, the library operation it would reach
ENTRIES = [
    ("login user", lambda d: _login(d, 0), "IK4VSession::login"),
    ("login password", lambda d: _login(d, 1), "IK4VSession::login"),
    ("login connection", lambda d: _login(d, 3), "IK4VSession::login"),
    ("value map", lambda d: d.factory.create_value_map().set_string(P.OFFER_ID, "7\0x"), "IK4VValueMap::setString"),
    ("application id", lambda d: setattr(r.K4VTransport, "application_id", "app\0x"),
     "CK4VTransport::setApplicationID"),
    ("get_history", lambda d: d.communicator.get_history("EUR/USD\0junk", d.communicator.timeframe_factory.create("m1")),
     "IPriceHistoryCommunicator::createRequest"),
    ("create_request",
     lambda d: d.communicator.create_request("EUR/USD\0junk", d.communicator.timeframe_factory.create("m1")),
     "IPriceHistoryCommunicator::createRequest"),
    ("timeframe factory", lambda d: d.communicator.timeframe_factory.create("m1\0H1"), "ITimeframeFactory::create"),
    ("timeframe collection", lambda d: d.communicator.timeframe_collection("US30\0x"),
     "IDorlinth::createUpdateInstrumentsTask"),
    ("timeframe by id", lambda d: d.factory.timeframe_collection.get_by_id("m1\0x"), None),
    ("timeframe by key", lambda d: d.factory.timeframe_collection["m1\0x"], None),
]


@pytest.mark.parametrize("call, operation", [e[1:] for e in ENTRIES], ids=[e[0] for e in ENTRIES])
def test_a_text_with_a_nul_is_refused_before_the_library(desk, call, operation):
    standin.log_clear()
    with pytest.raises(ValueError, match=NUL):
        call(desk)
    if operation:
        assert standin.calls(operation) == []


def test_the_same_texts_without_the_nul_reach_the_library(desk):
    m1 = desk.communicator.timeframe_factory.create("m1")
    assert m1.id == "m1"
    assert len(desk.communicator.get_history("EUR/USD", m1, None, None, 2)) == 2
    assert [t.id for t in desk.communicator.timeframe_collection("US30")] == ["m1", "H1", "D1"]
    assert desk.factory.timeframe_collection["m1"].id == "m1"


def test_a_str_that_cannot_be_encoded_still_raises_its_own_error(desk):
    with pytest.raises(UnicodeEncodeError):
        desk.communicator.timeframe_factory.create("m1\ud800")
