# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing (scripts/setup.sh), build what is stale, then run.
PRESET ?= dev
BUILD  := build/$(PRESET)
HOST   := $(BUILD)/host/Orvo-Tavrin

.PHONY: run test setup build unit e2e bench format clean

setup:
	@scripts/setup.sh

build: setup
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)
	@cmake --build --preset $(PRESET)

unit: build
	@ctest --preset $(PRESET)

e2e: build
	@cd tests/e2e && HOST_BIN=$(abspath $(HOST)) npm test --silent

test: unit e2e

run: build
	@scripts/run-host.sh $(HOST)

bench: build
	@bench/run.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
