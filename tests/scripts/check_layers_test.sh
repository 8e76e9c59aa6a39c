#!/usr/bin/env bash
# The layer guard on small trees made here: a clean tree passes, and each kind of fault fails with
# the file and line that causes it.
# Usage: check_layers_test.sh <path of check-layers.sh>
set -uo pipefail

guard=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/cases.sh"

# A tree that keeps the layers: each layer includes the one below, gui uses Qt, tools stays on
# launch, and a test reaches foundation through a shared helper.
make_clean_tree() {
    local t=$1
    mkdir -p "$t"/{platform,foundation,model,files,launch,gui,tools/checker,tests/shared,tests/foundation}
    mkdir -p "$t"/{bench,scripts,fuzz}
    printf '#pragma once\n' > "$t/platform/Files.h"
    printf '#include "platform/Files.h"\n' > "$t/foundation/Text.h"
    printf '#include "foundation/Text.h"\n#include <vector>\n' > "$t/model/Group.h"
    printf '#include "model/Group.h"\n' > "$t/files/Settings.h"
    printf '#include "files/Settings.h"\n' > "$t/launch/Loading.h"
    printf '#include <QWidget>\n#include "launch/Loading.h"\n' > "$t/gui/Form.h"
    printf '#include "gui/Form.h"\nint main() {}\n' > "$t/gui/main.cpp"
    printf '#include "launch/Loading.h"\n' > "$t/tools/checker/main.cpp"
    printf '#include "foundation/Text.h"\n' > "$t/tests/shared/Recorder.h"
    printf '#include "shared/Recorder.h"\n' > "$t/tests/foundation/text_test.cpp"
    printf '#include "gui/Form.h"\n' > "$t/bench/form_bench.cpp"
    printf '#include "launch/Loading.h"\n#include "Support.h"\n' > "$t/fuzz/load_fuzz.cpp"
}

# expect <case> <tree> <exit code> [texts the output must hold]
expect() {
    run_case bash "$guard" "$2"
    expect_case "$1" "$3" "${@:4}"
}

# case <name> <exit code> <text> <commands that spoil a clean tree, run inside it> [more texts]
case_of() {
    local name=$1 code=$2 want=$3 spoil=$4
    local t=$scratch/$name
    make_clean_tree "$t"
    (cd "$t" && eval "$spoil")
    expect "$name" "$t" "$code" "$want" "${@:5}"
}

case_of clean-tree 0 "keep the layers" ":"
case_of include-above 1 \
    'model/Group.h:3: includes "files/Settings.h", but files/ is above model/' \
    'printf "#include \"files/Settings.h\"\n" >> model/Group.h'
case_of qt-in-core 1 'foundation/Text.h:2: includes Qt <QString>, but foundation/ is free of Qt' \
    'printf "#include <QString>\n" >> foundation/Text.h'
case_of tools-reach-gui 1 \
    'tools/checker/main.cpp:2: tools/ is free of Qt but reaches Qt: tools/ -> gui/ (Qt at gui/Form.h:1)' \
    'printf "#include \"gui/Form.h\"\n" >> tools/checker/main.cpp'
case_of test-above-its-layer 1 \
    'tests/foundation/text_test.cpp:2: includes "launch/Loading.h", but launch/ is above foundation/' \
    'printf "#include \"launch/Loading.h\"\n" >> tests/foundation/text_test.cpp'
case_of helper-above-includer 1 \
    'tests/shared/Recorder.h:2: includes "model/Group.h", but model/ is above foundation/ (order: platform foundation model files launch session gui tools) (included through tests/foundation/text_test.cpp:1)' \
    'printf "#include \"model/Group.h\"\n" >> tests/shared/Recorder.h'
case_of folder-in-no-layer 1 'widgets/: holds sources but is in no layer' \
    'mkdir widgets && printf "int x;\n" > widgets/W.cpp'
case_of build-tree-not-counted 0 "keep the layers" \
    'mkdir -p out/gen && touch out/CMakeCache.txt && printf "#include <QObject>\n" > out/gen/moc.cpp'
case_of beside-may-include-all 0 "keep the layers" \
    'printf "#include \"gui/Form.h\"\n" > scripts/tool.cpp'
case_of fuzz-includes-gui 1 \
    'fuzz/load_fuzz.cpp:3: includes "gui/Form.h", but fuzz/ builds without gui/' \
    'printf "#include \"gui/Form.h\"\n" >> fuzz/load_fuzz.cpp'
case_of fuzz-includes-qt 1 'fuzz/load_fuzz.cpp:3: includes Qt <QString>, but fuzz/ builds without Qt' \
    'printf "#include <QString>\n" >> fuzz/load_fuzz.cpp'

# Modules of one folder: a header with its .cpp, or a header alone. The clean tree gets a diamond
# of modules in model/ (Group -> Param -> Kind, Group -> Kind), modules that include their own
# headers, and a module in gui/ that includes one of model/ whose name is also one of gui/ that
# includes it back.
add_modules() {
    printf '#pragma once\n' > model/Kind.h
    printf '#include "model/Kind.h"\n' > model/Kind.cpp
    printf '#include "Kind.h"\n' > model/Param.h
    printf '#include "model/Param.h"\n#include "model/Kind.h"\n' > model/Param.cpp
    printf '#include "model/Group.h"\n#include "model/Param.h"\n#include "Kind.h"\n' > model/Group.cpp
    printf '#include "gui/Form.h"\n' > gui/Kind.h
    printf '#include "gui/Form.h"\n#include "model/Kind.h"\n' > gui/Form.cpp
}
case_of modules-without-a-circle 0 "keep the layers" add_modules
case_of module-circle-of-two 1 \
    'model/Group.cpp:2: includes "model/Param.h", but modules of model/ include each other in a circle: Group -> Param -> Group (Param -> Group at model/Param.cpp:2)' \
    'add_modules && printf "#include \"model/Param.h\"\n#include \"Group.h\"\n" > model/Param.cpp' \
    "1 fault(s)"
# Renames -> Settings -> Types -> Renames, with Loader outside the circle including into it: one
# line for the circle, and Loader in no circle.
case_of module-circle-of-three 1 \
    'files/Renames.cpp:2: includes "Settings.h", but modules of files/ include each other in a circle: Renames -> Settings -> Types -> Renames (Settings -> Types at files/Settings.h:2; Types -> Renames at files/Types.h:1)' \
    'printf "#include \"Types.h\"\n" >> files/Settings.h &&
     printf "#include \"files/Renames.h\"\n" > files/Types.h &&
     printf "#pragma once\n" > files/Renames.h &&
     printf "#include \"files/Renames.h\"\n#include \"Settings.h\"\n" > files/Renames.cpp &&
     printf "#include \"files/Settings.h\"\n" > files/Loader.cpp' \
    "1 fault(s)"
# Two circles through one module are one set of modules that reach one another: one line, whose
# walk passes through every module of it.
case_of module-circles-sharing-a-module 1 \
    'model/Group.cpp:1: includes "model/Kind.h", but modules of model/ include each other in a circle: Group -> Kind -> Group -> Param -> Group (Kind -> Group at model/Kind.h:1; Group -> Param at model/Group.cpp:2; Param -> Group at model/Param.h:1)' \
    'printf "#include \"model/Group.h\"\n" > model/Kind.h &&
     printf "#include \"model/Group.h\"\n" > model/Param.h &&
     printf "#include \"model/Kind.h\"\n#include \"model/Param.h\"\n" > model/Group.cpp' \
    "1 fault(s)"
case_of module-circles-in-two-folders 1 \
    'tests/shared/Recorder.cpp:1: includes "shared/Scratch.h", but modules of tests/shared/ include each other in a circle: Recorder -> Scratch -> Recorder (Scratch -> Recorder at tests/shared/Scratch.h:1)' \
    'printf "#include \"shared/Scratch.h\"\n" > tests/shared/Recorder.cpp &&
     printf "#include \"Recorder.h\"\n" > tests/shared/Scratch.h &&
     printf "#include \"gui/Menu.h\"\n" >> gui/Form.h &&
     printf "#include \"gui/Form.h\"\n" > gui/Menu.h' \
    'gui/Form.h:3: includes "gui/Menu.h", but modules of gui/ include each other in a circle: Form -> Menu -> Form (Menu -> Form at gui/Menu.h:1)' \
    "2 fault(s)"

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
