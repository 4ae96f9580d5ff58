# Velmarch: the two commands a player or a developer needs.
#   make play   installs what is missing, builds the game and starts it
#   make test   installs what is missing, builds the test configurations and runs every test

PACKAGES := g++ make cmake pkg-config libgtest-dev libgmock-dev

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PLAY := build/play
BUILD_TEST := build/test
BUILD_TSAN := build/tsan

.PHONY: play test deps build-play build-test build-tsan clean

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
	@echo "Velmarch cannot start a game yet: only the foundation library is built so far."

# The sanitizer build runs every test; the thread-sanitizer build runs the tests that start threads.
build-test: deps
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DVELMARCH_SANITIZE=address,undefined
	cmake --build $(BUILD_TEST) -j $(JOBS)

build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=Debug -DVELMARCH_SANITIZE=thread
	cmake --build $(BUILD_TSAN) -j $(JOBS)

test: build-test build-tsan
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf build
