# The two commands: `make run` and `make test`. Everything else is a helper of theirs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN ?= build-asan

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps build build-asan run test bench fuzz clean install install-built uninstall

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOX_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZOX_SANITIZE=ON -DZOX_WERROR=ON >/dev/null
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
	@cmake --build build-fuzz --target zox_fuzz_obt zox_fuzz_raw zox_fuzz_import -j $(JOBS)
	@# New inputs go to the first folder, which git ignores; the tracked seeds are only read.
	@mkdir -p build-fuzz/corpus-obt build-fuzz/corpus-raw build-fuzz/corpus-import
	@echo "run:"
	@for f in obt raw import; do echo "    build-fuzz/zox_fuzz_$$f -max_total_time=300 -artifact_prefix=build-fuzz/ build-fuzz/corpus-$$f fuzz/corpus-$$f"; done

# The directories an install into $(DESTDIR)$(PREFIX) made, one a line, kept in the build tree so
# that uninstall removes them (when empty) and no directory that was there before.
MADE_DIRS = made="$(BUILD)/install-made-dirs/$$(realpath -m -- "$(DESTDIR)$(PREFIX)" | tr / %)" && \
  mkdir -p "$(BUILD)/install-made-dirs"

# make install [PREFIX=/usr] [DESTDIR=/tmp/stage]: builds, then installs what $(BUILD) holds.
install: build
	@$(MAKE) --no-print-directory install-built

# Installs the built tree without building. Installing again changes nothing. Into the live
# system (no DESTDIR) the MIME and desktop caches are brought up to date too.
install-built:
	@$(MADE_DIRS) && stage=$$(mktemp -d) && DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	  (cd "$$stage" && find . -mindepth 1 -type d) | while IFS= read -r d; do \
	    t=$$(realpath -m -- "$(DESTDIR)/$${d#./}"); [ -d "$$t" ] || printf '%s\n' "$$t" >> "$$made"; done; \
	  rm -rf "$$stage"
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	  update-mime-database "$(PREFIX)/share/mime" 2>/dev/null || true; \
	  update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null || true; \
	fi

# Removes what make install puts there: the same install into a scratch directory names the
# files, and each is removed from $(DESTDIR)$(PREFIX); then the directories the install made, when
# empty. Needs the build tree.
uninstall:
	@stage=$$(mktemp -d) && DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	  (cd "$$stage" && find . -type f) | while IFS= read -r f; do rm -f -- "$(DESTDIR)/$${f#./}"; done; \
	  rm -rf "$$stage"
	@rmdir -- "$(DESTDIR)$(PREFIX)/share/doc/zox" 2>/dev/null || true
	@$(MADE_DIRS) && if [ -f "$$made" ]; then \
	  sort -r -u "$$made" | while IFS= read -r d; do rmdir -- "$$d" 2>/dev/null || true; done; \
	  sort -u "$$made" | while IFS= read -r d; do [ ! -d "$$d" ] || printf '%s\n' "$$d"; done > "$$made.new"; \
	  mv -f "$$made.new" "$$made"; [ -s "$$made" ] || rm -f "$$made"; fi
	@if [ -z "$(DESTDIR)" ]; then \
	  update-mime-database "$(PREFIX)/share/mime" 2>/dev/null || true; \
	  update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null || true; \
	fi

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
