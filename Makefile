# Top-level commands; the real build is CMake's, in build/.
PYTHON      ?= /usr/bin/python3
BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
STRESS_SECONDS ?= 30
CMAKE_FLAGS ?=
DEB_PACKAGES = cmake g++ make python3-dev python3-pytest libboost-python-dev \
               libboost-date-time-dev libgtest-dev tzdata

.PHONY: all deps configure build build-module test test-cpp test-python sanitize stress example bench clean

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing </dev/null; \
	fi

configure:
	cmake -S . -B $(BUILD_DIR) -DPython3_EXECUTABLE=$(PYTHON) $(CMAKE_FLAGS)

# Everything: the module, the stand-in libraries and the C++ test binary.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what a program needs: the module and the stand-in libraries.
build-module: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target roviveve Vantrel halvorn dorlinth2

test-cpp:
	cd $(BUILD_DIR) && ctest --no-tests=error --output-on-failure -j $(JOBS)

test-python:
	PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/lib $(PYTHON) -m pytest -q -p no:cacheprovider tests/python

test: deps
	$(MAKE) build
	$(MAKE) test-cpp
	$(MAKE) test-python

# Both suites under AddressSanitizer+UBSan, then under ThreadSanitizer, each
# built in a folder of its own (build-asan, build-tsan).
sanitize: deps
	PYTHON=$(PYTHON) tests/sanitize/run asan $(JOBS)
	PYTHON=$(PYTHON) tests/sanitize/run tsan $(JOBS)

# The storms of tests/stress/ (by hand; each prints a VERDICT line).
stress: deps
	$(MAKE) build
	@status=0; for storm in tests/stress/*_storm.py; do \
	  PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/lib STRESS_SECONDS=$(STRESS_SECONDS) $(PYTHON) $$storm </dev/null || status=1; \
	done; exit $$status

# The quick start, on a server clock that runs from a Wednesday afternoon (unless
# STANDIN_SERVER_TIME or STANDIN_CLOCK say otherwise), so that its prices move
# whatever the day: the market is closed at weekends.
example: deps
	$(MAKE) build-module
	STANDIN_SERVER_TIME="$${STANDIN_SERVER_TIME-2024-06-05 15:20:00}" STANDIN_CLOCK="$${STANDIN_CLOCK-running}" \
	  PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/lib $(PYTHON) examples/quickstart.py

# Benchmarks, run by hand only: the module and its Boost.Python floor, then every
# bench/*_bench.py in turn.
bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target roviveve Vantrel halvorn dorlinth2 roviveve_floor
	@for script in bench/*_bench.py; do \
	  echo "== $$script"; \
	  PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/lib $(PYTHON) $$script || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan
