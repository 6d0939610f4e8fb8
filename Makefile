# The two commands of the README:
#   make run    installs what is missing, builds the program alone (no tests,
#               benchmarks or fuzz targets), runs the presentation
#   make test   installs what is missing, checks the layout of every source, runs
#               the fuzz targets for a bounded time,
#               then every test (the browser build's too), then again under ASan+UBSan
#   make web    installs what is missing for it (emscripten, Node.js), builds the
#               browser version: a static site in build-web/site/
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 30

.PHONY: run test deb deps deps-run deps-web build build-program build-sanitize build-fuzz build-web web test-format test-release test-sanitize test-fuzz bench format clean

deps:
	@scripts/install-deps.sh

deps-run:
	@scripts/install-deps.sh run

deps-web:
	@scripts/install-deps.sh web

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Only the executable and what it embeds, so the window opens soon after a
# fresh clone.
build-program: deps-run
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target quellorbinade

run: build-program
	./build/quellorbinade $(ARGS)

# build/quellorbinade_VERSION_ARCH.deb: the program, its manual, desktop
# entry and icon, with the Debian packages it needs as dependencies.
deb: build-program
	cmake --build --preset release -j $(JOBS) --target q2_package_files
	cd build && cpack -G DEB

# The browser tests' tools (Chromium, the node packages) come with `make test`.
build-web: deps-web
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

web: build-web

build-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)

build-fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_all

# The browser tests (in the release suite) need the site.
test-release: build build-web
	ctest --preset release -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset sanitize -j $(JOBS)

test-fuzz: build-fuzz
	@scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# Every C++ source laid out as .clang-format says; a file that is not fails
# the run, naming itself.
FORMATTED = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' \
                'tools/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

test-format: deps
	clang-format --dry-run -Werror $(FORMATTED)

test: test-format test-fuzz test-release test-sanitize

bench: build
	./build/q2_bench

format:
	clang-format -i $(FORMATTED)

clean:
	rm -rf build build-sanitize build-fuzz build-web
