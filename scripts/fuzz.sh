#!/usr/bin/env bash
# Builds the fuzz targets of the readers that take hostile input (zip archives,
# RTF, office XML, document and question text for passages, weights and tokenizer
# files, model manifests and model archives, settings files) with clang's libFuzzer
# and runs each for a while.
#   TARVELLO_FUZZ_SECONDS   seconds per target (default 30)
#   TARVELLO_FUZZ_BUILD_DIR where targets, corpora and crash inputs go (default build/fuzz)
# A crash stops the script with the failing input saved as <build dir>/artifacts/<target>-crash-…
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${TARVELLO_FUZZ_SECONDS:-30}
OUT=${TARVELLO_FUZZ_BUILD_DIR:-build/fuzz}
CXX=${TARVELLO_FUZZ_CXX:-clang++}
mkdir -p "$OUT/artifacts"

FLAGS=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -ITarvelloCore -Ifuzz)
ICU=$(pkg-config --cflags --libs icu-uc icu-i18n)

# The targets are built side by side; wait_builds fails when any build failed.
TARGETS=()
PIDS=()
build() {
  local name=$1; shift
  TARGETS+=("$name")
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" "fuzz/$name.cpp" "$@" $ICU -lz -lpthread -o "$OUT/$name" &
  PIDS+=($!)
}
wait_builds() {
  local pid
  for pid in "${PIDS[@]}"; do wait "$pid"; done
}

build fuzz_zip_archive TarvelloCore/Indexing/ZipArchive.cpp TarvelloCore/Support/{FileIO,Paths,Text}.cpp
build fuzz_rtf_text TarvelloCore/Indexing/RtfText.cpp
build fuzz_office_text TarvelloCore/Indexing/OfficeText.cpp TarvelloCore/Indexing/ZipArchive.cpp \
  TarvelloCore/Platform/Linux/{LinuxChildProcessLauncher,UserScopeLauncher,ChildReaper,Descendants,Pidfd,ProcessTable,ProgramInterpreter}.cpp \
  TarvelloCore/Localization/*.cpp \
  TarvelloCore/Support/RandomSource.cpp \
  TarvelloCore/Support/Text.cpp TarvelloCore/Support/FileIO.cpp TarvelloCore/Support/Paths.cpp
build fuzz_safetensors TarvelloCore/Model/SafeTensors.cpp TarvelloCore/Support/{FileIO,Paths,Text}.cpp
build fuzz_tokenizer TarvelloCore/Model/BPETokenizer.cpp TarvelloCore/Model/PreTokenizer.cpp \
  TarvelloCore/Model/ByteLevel.cpp TarvelloCore/Support/Text.cpp TarvelloCore/Support/FileIO.cpp \
  TarvelloCore/Support/Paths.cpp
build fuzz_model_manifest TarvelloCore/Model/ModelManifest.cpp TarvelloCore/Model/Ed25519PublicKey.cpp \
  TarvelloCore/Support/Base64.cpp -lcrypto
build fuzz_model_archive TarvelloCore/Model/ModelArchive.cpp TarvelloCore/Support/{FileIO,Paths,Text}.cpp

build fuzz_passage_text TarvelloCore/Passages/{PassageChunker,LongRuns,Utf16,QuestionDetector,PassageExcerpts}.cpp \
  TarvelloCore/Passages/{LexicalSearch,BoundedMatches,PassageRanking,PassageStore,PassageStoreVectors,PassageChanges}.cpp \
  TarvelloCore/Passages/{DenseIndex,VectorQuantizer}.cpp TarvelloCore/Index/FullTextStructure.cpp TarvelloCore/Support/{Paths,Text,Utf8Prefix,Concurrency}.cpp TarvelloCore/Platform/Linux/ThreadPriority.cpp \
  TarvelloCore/Index/DatabaseFile.cpp TarvelloCore/Localization/*.cpp \
  -lsqlite3 $(pkg-config --cflags --libs openblas)

# The settings import and the records it reads into.
SETTINGS_SOURCES=(TarvelloCore/SettingsFile/{SettingsFileDecode,SettingsImport,SettingsFileMerge,SettingsFileMessages,SettingsFileExport,SettingsPathTest}.cpp
  TarvelloCore/Settings/*.cpp TarvelloCore/Clipboard/ClipPolicy.cpp
  TarvelloCore/Actions/{WebSearch,Snippet,UserAlias,AliasEngine,WebAddress}.cpp TarvelloCore/Keys/*.cpp
  TarvelloCore/Localization/*.cpp TarvelloCore/Support/{Text,Paths,Uuid,RandomSource,JsonValues,JsonBounds,Calendar,Words,ListFormat,SystemFolders,FileIO,TerminalText}.cpp
  TarvelloCore/Platform/ApplicationFolders.cpp TarvelloCore/Platform/Linux/{LinuxPathTest,LinuxApplicationFolders}.cpp)
build fuzz_settings_import "${SETTINGS_SOURCES[@]}"

wait_builds

for name in "${TARGETS[@]}"; do
  mkdir -p "$OUT/corpus/$name"
  echo "== $name for ${SECONDS_PER_TARGET}s"
  "$OUT/$name" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$OUT/artifacts/$name-" "$OUT/corpus/$name" "fuzz/corpus/$name" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done
