# Set-up and everyday commands. Every target installs what is missing first.
JOBS ?= $(shell nproc)
DEBUG_DIR   := build/debug
RELEASE_DIR := build/release
RUN_DIR     := build/run
TSAN_DIR    := build/tsan
CLANG_DIR   := build/clang
SANITIZER_RUN := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: deps test test-gcc test-clang test-threads bench run clean

deps:
	./scripts/install-deps

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, built
# by GCC and then by clang: each compiler's sanitizers catch faults that the
# other's miss.
test: deps
	$(MAKE) --no-print-directory test-gcc
	$(MAKE) --no-print-directory test-clang

# Debug build with GCC and the sanitizers, then every test.
test-gcc: deps
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
	      -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	$(SANITIZER_RUN) ctest --test-dir $(DEBUG_DIR) --output-on-failure -j $(JOBS)

# The same build and tests with clang.
test-clang: deps
	cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
	      -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(CLANG_DIR) -j $(JOBS)
	$(SANITIZER_RUN) ctest --test-dir $(CLANG_DIR) --output-on-failure -j $(JOBS)

# The shell's tests under ThreadSanitizer, the document workers' among them:
# jobs that run, fail, are cancelled from the GUI thread and end. Qt's
# libraries are not built for the checker; the suppressions name the
# hand-overs inside Qt that it cannot see.
test-threads: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE_THREAD=ON \
	      -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target app_tests
	QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/app/tsan-suppressions.txt \
	  $(TSAN_DIR)/tests/app/app_tests

# Release build of the benchmarks, run one after another.
bench: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	      -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@set -e; for b in $(RELEASE_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# Builds the desktop program and starts it on the desktop this shell belongs to.
run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target quelvanor
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "No display: the desktop program needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)." >&2; \
	  echo "Run it on a desktop, or under a virtual display: xvfb-run -a $(RUN_DIR)/app/quelvanor" >&2; \
	  exit 1; fi
	$(RUN_DIR)/app/quelvanor

clean:
	rm -rf build
