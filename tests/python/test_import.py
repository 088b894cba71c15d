import types

import roviveve


def test_module_has_no_docstring_and_no_functions():
    assert roviveve.__doc__ is None
    functions = [name for name, value in vars(roviveve).items()
                 if isinstance(value, (types.BuiltinFunctionType, types.FunctionType))]
    assert functions == []
