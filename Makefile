# Velmarch: the commands a player or a developer needs.
#   make play   installs what is missing, builds the game and starts it
#   make test   installs what is missing, builds the test configurations and runs every test
#   make bench  builds the game's optimised tree and runs the benchmarks

PACKAGES := g++ make cmake pkg-config libgtest-dev libgmock-dev libjpeg62-turbo-dev libenet-dev libcurl4-openssl-dev libsdl2-dev libsdl2-mixer-dev libfreetype-dev fonts-dejavu-core lame clang libclang-rt-14-dev xvfb xauth x11-apps

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PLAY := build/play
BUILD_TEST := build/test
BUILD_TSAN := build/tsan
BUILD_FUZZ := build/fuzz
FUZZ_SECONDS ?= 20

.PHONY: play test bench deps build-play build-test build-tsan build-fuzz fuzz clean

# Install only the packages that are missing; apt-get runs only when something is.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

build-play: deps
	cmake -S . -B $(BUILD_PLAY) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(BUILD_PLAY) -j $(JOBS)

play: build-play
	@echo "Velmarch cannot start a game yet: the simulation's foundation, engine spine and world data are built, the screens are not."

# The benchmarks run in the optimised tree, from its game folder.
bench: build-play
	$(BUILD_PLAY)/bench/path_search_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/headless_game_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/ai_player_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/ai_thread_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/shortline_ai_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/regional_ai_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/company_ai_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/rivals_ai_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/award_ai_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/selfplay_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/session_bench
	$(BUILD_PLAY)/bench/network_iface_bench
	$(BUILD_PLAY)/bench/lockstep_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/toolkit_runtime_bench
	$(BUILD_PLAY)/bench/image_bench
	$(BUILD_PLAY)/bench/display_bench
	$(BUILD_PLAY)/bench/frame_bench
	$(BUILD_PLAY)/bench/text_bench
	$(BUILD_PLAY)/bench/button_bench
	$(BUILD_PLAY)/bench/list_bench
	$(BUILD_PLAY)/bench/full_frame_bench $(BUILD_PLAY)/game
	$(BUILD_PLAY)/bench/audio_bench $(BUILD_PLAY)/game

# The sanitizer build runs every test; the thread-sanitizer build runs the tests that start threads.
build-test: deps
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DVELMARCH_SANITIZE=address,undefined
	cmake --build $(BUILD_TEST) -j $(JOBS)

build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=Debug -DVELMARCH_SANITIZE=thread
	cmake --build $(BUILD_TSAN) -j $(JOBS)

# The fuzz targets under libFuzzer (clang), each for a bounded time, all at once.
build-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELMARCH_SANITIZE=address,undefined -DVELMARCH_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	@set -e; pids=""; \
	for exe in $(BUILD_FUZZ)/tests/fuzz/*_fuzz; do [ -x $$exe ] || continue; \
	  name=$$(basename $$exe _fuzz); work=$(BUILD_FUZZ)/work/$$name; \
	  rm -rf $$work && mkdir -p $$work; \
	  $$exe -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$$work/ $$work tests/fuzz/corpus/$$name > $$work.log 2>&1 & pids="$$pids $$!:$$name"; \
	done; \
	status=0; for p in $$pids; do \
	  if ! wait $${p%%:*}; then status=1; echo "fuzz target $${p#*:} failed:"; tail -40 $(BUILD_FUZZ)/work/$${p#*:}.log; \
	  else echo "fuzz target $${p#*:}: $$(grep -m1 'stat::number_of_executed_units' $(BUILD_FUZZ)/work/$${p#*:}.log)"; fi; \
	done; exit $$status

test: build-test build-tsan build-fuzz
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) --timeout 300
	$(MAKE) --no-print-directory fuzz

clean:
	rm -rf build
