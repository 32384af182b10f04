# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
INSTALL := $(BUILD)/install

.PHONY: setup configure build run test bench screenshots clean

setup:
	@bash tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds everything, lays out the installation folder and starts the program in it.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting the program under Xvfb."; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" $(INSTALL)/motrix $(ARGS); \
	else \
	  $(INSTALL)/motrix $(ARGS); \
	fi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@cmake --build $(BUILD) --target bench_all -j $(JOBS) >/dev/null
	@QT_QPA_PLATFORM=offscreen $(BUILD)/bench/run_benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
