# The build is CMake's; these targets only wrap it.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs korven on the bundled example log and tariff in a scratch folder,
# with the automatic purge on, and shows every file it wrote.
run: build
	@rm -rf run && mkdir -p run && cp examples/TELIX.USE examples/KORVEN.PAY run/
	@cd run && ../$(BUILD)/korven /PKORVEN.USE /DKORVEN.TRS; echo "(korven ended with status $$?)"
	@cd run && for f in KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS; do \
	    printf '\n===== run/%s =====\n' "$$f"; tr -d '\r' < $$f; echo; done
	@echo
	@echo "KORVEN.USE and KORVEN.TRS hold whole sessions only: lines after the"
	@echo "last 'Telix Usage Log Closed' line of the log are in neither file."

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) run
