import types

import standin

import roviveve


def test_module_has_no_docstring_and_no_functions():
    assert roviveve.__doc__ is None
    functions = [name for name, value in vars(roviveve).items()
                 if isinstance(value, (types.BuiltinFunctionType, types.FunctionType))]
    assert functions == []


# --- an interrupt while the module loads ----------------------------------------

# Raises KeyboardInterrupt where the import of the module named first on the
# command line begins, as Ctrl-C does at a step of an import, and tells what
# `import roviveve` raised.
_INTERRUPTED = (
    "import sys\n"
    "class Interrupting:\n"
    "    def find_spec(self, name, path=None, target=None):\n"
    "        if name == sys.argv[1]:\n"
    "            raise KeyboardInterrupt\n"
    "        return None\n"
    "sys.meta_path.insert(0, Interrupting())\n"
    "try:\n"
    "    import roviveve\n"
    "except BaseException as error:\n"
    "    print(type(error).__name__, error)\n"
    "else:\n"
    "    print('imported')\n"
)


def modules_the_import_loads():
    done = standin.run_child("import sys\n"
                             "before = set(sys.modules)\n"
                             "import roviveve\n"
                             "print(' '.join(sorted(set(sys.modules) - before - {'roviveve'})))\n")
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def test_an_interrupt_while_the_module_loads_leaves_as_the_interrupt():
    """Ctrl-C at the import of any module the import of roviveve loads (datetime
    among them, whose C interface the module takes) raises KeyboardInterrupt,
    not an ImportError in its place, and the module reports no error of its own
    for it."""
    modules = modules_the_import_loads()
    assert "datetime" in modules
    outcomes = {}
    for module in modules:
        done = standin.run_child(_INTERRUPTED, module)
        outcomes[module] = (done.returncode, done.stdout, done.stderr)
    assert outcomes == {module: (0, "KeyboardInterrupt \n", "") for module in modules}
