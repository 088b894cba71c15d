"""What the module's namespace holds, and that no docstring carries a signature."""

import re
import types

import pytest

import roviveve

# Boost.Python appends these to a docstring when generated signatures are on.
SIGNATURE = re.compile(r"C\+\+ signature|\w\( \(\w+\)\w+|\) -> \w")


def public(namespace):
    return {name: value for name, value in vars(namespace).items()
            if not name.startswith("__")}


def registered_classes(namespace, seen):
    """Every class of the module reachable from namespace, nested ones included."""
    for value in public(namespace).values():
        if isinstance(value, type) and value.__module__ == "roviveve" and value not in seen:
            seen.append(value)
            registered_classes(value, seen)
    return seen


def docstrings():
    """(where, docstring) of every registered class, enum, method and property."""
    found = []
    for cls in registered_classes(roviveve, []):
        found.append((cls.__name__, cls.__doc__))
        for name, member in vars(cls).items():
            where = cls.__name__ + "." + name
            if isinstance(member, property):
                found += [(where, member.__doc__)] + [
                    (where, accessor.__doc__)
                    for accessor in (member.fget, member.fset, member.fdel) if accessor]
            elif isinstance(member, (staticmethod, classmethod)):
                found.append((where, member.__func__.__doc__))
            elif type(member).__name__ == "function":  # Boost.Python's function type
                found.append((where, member.__doc__))
    return found


def test_module_namespace_holds_only_classes():
    assert roviveve.__doc__ is None
    for name, value in public(roviveve).items():
        assert isinstance(value, type), name
        assert not isinstance(value, (types.BuiltinFunctionType, types.FunctionType)), name


@pytest.mark.parametrize("sample,signed", [
    ("\n__init__( (object)arg1) -> None :\n\n    C++ signature :\n"
     "        void __init__(_object*)", True),
    ("get( (K4VRow)arg1, (int)index) -> object", True),
    ("This class contains constants used in Vantrel API.", False),
    ("The errors returned by K4VSession.get_report_url.", False),
])
def test_signature_pattern(sample, signed):
    assert bool(SIGNATURE.search(sample)) == signed


def test_no_docstring_carries_a_generated_signature():
    found = docstrings()
    # The walk reaches the enums, the constants classes and their constructors.
    where = [w for w, _ in found]
    assert {"K4VTableType", "K4VRequestParamsEnum", "Constants", "Commands",
            "Constants.__init__", "MessageFeature.__init__"} <= set(where)
    signed = [(w, doc) for w, doc in found if doc and SIGNATURE.search(doc)]
    assert signed == []
