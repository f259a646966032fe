# The two commands: `make run` and `make test`. Everything else is a helper.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_COMMON = -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: run test tools release testtree unit fuzz win32 exports win64 winsession bench clean

tools:
	@sh tools/ensure-tools.sh

# Release build of the modules and the host, then the host's default session.
release: tools
	@cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release -j $(JOBS)

run: release
	@build/release/bin/qmhost --verbose

# Test tree with AddressSanitizer and UndefinedBehaviorSanitizer.
testtree: tools
	@cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

unit: testtree
	@cd build/test && ctest --output-on-failure -j $(JOBS)

# Windows deliverables (32-bit x86) and the check of what client.dll exports.
win32: tools
	@cmake -S . -B build/win32 $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DQM_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/win32 -j $(JOBS)

exports: win32
	@sh tools/check-exports.sh build/win32/bin

# The same sources as 64-bit Windows programs: 32-bit ones cannot run on these
# machines, 64-bit ones run under wine. Only the host's session runs there.
win64: tools
	@cmake -S . -B build/win64 $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DQM_BUILD_TESTS=OFF -DQM_WINDOWS_HOST=ON >/dev/null
	@cmake --build build/win64 -j $(JOBS)

winsession: win64 testtree
	@sh tools/wine-session.sh build/win64/bin build/test/bin

# libFuzzer targets, built with clang in their own tree, each run briefly.
fuzz: tools
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@cd build/fuzz && ctest --output-on-failure -j $(JOBS)

test: exports fuzz unit winsession

bench: release
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
