import os
import sys

# The module and the stand-in libraries are built into build/lib.
_LIB = os.path.join(os.path.dirname(__file__), "..", "..", "build", "lib")
if os.path.isdir(_LIB) and os.path.abspath(_LIB) not in map(os.path.abspath, sys.path):
    sys.path.insert(0, os.path.abspath(_LIB))
