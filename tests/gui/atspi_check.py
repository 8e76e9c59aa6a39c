"""Reads the editor's window through AT-SPI, as a screen reader does, and checks what every kind
of control tells: its role, name, value and description. Drives the window only through AT-SPI
actions (the tabs' and the "..." button's), so that what it reads is what a reader meets.

Usage: atspi_check.py PID
Exit status: 0 when every check holds, 1 otherwise (each failed check printed).
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

failures = []


def wait_for(find, seconds=20.0):
    """The first true answer of find, asked every 50 ms for at most seconds; None after that."""
    end = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except gi.repository.GLib.Error:
            found = None
        if found or time.monotonic() > end:
            return found
        time.sleep(0.05)


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def control(root, role, name):
    for node in walk(root):
        if node.get_role_name() == role and node.get_name() == name:
            return node
    return None


def text_of(node):
    if "Text" not in node.get_interfaces():
        return None
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def press(node, action):
    for i in range(Atspi.Action.get_n_actions(node)):
        if Atspi.Action.get_action_name(node, i) == action:
            Atspi.Action.do_action(node, i)
            return
    failures.append(f"{node.get_role_name()} {node.get_name()!r}: no action {action}")


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


PORT = ("Секция: [Server]\nКлюч: Port\nТип: целое число\n"
        "Нижняя граница: 1 (включительно)\nВерхняя граница: 65535 (включительно)")
ENABLED = "Секция: [Server]\nКлюч: Enabled\nТип: флаг (1 — включён, 0 — выключен)"
DATA_FOLDER = ("Секция: [Storage]\nКлюч: DataFolder\nТип: текст\nДлина: от 1 до 260 знаков\n"
               "Кнопка «...»: выбор папки для открытия")
COMPRESSION = ("Секция: [Storage]\nКлюч: Compression\nТип: список\nЗначения:\n"
               "    Нет = 0\n    Быстрое = 1\n    Наилучшее = 2")
PROTOCOLS = ("Секция: [Server.Security]\nКлюч: Protocols\n"
             "Тип: список, с маской: значения сочетаются\nЗначения:\n"
             "    TLS 1.0 = 1\n    TLS 1.1 = 2\n    TLS 1.2 = 4\n    TLS 1.3 = 8")

# The tab that shows the row (None: the first, shown at the start), the control's role and name,
# its text as the reader reads it (None: no text to read) and its description.
ROWS = [
    (None, "text", "Порт", "8080", PORT),
    (None, "check box", "Сервер включён", None, ENABLED),
    ("Хранилище", "text", "Папка данных", "/var/lib/netgate/", DATA_FOLDER),
    ("Хранилище", "push button", "Обзор: Папка данных", None, DATA_FOLDER),
    ("Хранилище", "combo box", "Сжатие", "Быстрое", COMPRESSION),
    ("Сеть", "combo box", "Версии протокола", "TLS 1.2 | TLS 1.3", PROTOCOLS),
]


def main():
    pid = int(sys.argv[1])
    app = wait_for(lambda: application(pid))
    if app is None:
        print("FAIL: the editor never showed up on the accessibility bus")
        return 1
    frame = wait_for(lambda: control(app, "frame", "Параметры"))
    if frame is None:
        roles = [(c.get_role_name(), c.get_name()) for c in walk(app)][:5]
        print(f"FAIL: no frame named «Параметры» among {roles}")
        return 1

    for tab, role, name, text, description in ROWS:
        if tab is not None:
            page_tab = wait_for(lambda: control(frame, "page tab", tab))
            if page_tab is None:
                failures.append(f"no tab {tab!r}")
                continue
            press(page_tab, "Press")
        node = wait_for(lambda: control(frame, role, name), 5)
        if node is None:
            failures.append(f"no {role} named {name!r}")
            continue
        expect(f"{name}: text", text_of(node), text)
        expect(f"{name}: description", node.get_description(), description)
        if role == "check box":
            expect(f"{name}: checked", node.get_state_set().contains(Atspi.StateType.CHECKED),
                   True)

    # A masked list's edit, where its focus goes, is named and described as the list is.
    protocols = control(frame, "combo box", "Версии протокола")
    if protocols is not None:
        edits = [c for c in walk(protocols) if c.get_role_name() == "text"]
        expect("the masked list's edits", len(edits), 1)
        for edit in edits:
            expect("its edit: name", edit.get_name(), "Версии протокола")
            expect("its edit: text", text_of(edit), "TLS 1.2 | TLS 1.3")
            expect("its edit: description", edit.get_description(), PROTOCOLS)

    # The folder chooser that "..." opens: a dialog whose tree is named.
    browse = control(frame, "push button", "Обзор: Папка данных")
    if browse is not None:
        press(browse, "Press")
        dialog = wait_for(lambda: control(app, "dialog", "Выбор папки"), 10)
        if dialog is None:
            failures.append("the folder chooser never showed up")
        else:
            tree = wait_for(lambda: control(dialog, "tree", "Папки"), 5)
            if tree is None:
                roles = [(c.get_role_name(), c.get_name()) for c in walk(dialog)][:8]
                failures.append(f"no tree named «Папки» in the chooser: {roles}")
            cancel = control(dialog, "push button", "Отменить")
            if cancel is not None:
                press(cancel, "Press")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
