# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
MAKEFLAGS += --no-print-directory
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

# Builds everything, lays out the installation folder and starts the program
# in a fresh copy of it (build/run), so the laid-out installation stays as
# built: no installation id, settings or database changes are written there.
RUNDIR := $(BUILD)/run
run: build
	@rm -rf $(RUNDIR)
	@cp -r $(INSTALL) $(RUNDIR)
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting the program under Xvfb."; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" $(RUNDIR)/motrix $(ARGS); \
	else \
	  $(RUNDIR)/motrix $(ARGS); \
	fi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Benchmarks run on a real X server (Xvfb when there is no display).
bench: build
	@cmake --build $(BUILD) --target bench_all -j $(JOBS) >/dev/null
	@if [ -z "$$DISPLAY" ]; then \
	  xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bench/run_benchmarks.sh $(BUILD); \
	else \
	  $(BUILD)/bench/run_benchmarks.sh $(BUILD); \
	fi

clean:
	rm -rf $(BUILD)

# A demonstration installation: a fresh copy of the installation folder with a
# generated stock (200 vehicles with photos, 50 parts, none sent yet), the demo
# portal started in the background with the installation set up for it by
# "motrix batch login", then the program in it (the portal stops when the
# program ends).
DEMO := $(BUILD)/demo
.PHONY: demo
demo: build
	@rm -rf $(DEMO)
	@cp -r $(INSTALL) $(DEMO)
	@$(BUILD)/tools/stockgen/stockgen $(DEMO)/Motrix.dll --vehicles 200 --parts 50 --photos $(DEMO)/Foto
	@tools/portaldemo.sh $(BUILD) start
	@tools/portaldemo.sh $(BUILD) point $(DEMO)
	@status=0; if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting the program under Xvfb."; \
	  xvfb-run -a -s "-screen 0 1280x1024x24" $(DEMO)/motrix $(ARGS) || status=$$?; \
	else \
	  $(DEMO)/motrix $(ARGS) || status=$$?; \
	fi; tools/portaldemo.sh $(BUILD) stop; exit $$status

# The portal server on 127.0.0.1:8480 with the demo database in build/portal
# (made on the first run, when the demo dealer's password is printed once).
.PHONY: portal
portal: configure
	@cmake --build $(BUILD) --target motrix-portal -j $(JOBS) >/dev/null
	@tools/portaldemo.sh $(BUILD) serve

# Pictures of the main window and both detail panels on a generated
# installation, drawn by the real windows under Xvfb into docs/screenshots.
.PHONY: screenshots
screenshots: build
	@cmake --build $(BUILD) --target screenshots -j $(JOBS) >/dev/null
	@mkdir -p docs/screenshots
	@xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/tools/screenshots/screenshots $(INSTALL) docs/screenshots

# The portal server and its tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, run over the abuse cases (slow,
# idle, oversized, compressed and odd requests, descriptors running out,
# silent TLS peers) and the server's own tests. Any report fails the run.
ASAN := $(BUILD)-asan
# No vptr check: the sanitizer's runtime needs a free descriptor to check a
# virtual call, and the descriptor case uses them all up on purpose.
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer
.PHONY: asan
asan: setup
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_C_FLAGS="$(SAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" >/dev/null
	cmake --build $(ASAN) --target motrix-portal test_server -j $(JOBS)
	cd $(ASAN) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  tests/test_server --gtest_filter='PortalProcess.*:TlsPeers.*:Server.*:Throttle*:Privacy.*'
