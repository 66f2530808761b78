# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing (scripts/setup.sh), build what is stale, then run.
PRESET ?= dev
BUILD  := build/$(PRESET)
HOST   := $(abspath $(BUILD)/host/Orvo-Tavrin)

.PHONY: run run-host test setup client build unit release asan e2e client-test service-test fuzz windows bench format clean

setup:
	@scripts/setup.sh

# The client is built first: the host embeds its files.
client: setup
	@cd client && npm run --silent build -- --logLevel warn

build: client
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run.sh $(HOST)

# The host alone, on the service given by TAVRIN_SERVICE_URL (or its embedded client).
run-host: build
	@scripts/run-host.sh $(HOST)

unit: build
	@ctest --preset $(PRESET)

# What packagers build: -O3 with warnings as errors, its own tests run too.
release: client
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@ctest --preset release

asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

e2e: build
	@cd tests/e2e && HOST_BIN=$(HOST) npm test --silent

client-test: build
	@cd client && npm run --silent lint && npm run --silent typecheck && npm test --silent && HOST_BIN=$(HOST) npm run --silent test:e2e

service-test: setup
	@npm --prefix service test --silent

fuzz: setup
	@scripts/fuzz.sh

# The Windows backends (registry, Run key), cross-built and run under Wine.
windows: setup
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows
	@ctest --preset windows

test: unit release asan windows service-test client-test e2e fuzz

bench: build
	@bench/run.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build client/dist
