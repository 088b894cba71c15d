import types

import standin

import roviveve


def test_module_has_no_docstring_and_no_functions():
    assert roviveve.__doc__ is None
    functions = [name for name, value in vars(roviveve).items()
                 if isinstance(value, (types.BuiltinFunctionType, types.FunctionType))]
    assert functions == []


# --- an interrupt while the module loads ----------------------------------------

# Raises KeyboardInterrupt (or the error given second on the command line) where
# the import of the module named first on the command line begins, as Ctrl-C
# does at a step of an import, and tells what `import roviveve` raised.
_INTERRUPTED = (
    "import sys\n"
    "class Interrupting:\n"
    "    def find_spec(self, name, path=None, target=None):\n"
    "        if name == sys.argv[1]:\n"
    "            raise eval(sys.argv[2]) if len(sys.argv) > 2 else KeyboardInterrupt\n"
    "        return None\n"
    "sys.meta_path.insert(0, Interrupting())\n"
    "try:\n"
    "    import roviveve\n"
    "except BaseException as error:\n"
    "    print(type(error).__name__, error)\n"
    "else:\n"
    "    print('imported')\n"
)

# After _INTERRUPTED: imports the module again, with every warning an error, logs
# in, reads the offers table and is told of a price move.
_IMPORTED_AGAIN = _INTERRUPTED + (
    "del sys.meta_path[0]\n"
    "import threading, warnings\n"
    "with warnings.catch_warnings():\n"
    "    warnings.simplefilter('error')\n"
    "    import roviveve as r\n"
    "import standin\n"
    "from live import LiveDesk\n"
    "from trading import U\n"
    "desk = LiveDesk()\n"
    "offers = desk.table(r.K4VTableType.OFFERS)\n"
    "for offer in offers:\n"
    "    if offer.instrument == 'EUR/USD':\n"
    "        print('offer', offer.instrument, offer.bid, offer.ask)\n"
    "changed = threading.Event()\n"
    "class Prices(r.AK4VTableListener):\n"
    "    def on_changed(self, row_id, offer):\n"
    "        if offer.instrument == 'EUR/USD':  # (the move changes GER30's pip cost too)\n"
    "            print('changed', offer.instrument, offer.bid, offer.ask)\n"
    "            changed.set()\n"
    "with desk.watching(offers, Prices(), (U.UPDATE,)):\n"
    "    standin.set_price(desk.sid, 'EUR/USD', 1.1, 1.1002)\n"
    "    assert changed.wait(30)\n"
    "desk.close()\n"
    "print('logged out')\n"
)


def modules_the_import_loads():
    done = standin.run_child("import sys\n"
                             "before = set(sys.modules)\n"
                             "import roviveve\n"
                             "print(' '.join(sorted(set(sys.modules) - before - {'roviveve'})))\n")
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def interrupting_each_module(code):
    """{module: (exit status, output, error output)} of a child running `code`
    for each module the import loads (datetime among them)."""
    modules = modules_the_import_loads()
    assert "datetime" in modules
    outcomes = {}
    for module in modules:
        done = standin.run_child(code, module)
        outcomes[module] = (done.returncode, done.stdout, done.stderr)
    return outcomes


def test_an_interrupt_while_the_module_loads_leaves_as_the_interrupt():
    """Ctrl-C at the import of any module the import of roviveve loads (datetime
    among them, whose C interface the module takes) raises KeyboardInterrupt,
    not an ImportError in its place, and the module reports no error of its own
    for it."""
    outcomes = interrupting_each_module(_INTERRUPTED)
    assert outcomes == {module: (0, "KeyboardInterrupt \n", "") for module in outcomes}


# The offer at the tests' server time (the README's quick start shows it), then
# the price the child sets.
_AFTER_THE_FIRST_IMPORT = ("offer EUR/USD 1.08546 1.0856\n"
                           "changed EUR/USD 1.1 1.1002\n"
                           "logged out\n")


def test_an_import_after_an_interrupted_one_is_silent_and_complete():
    """After Ctrl-C at the import of any module the import of roviveve loads
    (datetime among them, which it imports once most of its classes are
    registered), the next import in the process warns of nothing and gives a
    module that logs in, reads a table and delivers notifications."""
    outcomes = interrupting_each_module(_IMPORTED_AGAIN)
    expected = (0, "KeyboardInterrupt \n" + _AFTER_THE_FIRST_IMPORT, "")
    assert outcomes == {module: expected for module in outcomes}


def test_an_import_after_a_failed_one_is_silent_and_complete():
    """An import that failed half-way (the datetime module refused to it) reports
    its error once; the next one warns of nothing and gives a working module."""
    done = standin.run_child(_IMPORTED_AGAIN, "datetime", "ImportError('refused')")
    assert (done.returncode, done.stdout) == (0, "ImportError refused\n" + _AFTER_THE_FIRST_IMPORT), done.stderr
    assert done.stderr.startswith("Exception Traceback (most recent call last):\n"), done.stderr
    assert done.stderr.count("Traceback") == 1, done.stderr
    assert "ImportError: refused\n in function 'init_module_roviveve'" in done.stderr, done.stderr
