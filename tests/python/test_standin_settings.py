"""The simulated server's STANDIN_* settings as a program meets them: a value that
does not parse is named on one line of standard error with what is used instead,
and the server time is also taken without seconds and with a T."""
import datetime

import pytest

import standin

SET_TIME = datetime.datetime(2024, 6, 5, 15, 20, 0)
TIME_FORMATS = "a UTC time YYYY-MM-DD HH:MM:SS or YYYY-MM-DD HH:MM"


def session_with(monkeypatch, **settings):
    """A new session made with the server settings given (the others as the
    test suite has them)."""
    monkeypatch.setenv("STANDIN_SERVER_TIME", SET_TIME.strftime("%Y-%m-%d %H:%M:%S"))
    for name, value in settings.items():
        monkeypatch.setenv(name, value)
    return standin.new_session()[0]


@pytest.mark.parametrize("name, value, expected, instead", [
    ("STANDIN_SERVER_TIME", "2024-06-05 15:2", TIME_FORMATS, "the system clock"),
    ("STANDIN_SERVER_TIME", "2024-6-5 15:20:00", TIME_FORMATS, "the system clock"),
    ("STANDIN_SERVER_TIME", "2023-02-29 12:00", TIME_FORMATS, "the system clock"),
    ("STANDIN_SERVER_TIME", "2024-06-05 15:20:00Z", TIME_FORMATS, "the system clock"),
    ("STANDIN_SERVER_TIME", "tomorrow\n", TIME_FORMATS, "the system clock"),
    ("STANDIN_SERVER_TZ", "CET", "UTC, EST, LOCAL, +HH:MM or -HH:MM", "UTC"),
    ("STANDIN_CLOCK", "run", "fixed or running", "fixed"),
    ("STANDIN_PRICES", "moving", "live or manual", "live"),
    ("STANDIN_SEED", "seven", "a whole number", "1"),
])
def test_a_setting_that_does_not_parse_says_so_on_one_line(monkeypatch, capfd, name, value, expected, instead):
    capfd.readouterr()
    session_with(monkeypatch, **{name: value})
    shown = value.replace("\n", "\\x0a")
    assert capfd.readouterr().err == 'standin: %s="%s" is not %s; using %s instead\n' % (
        name, shown, expected, instead)


@pytest.mark.parametrize("name, value", [
    ("STANDIN_SERVER_TIME", "2024-06-05 15:20:00"), ("STANDIN_SERVER_TZ", "-05:30"), ("STANDIN_SERVER_TZ", "EST"),
    ("STANDIN_CLOCK", "running"), ("STANDIN_PRICES", "manual"), ("STANDIN_SEED", "42"),
    ("STANDIN_SEED", ""), ("STANDIN_SERVER_TZ", ""), ("STANDIN_CLOCK", ""),
])
def test_a_setting_that_parses_or_is_empty_says_nothing(monkeypatch, capfd, name, value):
    capfd.readouterr()
    session_with(monkeypatch, **{name: value})
    assert capfd.readouterr().err == ""


def test_a_server_time_that_does_not_parse_leaves_the_system_clock(monkeypatch, capfd):
    session = session_with(monkeypatch, STANDIN_SERVER_TIME="2024-06-05 15:2")
    now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    assert abs(session.server_time - now) < datetime.timedelta(minutes=1)
    assert "STANDIN_SERVER_TIME" in capfd.readouterr().err


@pytest.mark.parametrize("text, expected", [
    ("2024-06-05 15:20:07", SET_TIME.replace(second=7)),
    ("2024-06-05T15:20:07", SET_TIME.replace(second=7)),
    ("2024-06-05 15:20", SET_TIME),
    ("2024-06-05T15:20", SET_TIME),
    ("2024-02-29T23:59", datetime.datetime(2024, 2, 29, 23, 59)),
])
def test_the_server_time_is_taken_with_or_without_seconds_and_with_a_t(monkeypatch, capfd, text, expected):
    monkeypatch.setenv("STANDIN_SERVER_TZ", "UTC")
    capfd.readouterr()
    session = session_with(monkeypatch, STANDIN_SERVER_TIME=text)
    assert session.server_time == expected
    assert capfd.readouterr().err == ""
