"""Imports roviveve and prints what it offers."""
import roviveve

names = sorted(n for n in dir(roviveve) if not n.startswith("__"))
print("roviveve offers %d names" % len(names))
for name in names:
    print(" ", name)
