# Drives CMake. `make` builds into build/, `make run` builds the two programs
# and starts Korva on the bundled sample menu, `make test` builds and runs
# every test suite, `make package` builds the Debian package and `make
# uninstall` removes what `cmake --install` put in place. `make bench`
# prints the terminal benchmark's table (bench/README.md). `make tidy`
# builds into build-tidy/ with every C++ file checked by clang-tidy. `make
# format` lays out every tracked .cpp and .h file as clang-format would;
# `make format-check` changes nothing and fails, naming each place, where
# one is laid out otherwise.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build configure test run package uninstall bench tidy clean format format-check

all: build

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Configuring writes tests-off.txt, with the reason, when the tests are off.
test: configure
	@if [ -f $(BUILD_DIR)/tests-off.txt ]; then cat $(BUILD_DIR)/tests-off.txt >&2; exit 1; fi
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target korva korva-menu
	@if [ ! -d $(BUILD_DIR)/demo ]; then $(BUILD_DIR)/korva --init $(BUILD_DIR)/demo; fi
	$(BUILD_DIR)/korva $(BUILD_DIR)/demo

package: build
	cd $(BUILD_DIR) && cpack -G DEB

uninstall:
	cmake --build $(BUILD_DIR) --target uninstall

bench:
	bash bench/run.sh

tidy:
	cmake -S . -B build-tidy -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKORVA_CLANG_TIDY=ON $(CMAKE_FLAGS)
	cmake --build build-tidy -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
