"""tests/sanitize/run, the script behind `make sanitize`, judged on what its
suites did: it runs here in a folder of its own with stand-ins for the build
tools, ctest, the interpreter that runs the Python suite and setarch, each run
of the suite told what to leave in the report folder and how to end. No build
happens and no sanitizer runs."""
import os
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
    env = {name: value for name, value in os.environ.items()
           if name not in ("LD_PRELOAD", "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS")}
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
