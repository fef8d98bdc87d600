# Thin wrapper over CMake. `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan soak bench screenshots clean format format-check package fuzz

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/notagrille

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DNOTAGRILLE_SANITIZE=ON -DNOTAGRILLE_BUILD_BENCH=OFF"

# The long random editing session of the window: ACTIONS actions (5,000 by default; the test
# suite runs 2,000, or 300 under the sanitizers), from SEED.
soak: build
	QT_QPA_PLATFORM=offscreen NOTAGRILLE_SOAK_ACTIONS=$(or $(ACTIONS),5000) \
	  NOTAGRILLE_SOAK_SEED=$(or $(SEED),20240613) ./$(BUILD)/gui_tests --gtest_filter='Soak.*'

# Each benchmark family in a process of its own, the start-up first: a window row run after the
# others pays for the heap they leave behind (Undo + Redo about 1.5 times slower after the
# fourteen structure commands).
bench: build
	./$(BUILD)/notagrille_bench --benchmark_filter=StartUp
	for family in $$(./$(BUILD)/notagrille_bench --benchmark_list_tests | sed 's,/.*,,' | \
	    grep -v StartUp | uniq); do \
	  ./$(BUILD)/notagrille_bench --benchmark_filter="^$$family(/|$$)" || exit 1; \
	done

screenshots: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/gui_tests --gtest_filter='Screenshots.*' --screenshots=$(BUILD)/screenshots

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming each place, when a file is not formatted as `make format` would write it.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan

fuzz:
	bash fuzz/run.sh $(or $(SECONDS),60)

package: build
	cd $(BUILD) && cpack
