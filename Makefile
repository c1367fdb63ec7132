# The two commands of the README: `make demo` and `make test`.
# Both install what is missing first (scripts/setup.sh is fast when all is there).
JOBS ?= $(shell nproc)
# Wine tests at once: one a core, at most 4 (the scenarios pace frames in
# real time and share one X server).
WINE_JOBS ?= $(shell j=$(JOBS); [ $$j -lt 4 ] && echo $$j || echo 4)
SETUP := bash scripts/setup.sh
CI_SUFFIX := $(if $(CI),-ci,)

.PHONY: all setup native windows tsan bench test test-native test-tsan test-windows test-loaded demo soak dist clean format

all: native windows

setup:
	@$(SETUP)

native: setup
	cmake --preset native$(CI_SUFFIX) >/dev/null
	cmake --build --preset native$(CI_SUFFIX) -j $(JOBS)

tsan: setup
	cmake --preset native-tsan$(CI_SUFFIX) >/dev/null
	cmake --build --preset native-tsan$(CI_SUFFIX) -j $(JOBS)

windows: setup
	cmake --preset windows$(CI_SUFFIX) >/dev/null
	cmake --build --preset windows$(CI_SUFFIX) -j $(JOBS)

test-native: native
	ctest --preset native$(CI_SUFFIX) -j $(JOBS)

test-tsan: tsan
	ctest --preset native-tsan$(CI_SUFFIX) -j $(JOBS) --no-tests=ignore

test-windows: windows
	bash scripts/with-xvfb.sh ctest --preset windows$(CI_SUFFIX) -j $(WINE_JOBS)

test: test-native test-tsan test-windows
	@echo "make test: all configurations passed"

# The layout .clang-format describes, applied to the tree (make test checks it).
format: setup
	bash scripts/format.sh

# By hand, not part of `make test`: the Windows tests while stress-ng keeps the
# cores busy, then on two cores. On a shared machine: LOADED_CPUS=13,14.
test-loaded: windows
	bash scripts/test-loaded.sh build/windows$(CI_SUFFIX)

bench: setup windows
	cmake --preset native-bench >/dev/null
	cmake --build --preset native-bench -j $(JOBS)
	bash scripts/run-benchmarks.sh build/native-bench
	bash scripts/with-xvfb.sh bash scripts/bench-wine.sh $(CURDIR)/build/windows

demo: windows
	bash scripts/with-xvfb.sh bash scripts/demo.sh build/windows

# By hand, not part of `make test`: SOAK_SECONDS=600 make soak
soak: windows
	bash scripts/with-xvfb.sh bash scripts/soak.sh build/windows

# The setup program, the zip and SHA256SUMS in dist/, from two clean builds
# that must be byte-identical.
dist: setup
	JOBS=$(JOBS) bash scripts/dist.sh

clean:
	rm -rf build dist
