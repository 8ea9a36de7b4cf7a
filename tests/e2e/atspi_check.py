"""What a screen reader hears of the real program, read through AT-SPI.

Run by tests/e2e/atspi_test.sh with the program started under Xvfb on a session bus of
the test's own, where the accessibility bus runs and a screen reader is said to be on. It
drives the windows as a user would (clicks at the computed positions, keys through the X
server; buttons that open no dialog are pressed through AT-SPI, as a screen reader's user
may) and checks:
  - the key notice of a first start reads its message;
  - every window a frame (or a dialog), where a screen reader looks for the active one;
  - the menu's buttons: push buttons, each with a name of its own;
  - the text-entry window: named fields, focus events as Tab moves through them, no frame
    around them, and Ctrl+Tab out of the text box;
  - the description of each kind of result window and of its focused close button;
  - a batch result that arrives while the user types in another window is announced as
    a notification, and the focus stays where the user types.

    atspi_check.py <working folder> <data folder> <screen width> <screen height>
"""
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

work, data = sys.argv[1], sys.argv[2]
width, height = int(sys.argv[3]), int(sys.argv[4])
menu_x, menu_y = width // 2 - 350, height // 2 - 250
entry_h = height // 2
entry_x, entry_y = width // 2 - 425, height // 2 - entry_h // 2

passed = 0
failed = 0


def check(ok, what, detail=''):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f'FAILED: {what}' + (f'\n  {detail}' if detail else ''), file=sys.stderr)
    return ok


# --- X input, tried again only when the X server refused the connection ---------------
REFUSED = re.compile(r'Can.t open display|could not connect to display|unable to open display')


def xdo(*args):
    for _ in range(4):
        run = subprocess.run(['xdotool', *args], capture_output=True, text=True)
        if run.returncode == 0:
            return True
        if not REFUSED.search(run.stderr):
            break
        time.sleep(0.5)
    print(f'xdotool {" ".join(args)}: {run.stderr.strip()}', file=sys.stderr)
    return False


def click(x, y):
    xdo('mousemove', '--sync', str(x), str(y), 'click', '1')
    pump(0.3)


def menu_button(x, y):
    click(menu_x + x + 60, menu_y + y + 25)


def keys(*names):
    for name in names:
        xdo('key', '--delay', '60', name)
        pump(0.3)


# --- AT-SPI ---------------------------------------------------------------------------
events = []  # (kind, detail1, role name, name, description, the object)


def on_event(event):
    try:
        source = event.source
        events.append((event.type, event.detail1, source.getRoleName(), source.name,
                       source.description, source))
    except Exception:  # an object gone before it was read
        pass


pyatspi.Registry.registerEventListener(
    on_event, 'object:state-changed:focused', 'object:state-changed:showing')


def pump(seconds, until=None):
    """Handles AT-SPI's events for up to `seconds`, or until `until()` is true."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if until is not None and until():
            return True
        if time.monotonic() >= end:
            return until is None
        time.sleep(0.05)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == 'qevra':
            return app
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def windows(title):
    app = application()
    if app is None:
        return []
    found = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title and showing(w):
            found.append(w)
    return found


def wait_window(title, seconds=20, count=1):
    found = []

    def there():
        nonlocal found
        found = windows(title)
        return len(found) >= count
    pump(seconds, there)
    return found


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def of_role(window, role):
    return [a for a in walk(window) if a.getRoleName() == role and showing(a)]


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ('Press', 'press', 'click'):
            return action.doAction(i)
    return action.doAction(0)


def button_named(window, name):
    for b in of_role(window, 'push button'):
        if b.name == name:
            return b
    return None


def focused_since(start):
    """(role, name, description, object) of every focus gained since events[start]."""
    return [(e[2], e[3], e[4], e[5]) for e in events[start:]
            if e[0] == 'object:state-changed:focused' and e[1] == 1]


def top_window(acc):
    while acc.parent is not None and acc.parent.getRoleName() != 'application':
        acc = acc.parent
    return acc


def wait_result(window, seconds=60):
    """Waits until the tool window shows its close button; returns it."""
    found = None

    def there():
        nonlocal found
        found = button_named(window, '終了')
        return found is not None
    pump(seconds, there)
    return found


def choose_files(names):
    check(bool(wait_window('開く')), 'the file dialog opens')
    pump(0.3)
    xdo('type', '--delay', '10', '--', names)
    xdo('key', 'Return')


# --- the key notice of a first start --------------------------------------------------
if not check(pump(30, lambda: application() is not None), 'the program is on the AT-SPI bus'):
    sys.exit(1)
notice = wait_window('鍵ファイル')
if check(bool(notice), 'the key notice is there'):
    notice = notice[0]
    said = notice.description
    check(f'{work}/conf/tt.hed' in said and '安全な場所に保管してください' in said,
          'the key notice reads its path and its advice', said)
    ok = button_named(notice, 'OK')
    check(ok is not None and '安全な場所に保管してください' in ok.description,
          'the notice\'s OK button reads the message too', ok and ok.description)
    if ok is not None:
        press(ok)
    pump(1)

# --- the menu -------------------------------------------------------------------------
menu = wait_window('Qevra')
check(bool(menu), 'the menu is there')
menu = menu[0]
# A screen reader looks for the active window among frames and dialogs.
check(menu.getRoleName() == 'frame', 'the menu is a frame', menu.getRoleName())
buttons = {b.name: b for b in of_role(menu, 'push button')}
expected = {
    '操作方法', '元データファイルの作成', '初期表示フォルダーの変更', '暗号化するファイルを選ぶ',
    'エラー内容を確認 (暗号化するファイルを1つ選ぶ)', 'キーボードから入力',
    '復号化するファイルを選ぶ', '終了',
}
check(set(buttons) == expected and len(of_role(menu, 'push button')) == 8,
      'the menu has eight push buttons, each with a name of its own', sorted(buttons))
check('終了' in buttons and buttons['終了'].description == 'システムを終了します',
      'the menu\'s 終了 says it ends the program')

# --- the text-entry window: named fields, focus events, no frame ----------------------
start = len(events)
menu_button(60, 340)
entry = wait_window('テキストから暗号化')
check(bool(entry) and entry[0].getRoleName() == 'frame', 'the text-entry window opens, a frame')
pump(0.5)
click(entry_x + 425, entry_y + 25)  # the name entry
keys('Tab', 'Tab', 'ctrl+Tab')
pump(1)
focus = [(role, name) for role, name, _, _ in focused_since(start)]
check(focus[-4:] == [('text', 'ファイル名'), ('push button', '暗号化'), ('text', '暗号化したい文章'),
                     ('text', 'ファイル名')],
      'Tab goes name, 暗号化, text box, and Ctrl+Tab leaves the box, each with a focus event',
      focus)
for role, name, _, acc in focused_since(start):
    up = acc.parent
    frames = []
    while up is not None and up.getRoleName() != 'application':
        if up.getRoleName() == 'frame' and up.parent.getRoleName() != 'application':
            frames.append(up.name)
        up = up.parent
    check(not frames, f'no inner frame around {name}', frames)

# An empty box: the result window reads why.
xdo('type', '--delay', '40', '--', 'memo')
start = len(events)
keys('Tab', 'space')  # 暗号化
result = wait_window('暗号化')
if check(bool(result), 'the text-entry result opens'):
    message = 'Error 文字またはファイル名がありません'
    check(result[0].getRoleName() == 'frame', 'the result window is a frame')
    check(result[0].description == message, 'the text-entry result window reads its message',
          result[0].description)
    pump(5, lambda: any(n == '終了' for _, n, _, _ in focused_since(start)))
    said = [d for _, n, d, _ in focused_since(start) if n == '終了']
    check(said[-1:] == [message + '。この画面を閉じます'],
          'its focused close button reads it, and that it closes the window', said)
    press(button_named(result[0], '終了'))
    pump(1)
# Escape closes the entry window, which lies over the menu.
click(entry_x + 425, entry_y + 25)
keys('Escape')
check(pump(10, lambda: not windows('テキストから暗号化')), 'Escape closes the text-entry window')

# --- a cancelled dialog: the refusal reads, its blanks are not there ------------------
menu_button(390, 160)  # 復号化するファイルを選ぶ
check(bool(wait_window('開く')), 'the file dialog opens')
pump(0.3)
xdo('key', 'Escape')
refusal = wait_window('復号化')
if check(bool(refusal), 'the cancelled decryption tool opens'):
    refusal = refusal[0]
    check(refusal.description == 'Error 中断されました', 'the refusal reads its message',
          refusal.description)
    labels = [a.name for a in of_role(refusal, 'label')]
    check(labels == ['Error', '中断されました'], 'the blank lines are not shown to a screen reader',
          labels)
    press(button_named(refusal, '終了'))
    pump(1)

# --- the single-file tool's error -----------------------------------------------------
menu_button(60, 240)
choose_files('"empty.txt"')
single = wait_window('暗号化')
if check(bool(single), 'the single-file tool opens'):
    single = single[0]
    press(button_named(single, '暗号化実行'))
    close = wait_result(single)
    message = 'ファイル名：empty ファイルタイプ：テキストファイル Error 文字が入力されていません'
    check(single.description == message, 'the single-file result reads its message',
          single.description)
    check(close is not None and close.description == message + '。この画面を閉じます',
          'and so does its close button', close and close.description)
    if close is not None:
        press(close)
    pump(1)

# --- a batch result while the user types in the text-entry window ---------------------
menu_button(60, 140)
slow = sorted(n for n in os.listdir(data) if n.startswith('slow'))
choose_files(' '.join(f'"{n}"' for n in slow + ['a.txt']))
batch = wait_window('暗号化')
if check(bool(batch), 'the batch encryption tool opens'):
    batch = batch[0]
    run = button_named(batch, '暗号化実行')
    menu_button(60, 340)  # the user opens the text-entry window beside it
    check(bool(wait_window('テキストから暗号化')), 'the text-entry window opens again')
    pump(0.5)
    start = len(events)
    press(run)
    click(entry_x + 400, entry_y + entry_h // 2)  # into the text box
    xdo('type', '--delay', '60', '--', 'typing on')
    note = []

    def announced():
        note[:] = [e for e in events[start:]
                   if e[0] == 'object:state-changed:showing' and e[1] == 1
                   and e[2] == 'notification']
        return bool(note)
    check(pump(120, announced), 'the batch result is announced as a notification')
    if note:
        check(note[0][3] == '暗号化 一部エラー', 'the notification names the tool and the result',
              note[0][3])
        check(top_window(note[0][5]).name == '暗号化', 'the notification is the tool window\'s')
    focus = focused_since(start)
    check(bool(focus) and focus[-1][1] == '暗号化したい文章',
          'the focus stays in the text box', [(r, n) for r, n, _, _ in focus])
    close = button_named(batch, '終了')
    check(batch.description == '一部エラー', 'the batch result window reads its result',
          batch.description)
    check(close is not None and close.description == '一部エラー。この画面を閉じます',
          'and so does its close button', close and close.description)

print(f'{passed} passed, {failed} failed')
sys.exit(1 if failed else 0)
