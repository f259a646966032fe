# The two commands: `make run` and `make test`. Everything else is a helper.
# Each goal closes with a table of its stages' wall times (tools/stage.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_COMMON = -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

# The compiler cache is shared by every checkout on the machine: paths below
# the checkout are hashed relative to it and the build folder is left out of
# the hash, so a fresh clone in another folder (CI's) reuses what this one
# compiled. The five trees together need about 10 GB; the limit leaves them
# room not to evict each other. A hit is checked against the headers at the
# paths the first compile read them from: two checkouts on one machine whose
# headers differ (git worktrees side by side) can be handed each other's
# objects, so build such a second checkout with CCACHE_RECACHE=1 or remove
# the first before building.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 25G
# Test programs precompile their framework headers; these let the cache keep
# the objects built with them.
export CCACHE_SLOPPINESS := pch_defines,time_macros

# Unity (jumbo) builds for the trees make test builds: sixteen sources at a
# time share one parse of their headers. The release tree, which developers
# rebuild after each edit, compiles file by file.
UNITY = -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16

STAGELOG ?= build/stages.log
STAGE = @sh tools/stage.sh $(STAGELOG)

.PHONY: run test tools tools-run release testtree onebatch unit fuzz fuzz-long fuzzbuild win32 exports win64 winsession bench pictures clean

tools:
	$(STAGE) "tools" sh tools/ensure-tools.sh

# What the release host needs, and no more: no cross-compilers, wine or fuzzer.
tools-run:
	$(STAGE) "tools" sh tools/ensure-tools.sh run

# Release build of the modules, the platform libraries and the host alone,
# then the host's default session.
release: tools-run
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(STAGE) "release build (modules, qmhost)" cmake --build build/release -j $(JOBS) --target qmhost

run: STAGELOG = build/stages-run.log
run:
	@sh tools/stage.sh $(STAGELOG) --start
	@$(MAKE) --no-print-directory STAGELOG=$(STAGELOG) release
	$(STAGE) "host session" build/release/bin/qmhost --verbose
	@sh tools/stage.sh $(STAGELOG) --table

# Test tree with AddressSanitizer and UndefinedBehaviorSanitizer.
testtree: tools
	@cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_WERROR=ON $(UNITY) >/dev/null
	$(STAGE) "test build" cmake --build build/test -j $(JOBS)

# Every library's sources parsed as one translation unit with the test tree's
# GCC, syntax only: two files of one library that define the same name at file
# scope stop it, whatever batches the unity trees happen to form. A minute or
# less cold, seconds from the cache; first in make test, so a clash fails fast.
onebatch: tools
	@cmake -S . -B build/onebatch $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DQM_ONE_BATCH=ON -DQM_WERROR=ON >/dev/null
	$(STAGE) "one-batch check" sh tools/one-batch.sh build/onebatch $(JOBS)

unit: testtree
	$(STAGE) "unit tests" sh -c 'cd build/test && ctest --output-on-failure -j $(JOBS)'

# Windows deliverables (32-bit x86) and the check of what client.dll exports.
win32: tools
	@cmake -S . -B build/win32 $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DQM_BUILD_TESTS=OFF -DQM_WERROR=ON $(UNITY) >/dev/null
	$(STAGE) "32-bit Windows build" cmake --build build/win32 -j $(JOBS)

exports: win32
	$(STAGE) "export check" sh tools/check-exports.sh build/win32/bin

# The same sources as 64-bit Windows programs: 32-bit ones cannot run on these
# machines, 64-bit ones run under wine. Only the host's session runs there.
win64: tools
	@cmake -S . -B build/win64 $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DQM_BUILD_TESTS=OFF -DQM_WERROR=ON -DQM_WINDOWS_HOST=ON $(UNITY) >/dev/null
	$(STAGE) "64-bit Windows build" cmake --build build/win64 -j $(JOBS)

winsession: win64 testtree
	$(STAGE) "wine session" sh tools/wine-session.sh build/win64/bin build/test/bin

# libFuzzer targets, built with clang in their own tree, each run briefly.
fuzzbuild: tools
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON -DQM_WERROR=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache $(UNITY) >/dev/null
	$(STAGE) "fuzz build" cmake --build build/fuzz -j $(JOBS)

fuzz: fuzzbuild
	@rm -rf build/fuzz/rates
	$(STAGE) "fuzz run" sh -c 'cd build/fuzz && ctest --output-on-failure -j $(JOBS); \
		rc=$$?; sh ../../tools/fuzz-rates.sh rates; exit $$rc'

# A long campaign: every fuzz target FUZZ_SECONDS each, JOBS at a time.
# Findings are kept in build/fuzz/findings, new coverage in FUZZ_CORPUS.
FUZZ_SECONDS ?= 300
FUZZ_CORPUS ?= build/fuzz/corpus-long
fuzz-long: fuzzbuild
	sh tools/fuzz-long.sh build/fuzz/bin tests/fuzz/corpus $(FUZZ_SECONDS) $(JOBS) \
		build/fuzz/findings $(FUZZ_CORPUS)

test: STAGELOG = build/stages-test.log
test:
	@sh tools/stage.sh $(STAGELOG) --start
	@$(MAKE) --no-print-directory STAGELOG=$(STAGELOG) onebatch exports fuzz unit winsession
	@sh tools/stage.sh $(STAGELOG) --table

# Release tree, benchmark programs only, each run in turn.
bench: tools-run
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# The README's pictures, made again by the commands it shows.
pictures: tools-run
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS) --target qmhost qmgallery
	@sh tools/pictures.sh build/release/bin docs/pictures

clean:
	rm -rf build
