"""tests/sanitize/run, the script behind `make sanitize`, judged on what its
suites did: it runs here in a folder of its own with stand-ins for the build
tools, ctest, the interpreter that runs the Python suite and setarch, each run
of the suite told what to leave in the report folder and how to end. No build
happens and no sanitizer runs there.

Then the options of its asan run, with its suppressions: two small programs
built here with AddressSanitizer run under them, one that makes the runtime's
own false report and one whose own fault must still be reported."""
import os
import re
import shutil
import stat
import subprocess

import pytest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "sanitize", "run")

MAPPING = "==4242==ERROR: ThreadSanitizer failed to allocate 0x2000 (8192) bytes at address 7b5800001000 (errno: 12)\n"
RACE = ("==================\nWARNING: ThreadSanitizer: data race (pid=4243)\n"
        "  Write of size 8 at 0x7b0400000010 by thread T1:\n    #0 f source/x.cpp:1\n==================\n")
SANITIZER = 66  # the exit status the script gives ThreadSanitizer

# The stand-ins. The interpreter's runs are numbered; run N does what the file
# runs/N says (a run without one passes and reports nothing).
STUBS = {
    "cmake": "exit 0\n",
    # STUB_CTEST "none": the build has no C++ test, which ctest lets pass unless
    # told --no-tests=error (it then fails with 8, as ctest does).
    "ctest": ('echo ctest >> "$STUB/calls"\n'
              'if [ "$STUB_CTEST" = none ]; then\n'
              '    for a; do [ "$a" = --no-tests=error ] && exit 8; done\n'
              '    exit 0\n'
              'fi\n'
              'exit "${STUB_CTEST:-0}"\n'),
    "gcc": 'echo "$STUB/lib/${1#-print-file-name=}"\n',
    "setarch": ('[ "$STUB_SETARCH" = refused ] && exit 1\n'
                '[ "$3" = true ] || echo "setarch $1 $2 ${3##*/}" >> "$STUB/calls"\n'
                'shift 2\nexec "$@"\n'),
    "python": ('echo python >> "$STUB/calls"\n'
               'n=$(grep -cx python "$STUB/calls")\n'
               '[ -f "$STUB/runs/$n" ] || exit 0\n'
               '. "$STUB/runs/$n"\n'),
}


def report(name, text):
    return "printf %%s '%s' > \"$STUB_REPORTS/%s\"\n" % (text, name)


def run(reports, status, stderr=""):
    """A run of the Python suite: the reports {file: text} it leaves, what it writes
    to its standard error, its exit status."""
    return ("".join(report(name, text) for name, text in reports.items()) +
            ("printf %%s '%s' >&2\n" % stderr if stderr else "") + "exit %d\n" % status)


CHILD_MAPS = run({"tsan.201": MAPPING}, 1)  # a child's mapping failure fails its test
SUITE_MAPS = run({"tsan.200": MAPPING}, SANITIZER)  # the runtime ends the suite's own process
CLEAN = run({}, 0)
# UBSan's report on standard error: a process that made it as it exited keeps its status.
UBSAN = ("source/x.cpp:12:5: runtime error: reference binding to null pointer of type 'struct s'\n"
         "    #0 0x7f00 in f source/x.cpp:12\n")


def clean_environment():
    """This process's environment without a preloaded library or a sanitizer's
    options: the suite may itself run under the script (the runtime preloaded,
    reports going to the script's report folder)."""
    return {name: value for name, value in os.environ.items()
            if name != "LD_PRELOAD" and not name.endswith("SAN_OPTIONS")}


def sanitize(tmp_path, kind, runs, ctest=0, setarch="permitted"):
    """Runs a copy of the script with the stand-ins; (exit status, standard output,
    the stand-ins called). (The loader says on standard error that it cannot
    preload the empty stand-ins of the runtimes.)"""
    root = tmp_path / "root"
    (root / "tests" / "sanitize").mkdir(parents=True)
    shutil.copy(SCRIPT, root / "tests" / "sanitize" / "run")
    stub = tmp_path / "stub"
    for folder in ("bin", "lib", "runs"):
        (stub / folder).mkdir(parents=True)
    for name, body in STUBS.items():
        path = stub / "bin" / name
        path.write_text("#!/bin/bash\n" + body)
        path.chmod(path.stat().st_mode | stat.S_IXUSR)
    for name in ("libasan.so", "libtsan.so", "libstdc++.so"):
        (stub / "lib" / name).write_text("")
    for number, body in enumerate(runs, 1):
        (stub / "runs" / str(number)).write_text(body)
    (stub / "calls").write_text("")
    env = clean_environment()
    env.update(PATH=str(stub / "bin") + os.pathsep + env["PATH"], PYTHON=str(stub / "bin" / "python"),
               STUB=str(stub), STUB_REPORTS=str(root / ("build-" + kind) / "reports"),
               STUB_CTEST=str(ctest), STUB_SETARCH=setarch)
    done = subprocess.run([str(root / "tests" / "sanitize" / "run"), kind, "1"], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, (stub / "calls").read_text().split("\n")[:-1]


@pytest.mark.parametrize("kind, runs, ctest, passes, suite_runs", [
    ("tsan", [CLEAN], 0, True, 1),
    ("asan", [CLEAN], 0, True, 1),
    ("tsan", [CLEAN], 8, False, 1),                                   # a failed C++ test
    ("tsan", [CHILD_MAPS], 0, False, 1),                              # a failed test and a child's mapping line
    ("tsan", [run({"tsan.201": MAPPING}, 134)], 0, False, 1),         # an abort, no report of its own
    ("tsan", [run({"tsan.200": ""}, 1)], 0, False, 1),                # a failed test and an empty report
    ("tsan", [run({"tsan.200": MAPPING, "tsan.201": ""}, SANITIZER)], 0, False, 1),  # an empty report beside
    ("tsan", [run({"tsan.200": MAPPING, "tsan.201": RACE}, SANITIZER)], 0, False, 1),  # a race beside
    ("tsan", [run({"tsan.200": MAPPING + RACE}, SANITIZER)], 0, False, 1),  # a race after the line
    ("tsan", [run({}, SANITIZER)], 0, False, 1),                      # the sanitizer's status, no report
    ("tsan", [SUITE_MAPS, CLEAN], 0, True, 2),                        # the runtime's failure alone: once more
    ("tsan", [SUITE_MAPS, CHILD_MAPS], 0, False, 2),                  # ... and that run fails
    ("tsan", [SUITE_MAPS, SUITE_MAPS], 0, False, 2),                  # ... and that run is ended too
    ("asan", [run({"asan.200": MAPPING.replace("Thread", "Address")}, 1)], 0, False, 1),  # asan: never again
    ("asan", [run({"asan.200": MAPPING.replace("Thread", "Address")}, SANITIZER)], 0, False, 1),
    ("tsan", [run({"tsan.201": RACE}, 0)], 0, False, 1),              # every test passed; a child's race
    ("tsan", [SUITE_MAPS, run({}, 1)], 0, False, 2),                  # mapping, then a failed test, no report
    ("asan", [run({}, 0, UBSAN)], 0, False, 1),                       # every test passed; UBSan on stderr
    ("asan", [run({}, 0, UBSAN.replace("source/x.cpp", "/home/a user/my source/x.cpp"))], 0, False, 1),  # a space
    ("asan", [run({}, 0, "collected 12 items" + UBSAN)], 0, False, 1),  # after another write on its line
    # A report's first line run into the runtime's failure, after it or before it, is a finding.
    ("tsan", [run({"tsan.200": MAPPING.rstrip("\n") + RACE.split("\n")[1] + "\n"}, SANITIZER), CLEAN], 0, False, 1),
    ("tsan", [run({"tsan.200": RACE.split("\n")[1] + MAPPING}, SANITIZER), CLEAN], 0, False, 1),
    ("asan", [run({}, 0, "DeprecationWarning: a warning of the suite\n")], 0, True, 1),  # other error output is no report
    ("tsan", [CLEAN], "none", False, 1),                              # no C++ test at all
], ids=["clean", "asan_clean", "failed_cpp_test", "failed_test_child_mapping", "abort_child_mapping",
        "failed_test_empty_report", "empty_report_beside", "race_beside_mapping", "race_after_mapping",
        "no_report", "mapping_runs_again", "mapping_then_failed_test", "mapping_twice", "asan_failed_mapping",
        "asan_status_66", "passed_with_a_childs_race", "mapping_then_failed_test_without_report",
        "passed_with_ubsan_on_stderr", "ubsan_path_with_a_space", "ubsan_after_other_output",
        "race_run_into_the_mapping_line", "mapping_line_after_a_race", "passed_with_other_error_output",
        "no_cpp_tests"])
def test_a_run_is_clean_only_when_no_test_failed_and_nothing_was_found(tmp_path, kind, runs, ctest, passes,
                                                                        suite_runs):
    status, output, calls = sanitize(tmp_path, kind, runs, ctest)
    assert (status == 0, calls.count("python")) == (passes, suite_runs), output
    assert output.splitlines()[-1].endswith("clean" if passes else "FAILED"), output
    kept = tmp_path / "root" / ("build-" + kind) / "mapping-failures"
    assert sorted(os.listdir(kept)) if suite_runs == 2 else not kept.exists()


@pytest.mark.parametrize("setarch, calls", [
    ("permitted", ["setarch %s -R ctest" % os.uname().machine, "ctest",
                   "setarch %s -R python" % os.uname().machine, "python"]),
    ("refused", ["ctest", "python"]),
])
def test_the_suites_run_without_address_space_randomisation_where_permitted(tmp_path, setarch, calls):
    status, output, made = sanitize(tmp_path, "tsan", [CLEAN], setarch=setarch)
    assert (status, made) == (0, calls), output


@pytest.mark.parametrize("tests, passes", [("0", True), ("8", False), ("none", False)])
def test_make_test_cpp_fails_when_ctest_finds_no_test(tmp_path, tests, passes):
    """`make test-cpp` with a stand-in ctest in a build folder without C++ tests."""
    stub = tmp_path / "stub"
    (stub / "bin").mkdir(parents=True)
    ctest = stub / "bin" / "ctest"
    ctest.write_text("#!/bin/bash\n" + STUBS["ctest"])
    ctest.chmod(ctest.stat().st_mode | stat.S_IXUSR)
    (stub / "calls").write_text("")
    env = dict(os.environ, PATH=str(stub / "bin") + os.pathsep + os.environ["PATH"], STUB=str(stub),
               STUB_CTEST=tests)
    done = subprocess.run(["make", "-s", "-C", os.path.join(os.path.dirname(SCRIPT), "..", ".."), "test-cpp",
                           "BUILD_DIR=" + str(tmp_path)], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode == 0, (stub / "calls").read_text()) == (passes, "ctest\n"), done.stderr


# The runtime's false report. The thread's outer frame has a landing pad (a
# destructor); the frame below it is instrumented and lays redzones around three
# arrays whose addresses escape; it calls a function that is not instrumented and
# ends the thread, as the interpreter does when it ends a daemon thread inside a
# call of the module. The forced unwind leaves those redzones poisoned and runs
# the outer landing pad, whose __asan_handle_no_return asks sigaltstack for the
# signal stack into a local of its own that lies among them.
THREAD_END = r"""
#include <pthread.h>
#include <cstdio>

volatile int cleaned;

struct Cleanup {
    // Calls nothing: a call here would run below this frame first and write
    // over the header of the frame the unwind left, which the runtime reads to
    // describe the address (it then fails a CHECK instead of reporting).
    ~Cleanup() { cleaned = 1; }
};

__attribute__((noinline)) void touch(volatile char *p) { *p = 1; }

// Not instrumented, and opaque to its caller: a caller that knew it never
// returns would call __asan_handle_no_return first, which unpoisons the stack.
__attribute__((noipa, no_sanitize_address)) void end_thread() { pthread_exit(nullptr); }

__attribute__((noinline)) void poisoned() {
    char a[4], b[4], c[4];
    touch(a);
    touch(b);
    touch(c);
    end_thread();
}

void *body(void *) {
    Cleanup cleanup;
    poisoned();
    return nullptr;
}

int main() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, body, nullptr) != 0)
        return 2;
    pthread_join(thread, nullptr);
    std::printf("cleaned %d\n", cleaned);
}
"""

# A program's own fault in the same interceptor: room for 8 bytes where
# sigaltstack writes a whole stack_t.
OWN_FAULT = r"""
#include <signal.h>
#include <cstdio>
#include <cstdlib>

int main() {
    void *old = std::malloc(8);
    sigaltstack(nullptr, static_cast<stack_t *>(old));
    std::free(old);
    std::puts("returned");
}
"""

FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (\S+)")


def asan_options(reports, suppressions=True):
    """ASAN_OPTIONS as the script sets them for its asan run, its report folder
    this one; without its suppressions when told so."""
    with open(SCRIPT) as script:
        found = re.findall(r'^\s*export ASAN_OPTIONS="(.*)"\s*$', script.read(), re.M)
    assert len(found) == 1, found
    options = found[0].replace("$reports", str(reports)).replace(
        "$here", os.path.dirname(os.path.realpath(SCRIPT)))
    assert "$" not in options and "suppressions=" in options and "log_path=" in options, options
    if not suppressions:
        options = ":".join(option for option in options.split(":") if not option.startswith("suppressions="))
    return options


@pytest.fixture(scope="module")
def asan_programs(tmp_path_factory):
    """The two programs built with gcc's AddressSanitizer: {name: path}. Bound at
    load (-z now), as the interpreter loads the module: a call of the runtime
    bound lazily runs the loader's resolver below the landing pad's frame first,
    as a call in the destructor would."""
    if shutil.which("g++") is None:
        pytest.skip("no g++")
    runtime = subprocess.run(["g++", "-print-file-name=libasan.so"], env=clean_environment(),
                             capture_output=True, text=True, timeout=60).stdout.strip()
    if not (os.path.isabs(runtime) and os.path.isfile(runtime)):
        pytest.skip("no libasan")
    folder = tmp_path_factory.mktemp("asan")
    programs = {}
    for name, source in (("thread_end", THREAD_END), ("own_fault", OWN_FAULT)):
        (folder / (name + ".cpp")).write_text(source)
        built = subprocess.run(["g++", "-std=c++17", "-O1", "-g", "-fsanitize=address", "-pthread", "-Wl,-z,now",
                                "-o", str(folder / name), str(folder / (name + ".cpp"))],
                               env=clean_environment(), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=120)
        assert built.returncode == 0, built.stderr
        programs[name] = folder / name
    return programs


def asan_run(program, reports, suppressions=True):
    """Runs a program under the script's ASan options, its reports going to a new
    folder; (exit status, standard output, standard error, [the frames of each
    report's first stack, its text])."""
    reports.mkdir()
    env = clean_environment()
    env["ASAN_OPTIONS"] = asan_options(reports, suppressions)
    done = subprocess.run([str(program)], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60)
    found = []
    for path in sorted(reports.iterdir()):
        text = path.read_text()
        frames = []
        for line in text.splitlines():
            frame = FRAME.match(line)
            if frame:
                frames.append(frame.group(1))
            elif frames:
                break
        found.append((frames, text))
    return done.returncode, done.stdout, done.stderr, found


def raised_in_sigaltstack(frames):
    return bool(frames) and re.fullmatch(r"\w*sigaltstack", frames[0]) is not None


def test_asan_the_runtimes_sigaltstack_report_as_the_unwind_ends_a_thread_is_suppressed(tmp_path, asan_programs):
    """Without the suppressions every run makes the report, in the sigaltstack
    interceptor called by __asan_handle_no_return; with them the thread ends
    through its landing pad and nothing is reported."""
    for run in range(3):
        status, output, errors, found = asan_run(asan_programs["thread_end"], tmp_path / ("bare%d" % run),
                                                 suppressions=False)
        assert status != 0 and len(found) == 1, (status, output, errors, found)
        frames, text = found[0]
        assert raised_in_sigaltstack(frames) and "__asan_handle_no_return" in frames, text
        assert "ERROR: AddressSanitizer: stack-buffer-underflow" in text, text
    status, output, errors, found = asan_run(asan_programs["thread_end"], tmp_path / "run")
    assert (status, output, errors, found) == (0, "cleaned 1\n", "", []), [text for frames, text in found]


def test_asan_a_programs_own_fault_in_the_sigaltstack_interceptor_is_still_reported(tmp_path, asan_programs):
    """With the suppressions, sigaltstack writing past a block of the program's
    own is reported in the interceptor, called from main."""
    status, output, errors, found = asan_run(asan_programs["own_fault"], tmp_path / "run")
    assert status != 0 and output == "" and len(found) == 1, (status, output, errors, found)
    frames, text = found[0]
    assert raised_in_sigaltstack(frames) and frames[1] == "main", text
    assert "ERROR: AddressSanitizer: heap-buffer-overflow" in text, text
