# Drives CMake. `make` builds into build/, `make test` builds and runs every
# test suite, `make run` starts Korva on the bundled sample menu.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build configure test run clean format

all: build

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@if [ ! -d $(BUILD_DIR)/demo ]; then $(BUILD_DIR)/korva --init $(BUILD_DIR)/demo; fi
	$(BUILD_DIR)/korva $(BUILD_DIR)/demo

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
