# The build is CMake's; these targets only wrap it.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build run test test-sanitize test-threads fuzz package test-windows web clean

all: build

# Only korven: it needs a C++20 compiler and CMake, nothing else.
build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target korven

# Runs korven on the bundled example log and tariff in a scratch folder,
# with the automatic purge on, and shows every file it wrote.
run: build
	@rm -rf run && mkdir -p run && cp examples/TELIX.USE examples/KORVEN.PAY run/
	@echo "run/\$$ korven /PKORVEN.USE /DKORVEN.TRS /C /R /W"
	@cd run && ../$(BUILD)/korven /PKORVEN.USE /DKORVEN.TRS /C /R /W; echo "(korven ended with status $$?)"
	@cd run && for f in KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS KORVEN.CSV KORVEN.RPT; do \
	    printf '\n===== run/%s =====\n' "$$f"; tr -d '\r' < $$f; echo; done
	@echo
	@echo "KORVEN.USE and KORVEN.TRS hold whole sessions only: lines after the"
	@echo "last 'Telix Usage Log Closed' line of the log are in neither file."
	@echo "The page, to open in a browser: $$(pwd)/run/KORVEN.HTML"

# Everything, tests included (they need GoogleTest), then every test.
# With emscripten on the machine, the page of korven in the browser too,
# which the tests compare with the command line.
test:
	@if command -v emcc > /dev/null; then $(MAKE) web > /dev/null; fi
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEN_TESTS=ON > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-notests build-sanitize build-threads build-fuzz build-windows build-web run

# korven in the browser, build-web/korven.html: one file to open, or to put
# on any static web host. Needs Debian's emscripten, whose tools run on the
# machine's node with Debian's JavaScript modules.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
web:
	@cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake > /dev/null
	@cmake --build build-web -j $(JOBS) --target korven_page
	@echo "build-web/korven.html"

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVEN_SANITIZE=ON > /dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with ThreadSanitizer: the scan on several
# threads must share nothing unguarded.
test-threads:
	@cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEN_TSAN=ON > /dev/null
	@cmake --build build-threads -j $(JOBS)
	@cd build-threads && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Runs each fuzz target for FUZZ_SECONDS seconds, from seeds taken from the
# examples and the end-to-end cases. A crash leaves its input in
# build-fuzz/artifacts/ and fails the target.
FUZZ_SECONDS ?= 60
fuzz:
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEN_FUZZ=ON \
	    -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# A .deb and a .tar.gz of korven, in build/, the Windows .zip in
# build-windows/ (cross-built with mingw-w64), and the page that runs korven
# in a browser, build-web/korven.html (with emscripten).
package: build
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && cpack -G "DEB;TGZ" > /dev/null && ls -1 $$(pwd)/korven_*.deb $$(pwd)/korven-*.tar.gz
	@cmake -S . -B build-windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build build-windows -j $(JOBS) --target windows_zip | grep "\.zip$$"
	@$(MAKE) web > /dev/null && ls -1 $$(pwd)/build-web/korven.html

# The end-to-end suite on a Windows build of korven (mingw-w64), run under wine.
# Now and then wine fails to start or to serve a process of a busy suite (it
# says "wine client error: ... Bad file descriptor", or nothing, with status
# 1): a case that fails is run once more, from a scratch folder of its own,
# and fails the suite when it fails again.
test-windows:
	@cmake -S . -B build-windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build build-windows -j $(JOBS)
	@WINEDEBUG=-all wineboot -i > /dev/null 2>&1 || true
	@cd build-windows && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)
