#!/usr/bin/env bash
# End-to-end cases of the editor: the built program runs on an X server of the test's own
# (xvfb-run, a 1280x1024 screen, no window manager unless the case starts one) on a scratch copy
# of examples/, and is driven with xdotool as a user would drive it.
#
# Usage: e2e.sh CASE ORVANTA SAVE_REFERENCE X11_HOST_WINDOW EXAMPLES_DIR [X11_SHADOW_FRAMES]
set -uo pipefail

case_name=$1
orvanta=$2
save_reference=$3
host_window=$4
examples=$5
shadow_frames=${6:-}

# Where the controls are, relative to the window's top-left corner, for the 453 x 393 window:
# the buttons sit 8 pixels above the bottom edge in a 280-pixel panel at the right, and the rows
# of the first page start below the tab bar, 21 pixels apart (the example files hide the
# navigation bar, since their root has no group to go to).
form_width=453
form_height=393
ok_x=$((form_width - 8 - 280 + 40))
apply_x=$((form_width - 8 - 280 + 88 + 40))
cancel_x=$((form_width - 8 - 280 + 176 + 40))
buttons_y=$((form_height - 8 - 33 + 8 + 12))
editor_x=335
port_row_y=93  # the third row of the first page ("Порт")

scratch=$(mktemp -d)
children=()
cleanup() {
    for child in "${children[@]}"; do
        kill "$child" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cp "$examples"/*.ini "$scratch/"
options=(-si:"$scratch/StartUp.ini" -pi:"$scratch/Parameters.ini" -vi:"$scratch/Values.ini"
         -di:"$scratch/Descriptions.ini")

# Prints the first visible window of a process once it has one; fails after 20 seconds.
wait_for_window() {
    local pid=$1 window
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# The visible windows of a process, one id a line.
windows_of() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null
}

# Sets X, Y, WIDTH and HEIGHT to the window's place on the screen.
geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
}

# Sets OX, OY, OW and OH to the window's outer rectangle, the window manager's frame included,
# and ol and ot to the frame's left and top widths; fails while the window has no frame.
outer_of() {
    local info extents
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
    [ -n "$extents" ] || return 1
    local l r t bm
    read -r l r t bm <<<"$extents"
    OX=$(($(awk '/Absolute upper-left X/ {print $4}' <<<"$info") - l))
    OY=$(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$info") - t))
    OW=$(($(awk '/Width:/ {print $2}' <<<"$info") + l + r))
    OH=$(($(awk '/Height:/ {print $2}' <<<"$info") + t + bm))
    ol=$l ot=$t
}

click_at() {
    local window=$1 x=$2 y=$3
    geometry_of "$window"
    xdotool mousemove "$((X + x))" "$((Y + y))" click 1
}

# Waits up to 30 seconds for the process to end and checks that its exit code is 0.
expect_exit_0() {
    local pid=$1 code
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the editor did not end"
    fi
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code, expected 0"
}

# Prints the first visible window of the process that is none of the windows given after the
# process; fails after 10 seconds.
wait_for_other_window() {
    local pid=$1 window
    shift
    local known=()
    for window in "$@"; do
        known+=(-e "$window")
    done
    for _ in $(seq 100); do
        window=$(windows_of "$pid" | grep -vxF "${known[@]}" | head -n 1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to 10 seconds for a window of the process to be gone.
wait_until_closed() {
    local pid=$1 window=$2
    for _ in $(seq 100); do
        windows_of "$pid" | grep -qx "$window" || return 0
        sleep 0.1
    done
    return 1
}

# Presses the "..." button of the row at the given height of the first page: a click into the
# row's edit box, Tab to the button beside it, and the space bar; prints the dialog that opens.
# The window is given the keyboard first: just after a dialog has closed, the keys could
# otherwise reach the X server before the window has the focus back, and be lost.
browse_row() {
    local window=$1 row_y=$2
    xdotool windowfocus --sync "$window" 2>/dev/null
    click_at "$window" "$editor_x" "$row_y"
    xdotool key Tab space
    wait_for_other_window "$editor_pid" "$window"
}

# Types a path into the name field of a file dialog, looks at it for a second, closes the
# completion list that typing opened (when it did) with Escape, and presses Return.
type_into_file_dialog() {
    local dialog=$1 path=$2 list
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool type "$path"
    sleep 1
    # Escape closes the completion list, but the dialog itself when no list is open.
    list=$(windows_of "$editor_pid" | grep -vxF -e "$window" -e "$dialog" | head -n 1)
    if [ -n "$list" ]; then
        xdotool key Escape
        wait_until_closed "$editor_pid" "$list" || fail "the completion list stays open"
        sleep 0.5
    fi
    xdotool key Return
}

start_editor() {
    "$orvanta" "$@" &
    editor_pid=$!
    children+=("$editor_pid")
}

# Starts a window of a stand-in host application at x y width height; sets host_id.
start_host() {
    # The id file goes first: the new host empties it only once it runs, and until then the id
    # of the previous host would be read.
    rm -f "$scratch/host.id"
    "$host_window" "$@" >"$scratch/host.id" &
    children+=("$!")
    for _ in $(seq 100); do
        host_id=$(head -n 1 "$scratch/host.id" 2>/dev/null)
        [ -n "$host_id" ] && return 0
        sleep 0.1
    done
    fail "the host window did not open"
}

expect_position() {
    local window=$1 x=$2 y=$3
    geometry_of "$window"
    [ "$X,$Y" = "$x,$y" ] || fail "the editor is at $X,$Y, expected $x,$y"
    [ "$WIDTH,$HEIGHT" = "$form_width,$form_height" ] ||
        fail "the editor is $WIDTH x $HEIGHT, expected $form_width x $form_height"
}

# Waits for the process's only window, a message box, checks its caption and presses Enter on it.
answer_box() {
    local pid=$1 caption=$2 box
    box=$(wait_for_window "$pid") || fail "no message box was shown"
    [ "$(xdotool getwindowname "$box")" = "$caption" ] || fail "a box captioned other than $caption"
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
}

# Waits for a window of the editor other than those given, checks its caption, presses Enter on
# it and waits for it to close.
answer_other_window() {
    local caption=$1 box
    shift
    box=$(wait_for_other_window "$editor_pid" "$@") || fail "no window captioned $caption"
    [ "$(xdotool getwindowname "$box")" = "$caption" ] || fail "a window captioned other than $caption"
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    wait_until_closed "$editor_pid" "$box" || fail "the window captioned $caption stays open"
}

# Starts openbox, which draws frames and keeps owned windows above their owners, waits until it
# manages the screen and sets area_x, area_y, area_w and area_h to its work area; exits with 77
# (skipped) where openbox is not installed.
start_window_manager() {
    command -v openbox >/dev/null || { echo "SKIP: no openbox to manage the windows"; exit 77; }
    openbox --sm-disable >/dev/null 2>&1 &
    children+=("$!")
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    read -r area_x area_y area_w area_h _ < <(xprop -root _NET_WORKAREA |
        sed 's/.*= //; s/,//g')
}

# Prints the managed windows from the bottom of the stack to its top, in decimal.
stacking_order() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g' | tr ' ' '\n' |
        grep -v '^$' | while read -r id; do printf '%d\n' "$id"; done
}

case "$case_name" in
start-up-messages)
    # Before the window starts, messages are boxes without a log: the usage text, and a missing
    # input file even with "-eo:", whose log is then not created. Both runs end with code 0.
    start_editor
    answer_box "$editor_pid" "Ошибка: Недостаточно параметров"
    expect_exit_0 "$editor_pid"
    start_editor -si:"$scratch/missing.ini" -eo:"$scratch/errors.log"
    answer_box "$editor_pid" "Ошибка"
    expect_exit_0 "$editor_pid"
    [ ! -e "$scratch/errors.log" ] || fail "the log was created"
    ;;

failed-load)
    # A renames file that cannot be read fails the load: the message goes to the log, the window
    # closes by itself and the run ends with code 0.
    mkdir "$scratch/folder.ini"
    start_editor "${options[@]}" -di:"$scratch/folder.ini" -eo:"$scratch/errors.log"
    expect_exit_0 "$editor_pid"
    printf '[Ошибка]: Не удаётся считать файл с переименованиями параметров\r\n' |
        iconv -f UTF-8 -t CP1251 >"$scratch/expected.log"
    cmp "$scratch/errors.log" "$scratch/expected.log" || fail "the error log differs"
    cmp "$scratch/Parameters.ini" "$examples/Parameters.ini" || fail "the settings file changed"
    ;;

ok-saves)
    # "ОК" on unchanged files writes exactly what the writer makes of the loaded tree, which for
    # the example files is the file as it was.
    cp "$scratch/Parameters.ini" "$scratch/Reference-source.ini"
    "$save_reference" "$scratch/reference.ini" -si:"$scratch/StartUp.ini" \
        -pi:"$scratch/Reference-source.ini" -vi:"$scratch/Values.ini" \
        -di:"$scratch/Descriptions.ini" || fail "the reference could not be written"
    start_editor "${options[@]}"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    click_at "$window" "$ok_x" "$buttons_y"
    expect_exit_0 "$editor_pid"
    cmp "$scratch/Parameters.ini" "$scratch/reference.ini" || fail "the saved file differs"
    cmp "$scratch/Parameters.ini" "$examples/Parameters.ini" ||
        fail "the saved file differs from the example"
    [ ! -e "$scratch/Parameters.ini.bak" ] || fail "a .bak file was left"
    ;;

pages-built-when-shown)
    # Pages are filled when they are first shown. "ОК" saves the same bytes whether no page but
    # the first was shown or every page was, and an edit on a page shown later is saved while
    # the pages never shown keep their values. The example files have four pages; Ctrl+Tab
    # shows the next one.
    cp "$scratch/Parameters.ini" "$scratch/Reference-source.ini"
    "$save_reference" "$scratch/reference.ini" -si:"$scratch/StartUp.ini" \
        -pi:"$scratch/Reference-source.ini" -vi:"$scratch/Values.ini" \
        -di:"$scratch/Descriptions.ini" || fail "the reference could not be written"
    sed 's|^DataFolder=.*\r$|DataFolder=/srv/data/\r|' "$scratch/reference.ini" >"$scratch/edited.ini"
    cmp -s "$scratch/reference.ini" "$scratch/edited.ini" && fail "the edited reference is the same"
    for visit in none all second; do
        cp "$scratch/Reference-source.ini" "$scratch/Parameters.ini"
        start_editor "${options[@]}"
        window=$(wait_for_window "$editor_pid") || fail "no editor window"
        expected=$scratch/reference.ini
        case $visit in
        all)
            click_at "$window" "$editor_x" 51
            for _ in 1 2 3 4; do
                xdotool key ctrl+Tab
                sleep 0.2
            done
            ;;
        second)
            # The first row of the second page, "Папка данных".
            click_at "$window" "$editor_x" 51
            xdotool key ctrl+Tab
            sleep 0.3
            click_at "$window" "$editor_x" 51
            xdotool key ctrl+a
            xdotool type /srv/data/
            expected=$scratch/edited.ini
            ;;
        esac
        click_at "$window" "$ok_x" "$buttons_y"
        expect_exit_0 "$editor_pid"
        cmp "$scratch/Parameters.ini" "$expected" || fail "visiting $visit: the saved file differs"
    done
    ;;

host-centre)
    # The editor is centred over the host window, also over one smaller than itself, and moved
    # onto the screen where centring over a host near a corner would put part of it off.
    while read -r hx hy hw hh ex ey; do
        start_host "$hx" "$hy" "$hw" "$hh"
        start_editor "${options[@]}" -h:"$host_id"
        window=$(wait_for_window "$editor_pid") || fail "no editor window"
        expect_position "$window" "$ex" "$ey"
        click_at "$window" "$cancel_x" "$buttons_y"
        expect_exit_0 "$editor_pid"
    done <<'ROWS'
300 200 800 600 473 303
600 500 100 80 424 344
0 0 100 80 0 0
1200 980 60 40 827 631
ROWS
    cmp "$scratch/Parameters.ini" "$examples/Parameters.ini" || fail "the settings file changed"
    ;;

missing-host)
    # A host window that does not exist: the editor is centred on the work area.
    start_editor "${options[@]}" -h:2147483632
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    expect_position "$window" $(((1280 - form_width) / 2)) $(((1024 - form_height) / 2))
    click_at "$window" "$cancel_x" "$buttons_y"
    expect_exit_0 "$editor_pid"
    ;;

log-then-message-box)
    # The error log takes only the reports of the load; a bad value typed afterwards is reported
    # in message boxes, and "Принять" saves nothing.
    start_editor "${options[@]}" -eo:"$scratch/errors.log"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    [ -f "$scratch/errors.log" ] && [ ! -s "$scratch/errors.log" ] ||
        fail "the log should exist and be empty after a clean load"
    click_at "$window" "$editor_x" "$port_row_y"
    xdotool key ctrl+a
    xdotool type abc
    click_at "$window" "$apply_x" "$buttons_y"
    boxes=0
    idle=0
    while [ "$idle" -lt 20 ]; do
        box=$(windows_of "$editor_pid" | grep -vx "$window" | head -n 1)
        if [ -z "$box" ]; then
            idle=$((idle + 1))
            sleep 0.1
            continue
        fi
        idle=0
        boxes=$((boxes + 1))
        [ "$(xdotool getwindowname "$box")" = "Ошибка" ] || fail "a box that is not an error"
        xdotool windowfocus --sync "$box" 2>/dev/null
        xdotool key Return
        sleep 0.3
        [ "$boxes" -lt 10 ] || fail "the message boxes do not close"
    done
    [ "$boxes" -gt 0 ] || fail "no message box was shown"
    [ ! -s "$scratch/errors.log" ] || fail "the report went to the log"
    click_at "$window" "$cancel_x" "$buttons_y"
    expect_exit_0 "$editor_pid"
    cmp "$scratch/Parameters.ini" "$examples/Parameters.ini" || fail "the settings file changed"
    ;;

browse)
    # The "..." buttons of a folder, an open-file and two save-file parameters of a small set of
    # input files, driven as a user would: the chosen names are saved, the overwrite question is
    # answered, a name beyond the length limit is reported and not taken, and a cancelled dialog
    # leaves the stored value, also after other text was typed into the edit box.
    b=$scratch/browse
    # A folder with a one-letter name on the way of the typed path: Qt's dialog keeps its row
    # selected in the list while the completion list has the focus.
    mkdir -p "$b/pick/old" "$b/pick/new" "$b/s/in" "$b/out"
    echo x >"$b/s/in/source.txt"
    echo x >"$b/s/in/chosen.txt"
    echo x >"$b/out/existing.log"
    stored_target=$b/out/old.log
    printf '[Files]\r\nFolder = ansistring openfolderdialog\r\nSource = ansistring openfiledialog\r\nLog = ansistring savefiledialog\r\nTarget = ansistring savefiledialog; length <= %d\r\n' \
        "${#stored_target}" >"$b/Values.ini"
    printf '[include]\r\n*\r\n' >"$b/StartUp.ini"
    printf '[Files]\r\nFolder=%s\r\nSource=%s\r\nLog=%s\r\nTarget=%s\r\n\r\n' \
        "$b/pick/old/" "$b/s/in/source.txt" "$b/out/old.log" "$stored_target" >"$b/Parameters.ini"
    printf '[Files]\r\nFolder=%s\r\nSource=%s\r\nLog=%s\r\nTarget=%s\r\n\r\n' \
        "$b/pick/new/" "$b/s/in/chosen.txt" "$b/out/existing.log" "$stored_target" >"$b/expected.ini"
    start_editor -si:"$b/StartUp.ini" -pi:"$b/Parameters.ini" -vi:"$b/Values.ini"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"

    # Folder: the chooser opens at the stored folder "old"; the folder above it is "new".
    chooser=$(browse_row "$window" 51) || fail "no folder chooser"
    [ "$(xdotool getwindowname "$chooser")" = "Выбор папки" ] || fail "not the folder chooser"
    xdotool windowfocus --sync "$chooser" 2>/dev/null
    xdotool key Up
    click_at "$chooser" 91 300
    wait_until_closed "$editor_pid" "$chooser" || fail "the folder chooser stays open"

    # Source: an existing file, typed as a full path.
    dialog=$(browse_row "$window" 72) || fail "no open-file dialog"
    # Qt's own texts are Russian under the Russian locale, where its translations are installed.
    [ "$(xdotool getwindowname "$dialog")" = "Открыть" ] ||
        fail "the open-file dialog is captioned $(xdotool getwindowname "$dialog")"
    type_into_file_dialog "$dialog" "$b/s/in/chosen.txt"
    wait_until_closed "$editor_pid" "$dialog" || fail "the open-file dialog stays open"

    # Log: an existing file, replaced after the question.
    dialog=$(browse_row "$window" 93) || fail "no save-file dialog"
    [ "$(xdotool getwindowname "$dialog")" = "Сохранить как" ] ||
        fail "the save-file dialog is captioned $(xdotool getwindowname "$dialog")"
    type_into_file_dialog "$dialog" "$b/out/existing.log"
    answer_other_window "Ввод имени файла" "$window" "$dialog"

    # Target: a name beyond the length limit is reported and not taken.
    dialog=$(browse_row "$window" 114) || fail "no save-file dialog"
    type_into_file_dialog "$dialog" "$b/out/a-name-beyond-the-limit.log"
    answer_other_window "Ошибка" "$window" "$dialog"

    # Target again, over text typed into its edit box: a cancel leaves the stored value.
    xdotool windowfocus --sync "$window" 2>/dev/null
    click_at "$window" "$editor_x" 114
    xdotool key ctrl+a
    xdotool type typed
    xdotool key Tab space
    dialog=$(wait_for_other_window "$editor_pid" "$window") || fail "no save-file dialog"
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Escape
    wait_until_closed "$editor_pid" "$dialog" || fail "the save-file dialog stays open"

    click_at "$window" "$ok_x" "$buttons_y"
    expect_exit_0 "$editor_pid"
    cmp "$b/Parameters.ini" "$b/expected.ini" || fail "the saved file differs"
    ;;

frame)
    # Under a window manager that draws frames (openbox), the size 453 x 393 and the centring are
    # those of the outer rectangle, for the main window, over a framed host window, for the
    # folder chooser and for the file dialogs.
    start_window_manager

    # Waits until the window has a frame and the editor has placed it; checks the outer rectangle.
    expect_outer() {
        local window=$1 x=$2 y=$3 w=$4 h=$5 extents left right top bottom
        for _ in $(seq 100); do
            sleep 0.1
            outer_of "$window" && [ "$OX,$OY,$OW,$OH" = "$x,$y,$w,$h" ] && return 0
        done
        fail "the outer rectangle is $OX,$OY ${OW}x$OH, expected $x,$y ${w}x$h"
    }
    centred() {  # the outer rectangle of the window centred in the work area
        local window=$1
        for _ in $(seq 100); do
            sleep 0.1
            outer_of "$window" || continue
            [ "$OX,$OY" = "$((area_x + (area_w - OW) / 2)),$((area_y + (area_h - OH) / 2))" ] &&
                return 0
        done
        fail "a window of ${OW}x$OH is at $OX,$OY, not in the middle of the work area"
    }

    start_editor "${options[@]}"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    expect_outer "$window" $((area_x + (area_w - 453) / 2)) $((area_y + (area_h - 393) / 2)) 453 393
    kill "$editor_pid"

    # A framed host window: the editor is centred over the host's frame.
    start_host 300 200 800 600
    for _ in $(seq 100); do
        outer_of "$host_id" && break
        sleep 0.1
    done
    outer_of "$host_id" || fail "the host window has no frame"
    hx=$OX hy=$OY hw=$OW hh=$OH
    start_editor "${options[@]}" -h:"$host_id"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    expect_outer "$window" $((hx + (hw - 453) / 2)) $((hy + (hh - 393) / 2)) 453 393
    kill "$editor_pid"

    # The folder chooser and the open-file dialog of a small set of files.
    b=$scratch/frame
    mkdir -p "$b"
    printf '[Files]\r\nFolder = ansistring openfolderdialog\r\nSource = ansistring openfiledialog\r\n' >"$b/Values.ini"
    printf '[include]\r\n*\r\n' >"$b/StartUp.ini"
    printf '[Files]\r\nFolder=%s/\r\nSource=%s/Values.ini\r\n\r\n' "$b" "$b" >"$b/Parameters.ini"
    start_editor -si:"$b/StartUp.ini" -pi:"$b/Parameters.ini" -vi:"$b/Values.ini"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    sleep 1
    for row in 51 72; do
        outer_of "$window"
        xdotool mousemove "$((OX + ol + editor_x))" "$((OY + ot + row))" click 1
        xdotool key Tab space
        dialog=$(wait_for_other_window "$editor_pid" "$window") || fail "no dialog for row $row"
        centred "$dialog"
        xdotool key Escape
        wait_until_closed "$editor_pid" "$dialog" || fail "the dialog of row $row stays open"
    done
    kill "$editor_pid"
    ;;

host-above)
    # Under a window manager, the editor is owned by the host window: the host names it in
    # WM_TRANSIENT_FOR, and a click into the host leaves the editor above it. A small host near a
    # corner of the screen puts the editor, frame included, inside the work area.
    start_window_manager
    start_host 300 200 800 600
    start_editor "${options[@]}" -h:"$host_id"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    owner=
    for _ in $(seq 50); do
        owner=$(xprop -id "$window" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# //p')
        [ -n "$owner" ] && break
        sleep 0.1
    done
    [ -n "$owner" ] && [ "$((owner))" = "$host_id" ] ||
        fail "WM_TRANSIENT_FOR is '$owner', expected the host $host_id"
    sleep 0.5
    xdotool mousemove 310 210 click 1
    sleep 0.5
    [ "$(stacking_order | tail -n 1)" = "$window" ] ||
        fail "a click into the host put it above the editor"
    kill "$editor_pid"

    for corner in top-left bottom-right; do
        start_host 500 400 100 80
        # The window manager places a new window where it likes; the host goes to the corner.
        sleep 0.3
        case $corner in
        top-left) xdotool windowmove "$host_id" "$area_x" "$area_y" ;;
        bottom-right) xdotool windowmove "$host_id" $((area_x + area_w - 120)) \
            $((area_y + area_h - 100)) ;;
        esac
        sleep 0.3
        outer_of "$host_id" || fail "the host window has no frame"
        cx=$((OX + (OW - form_width) / 2)) cy=$((OY + (OH - form_height) / 2))
        [ "$cx" -lt "$area_x" ] || [ $((cx + form_width)) -gt $((area_x + area_w)) ] ||
            fail "centred over the $corner host at $OX,$OY the editor would fit the work area"
        start_editor "${options[@]}" -h:"$host_id"
        window=$(wait_for_window "$editor_pid") || fail "no editor window"
        inside=
        for _ in $(seq 100); do
            sleep 0.1
            outer_of "$window" || continue
            if [ "$OX" -ge "$area_x" ] && [ "$OY" -ge "$area_y" ] &&
                [ $((OX + OW)) -le $((area_x + area_w)) ] &&
                [ $((OY + OH)) -le $((area_y + area_h)) ]; then
                inside=yes
                break
            fi
        done
        [ -n "$inside" ] || fail "by the $corner host the editor is at $OX,$OY ${OW}x$OH," \
            "outside the work area $area_x,$area_y ${area_w}x$area_h"
        kill "$editor_pid"
    done
    cmp "$scratch/Parameters.ini" "$examples/Parameters.ini" || fail "the settings file changed"
    ;;

loading-box-focus)
    # Under a window manager, the message boxes that loading shows have the keyboard focus, also
    # when another program's window had it: Return alone answers each, and the run ends.
    start_window_manager
    start_host 100 100 300 300
    sleep 0.3
    xdotool mousemove 200 200 click 1
    printf 'not a declaration\r\n' >>"$scratch/Values.ini"
    start_editor "${options[@]}"
    boxes=0
    while box=$(wait_for_window "$editor_pid"); do
        # After the last box the main window is shown off the screen and closes at once.
        name=$(xdotool getwindowname "$box" 2>/dev/null)
        if [ -z "$name" ] || [ "$name" = "Параметры" ]; then
            wait_until_closed "$editor_pid" "$box" || fail "the main window stays open"
            continue
        fi
        [ "$name" = "Ошибка" ] || fail "a box captioned $name"
        focused=
        for _ in $(seq 50); do
            [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] && focused=yes && break
            sleep 0.1
        done
        [ -n "$focused" ] || fail "message box $((boxes + 1)) has no keyboard focus"
        xdotool key Return
        wait_until_closed "$editor_pid" "$box" || fail "Return did not answer the message box"
        boxes=$((boxes + 1))
        [ "$boxes" -lt 5 ] || fail "the message boxes do not end"
    done
    [ "$boxes" -gt 0 ] || fail "no message box was shown"
    expect_exit_0 "$editor_pid"
    ;;

shadow-frame)
    # A window manager that counts a 38-pixel shadow to the frame extents that it reports (a
    # frame of no side borders and a 21-pixel title bar in it): the editor is as wide as
    # designed and its inside as tall as the design less the title bar, not smaller by the
    # shadow. The stand-in moves nothing, so the window stands where the whole frame, shadow
    # included, of a window centred by its drawn frame would.
    [ -x "$shadow_frames" ] || fail "no stand-in window manager"
    "$shadow_frames" 38 38 59 38 >"$scratch/wm.out" &
    children+=("$!")
    for _ in $(seq 50); do
        grep -q ready "$scratch/wm.out" && break
        sleep 0.1
    done
    start_editor "${options[@]}"
    window=$(wait_for_window "$editor_pid") || fail "no editor window"
    expected="$(((1280 - form_width) / 2 - 38)),$(((1024 - form_height) / 2 - 38)) ${form_width}x$((form_height - 21))"
    for _ in $(seq 50); do
        sleep 0.1
        geometry_of "$window"
        [ "$X,$Y ${WIDTH}x$HEIGHT" = "$expected" ] && break
    done
    [ "$X,$Y ${WIDTH}x$HEIGHT" = "$expected" ] ||
        fail "the editor is at $X,$Y ${WIDTH}x$HEIGHT, expected $expected"
    kill "$editor_pid"
    ;;

*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
