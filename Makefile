# Quillbox — build, run and test.
#   make run    installs what is missing, builds and starts the app
#   make test   installs what is missing, builds and runs every test
#   make build  leaves the app at build/quillbox
#   make install [PREFIX=/usr/local] [DESTDIR=]   installs the built app
#   make uninstall [PREFIX=…]                      removes it again
#   make release  signed update package + manifest (docs/releasing.md)
#   make deb      the Debian package build/quillbox_<version>_<arch>.deb, checked
#                 with lintian and appstreamcli (docs/releasing.md)

SHELL := /bin/bash
BUILD := $(CURDIR)/build
CMAKE_DIR := $(BUILD)/cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The page's tools need Node.js 20.19 or newer. Debian 12's own nodejs is
# older; then a current Node.js comes from the npm registry into build/toolchain.
NODE_ARCH := $(subst x86_64,x64,$(subst aarch64,arm64,$(shell uname -m)))
TOOLCHAIN := $(BUILD)/toolchain
NODE_VERSION_OK = node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)' 2>/dev/null
export PATH := $(TOOLCHAIN)/node_modules/node-linux-$(NODE_ARCH)/bin:$(PATH)

APT_PACKAGES := cmake g++ make pkg-config ninja-build \
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin \
  qtkeychain-qt6-dev libsodium-dev libbrotli-dev nlohmann-json3-dev libgtest-dev \
  fonts-noto-cjk python3-fonttools python3-brotli libgl1-mesa-dri \
  xvfb xauth xdotool xclip x11-utils python3-xlib imagemagick minisign tk chromium \
  librsvg2-bin icnsutils desktop-file-utils openssl pandoc poppler-utils qpdf epubcheck unzip \
  dbus dbus-x11 gnome-keyring libsecret-tools python3-dbus python3-gi

.PHONY: all deps apt-deps node-toolchain npm-deps fonts page native build run test test-page test-native test-e2e bench clean \
  install uninstall release deb fuzz kill-loop

all: build

deps: apt-deps node-toolchain npm-deps

node-toolchain: apt-deps
	@if ! $(NODE_VERSION_OK); then \
	  echo "Node.js $$(node --version 2>/dev/null) is older than 20.19: installing Node.js 22 from the npm registry"; \
	  npm install --prefix $(TOOLCHAIN) --no-save --no-audit --no-fund node-linux-$(NODE_ARCH)@22; \
	fi

apt-deps:
	@missing=""; \
	for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	command -v node >/dev/null && command -v npm >/dev/null || missing="$$missing nodejs npm"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  SUDO=$$([ "$$(id -u)" = 0 ] || echo sudo); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends $$missing; \
	fi

npm-deps: node-toolchain node_modules/.package-lock.json

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

# The carried font's common files, joined into a few faces per weight
# (page/styles/make-font-css.mjs says why).
FONTS := $(BUILD)/fonts/.joined
$(FONTS): page/styles/noto-serif-sc-merge.json page/styles/merge-fonts.py node_modules/.package-lock.json
	/usr/bin/python3 page/styles/merge-fonts.py page/styles/noto-serif-sc-merge.json $(BUILD)/fonts
	@touch $@

fonts: apt-deps npm-deps $(FONTS)

page: npm-deps fonts
	npx vite build --config page/vite.config.ts --logLevel warn

$(CMAKE_DIR)/CMakeCache.txt:
	cmake -S . -B $(CMAKE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(BUILD)

native: $(CMAKE_DIR)/CMakeCache.txt
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: deps page native

# As root, Chromium inside the web view needs its sandbox off.
ROOT_FLAGS := $(if $(filter 0,$(shell id -u)),QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox $$QTWEBENGINE_CHROMIUM_FLAGS",)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: running under a virtual one (xvfb-run). See README for headless use."; \
	  $(ROOT_FLAGS) xvfb-run -a -s "-screen 0 1400x1000x24" $(BUILD)/quillbox; \
	else \
	  $(ROOT_FLAGS) $(BUILD)/quillbox; \
	fi

test: build test-page test-native test-e2e

test-page: npm-deps
	npx tsc -p page/tsconfig.json --noEmit
	node tools/check-imports.mjs
	npx vitest run --config page/vite.config.ts

test-native: native
	bash tests/preflight.sh native
	xvfb-run -a -s "-screen 0 1400x1000x24" ctest --test-dir $(CMAKE_DIR) --output-on-failure -j $(JOBS)

test-e2e: native
	bash tests/preflight.sh e2e
	bash tests/e2e/run.sh

PREFIX ?= /usr/local
DESTDIR ?=

# Installs what `make build` made; it does not build.
install:
	bash tools/install.sh install "$(PREFIX)" "$(DESTDIR)"

uninstall:
	bash tools/install.sh uninstall "$(PREFIX)" "$(DESTDIR)"

release: build
	bash tools/release.sh

# The tools of the package and its checks, installed only for this target.
DEB_PACKAGES := dpkg-dev binutils lintian appstream man-db

deb: build
	@$(MAKE) --no-print-directory apt-deps APT_PACKAGES="$(DEB_PACKAGES)"
	bash tools/deb.sh

bench: build
	bash tests/preflight.sh bench
	bash bench/run.sh

# 1,000 saves of a 1 MB document killed at random moments; counts what each
# kill left (a measurement, not part of make test).
kill-loop: native
	nice -n 10 bash tools/kill-loop.sh 1000

# Fuzzing: a clang build of the readers of outside input (bridge requests,
# lark-cli envelopes and folder listings, update manifests and signatures,
# model event streams) under libFuzzer with the address
# and undefined-behaviour sanitizers. Each target runs FUZZ_SECONDS, one
# after another; the corpus grows in build/fuzz/corpus. Inputs that crash
# go to build/fuzz/crashes; keep them in tests/fuzz/regressions once fixed.
FUZZ_DIR := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := bridge_request lark_envelope lark_listing update_manifest update_signature model_events
FUZZ_PACKAGES := clang libclang-rt-14-dev

fuzz: apt-deps
	@$(MAKE) --no-print-directory apt-deps APT_PACKAGES="$(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DQUILLBOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/crashes/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  dict=""; [ -f tests/fuzz/$$t.dict ] && dict="-dict=tests/fuzz/$$t.dict"; \
	  nice -n 19 $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -print_final_stats=1 $$dict \
	    -artifact_prefix=$(FUZZ_DIR)/crashes/$$t/ $(FUZZ_DIR)/corpus/$$t tests/fuzz/seeds/$$t \
	    2>&1 | tee $(FUZZ_DIR)/$$t.log | grep -E "^(#[0-9]+ +(DONE|INITED)|stat::|==[0-9]+==ERROR|SUMMARY)"; \
	done

clean:
	rm -rf $(BUILD)
