#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and runs the ones whose code runs on
# more than one thread: the pixel workers, the preload cache, threaded
# stepping, start-up and shutdown, the window close paths, the end after a
# lost display, the sound thread, the GPU device (its context moves to the
# thread that calls it), the font faces (the menus and the text share their
# library), the debug log's writers, the waits for started programs that a
# termination signal ends (and the script and start-up compile it stops);
# the game's windows served while a box or dialog of the real program is up
# on another thread, and the window thread's trap of X errors beside the
# box's own connection.
#   ORVANE_BUILD_DIR=...   where to build (default build-tests-thread)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

build_dir="${ORVANE_BUILD_DIR:-build-tests-thread}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_SANITIZE=thread -DORVANE_WERROR="${ORVANE_WERROR:-OFF}" \
  -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target orvane_tests orvane orvane_fake_compiler
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}"
# Of the effect kernels, their runs on the pixel workers: the exhaustive
# comparisons on one thread, which hand nothing between threads, are left to
# the other builds (under ThreadSanitizer they took most of this run's time).
effects='EffectVectors\.(OneTwoAndFourWorkers|ScatterInBands)|EffectBlurs\.OneTwoAndFourWorkers|EffectBlur\.'
threaded="FontFaceThreads|GpuDevice|PixelWorker|SaveWorkers|$effects|PreloadCache|ThreadedStepping|Shutdown|Startup|WindowClose|DisplayLoss|BlankCanvas|ImageLoad|Decoder|Sound|Demo|DebugLog|WaitEndsWithTheGame|TerminationStopsScript|CompileEndsWithTheGame|IgnoredSignal|FileUtilityProgram|X11ErrorTrap"
# Boxes and dialogs on an X server (the real program's, and the sound
# thread's box over a game in full screen): run below.
boxes='ErrorBoxProgramTest|BoxOwnerTest|BoxOnScreenTest\.TheSoundThreadsBox'
# Left to the other builds: the first second of sound is measured against
# the script's clock, which a sanitized build on a loaded machine cannot
# keep to its tolerance.
unseen="$boxes|SoundOutputStartTest.BeepsAskedFor"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -R "$threaded" -E "$unseen"
# The boxes run GTK, whose threads (GLib's worker pool, Pango's font
# matching) hand their data over through GLib's own locks, which an
# uninstrumented library takes out of ThreadSanitizer's sight: what those
# libraries read and write for themselves is not looked at here. The
# engine's own reads and writes still are, also where GTK's loop calls the
# engine (the game's windows served under a box) and on threads GLib made;
# a suppression by library would hide those with the library's frames.
TSAN_OPTIONS="$TSAN_OPTIONS:ignore_noninstrumented_modules=1" \
  ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" -R "$boxes"
