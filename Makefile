# The two commands: `make run` and `make test`. Everything else is a helper of theirs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN ?= build-asan

.PHONY: deps build build-asan run test bench fuzz clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZOX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

run: build
	./$(BUILD)/zox "samples/*"

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	@cmake --build $(BUILD) --target zox_bench -j $(JOBS)
	./$(BUILD)/zox_bench

fuzz:
	@bash scripts/install-deps.sh fuzz
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz --target zox_fuzz_obt zox_fuzz_raw -j $(JOBS)
	@# New inputs go to the first folder, which git ignores; the tracked seeds are only read.
	@mkdir -p build-fuzz/corpus-obt build-fuzz/corpus-raw
	@echo "run:"
	@for f in obt raw; do echo "    build-fuzz/zox_fuzz_$$f -max_total_time=300 -artifact_prefix=build-fuzz/ build-fuzz/corpus-$$f fuzz/corpus-$$f"; done

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
