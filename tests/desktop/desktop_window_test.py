#!/usr/bin/env python3
"""The desktop window under Xvfb: the interface, the menu bar and its project items, the command-line
files, the log file, dialogs answered from a file, local storage kept between runs, the window's minimum
size, the frame's answers to menu clicks, the theme carried between windows, a story-bible reference window,
an image dropped on a character, text typed just before the window is closed or the process is ended,
the words typed until a few seconds before a kill -9 in the middle of typing, and an AI rewrite of a selected
sentence against a scripted model server.

usage: desktop_window_test.py PAGORA_BINARY [SCREENSHOT_DIR]"""
import json, os, re, shutil, struct, subprocess, sys, tempfile, zlib

from scripted_model import ScriptedModel

here = os.path.dirname(os.path.abspath(__file__))
binary = os.path.abspath(sys.argv[1])
shots = sys.argv[2] if len(sys.argv) > 2 else None
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if filter_type == 1: line[x] = (line[x] + left) & 255
            elif filter_type == 2: line[x] = (line[x] + up) & 255
            elif filter_type == 3: line[x] = (line[x] + (left + up) // 2) & 255
            elif filter_type == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def write_png(path, width, height):
    rows = b"".join(b"\x00" + b"\xff\x80\x00" * width for _ in range(height))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def run_window(work, args, handover=False, probe="probe.js", window_probe=None, constants=None, end_by=None):
    dump = os.path.join(work, "dump")
    shutil.rmtree(dump, ignore_errors=True)
    os.makedirs(dump)
    with open(os.path.join(dump, "probe.js"), "w") as script:
        script.write(f"const WORK_DIR = {json.dumps(work)};\n")
        script.write(f"const DATA_DIR = {json.dumps(os.path.join(work, 'data'))};\n")
        script.write(f"const OUTSIDE_IMAGE = {json.dumps(os.path.join(work, 'outside.png'))};\n")
        for name, value in (constants or {}).items():
            script.write(f"const {name} = {json.dumps(value)};\n")
        script.write(open(os.path.join(here, "probe_bridge.js")).read())
        script.write(open(os.path.join(here, probe)).read())
    if window_probe:
        shutil.copy(os.path.join(here, window_probe), os.path.join(dump, "window-probe.js"))
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"), PAGORA_TEST_DUMP=dump,
               PAGORA_DIALOG_ANSWERS=os.path.join(work, "answers.json"), HOME=os.path.join(work, "home"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), NO_AT_BRIDGE="1")
    for folder in ("home", "runtime"):
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", binary] + args
    if handover and shutil.which("dbus-run-session"):
        # With a session bus the program is one instance: a second launch, once the first window is
        # up, hands its files over and ends.
        script = ('b="$1"; shift; "$b" "$@" & first=$!; n=0; '
                  'while [ ! -f dump/menu.json ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done; '
                  '"$b" c.pagora --other; echo "second launch: $?" > dump/second.txt; wait $first')
        command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "sh", "-c", script,
                   "sh", binary] + args
    if end_by:
        # Ended from outside once the probe has typed: the close button's request, or SIGTERM.
        command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", sys.executable,
                   os.path.join(here, "close_driver.py"), end_by, dump, binary] + args
    try:
        process = subprocess.run(command, cwd=work, env=env, timeout=150, capture_output=True, text=True)
        check("the window closes when asked", process.returncode == 0, process.stderr[-2000:])
        if end_by:
            ended = open(os.path.join(dump, "exit.txt")).read() if os.path.exists(os.path.join(dump, "exit.txt")) else None
            expected = "-9" if end_by == "kill" else "0"
            check(f"the program ends after {end_by}", ended == expected, (ended, process.stderr[-2000:]))
    except subprocess.TimeoutExpired as timeout:
        check("the window closes when asked", False, f"no exit within 150 s: {timeout.stderr!r}"[-2000:])
    events = []
    if os.path.exists(os.path.join(dump, "events.jsonl")):
        events = [json.loads(line) for line in open(os.path.join(dump, "events.jsonl"))]
    result = {}
    for event in events:
        if event["event"] == "pagora-test://result": result.update(event["payload"])
    calls = []
    if os.path.exists(os.path.join(dump, "calls.jsonl")):
        calls = [json.loads(line) for line in open(os.path.join(dump, "calls.jsonl"))]
    result["opened"] = [(c["ok"], c["value"]) for c in calls if c["command"] == "get_opened_files"]
    result["calls"] = calls
    result["handedOver"] = [e["payload"] for e in events if e["event"] == "file-opened-external"]
    second = os.path.join(dump, "second.txt")
    result["secondLaunch"] = open(second).read().strip() if os.path.exists(second) else None
    return dump, result


def menu_state(path):
    menus = json.load(open(path))
    return [m["label"] for m in menus], {e["label"]: e["sensitive"] for m in menus for e in m["entries"] if "label" in e}


def png_size(path):
    return struct.unpack(">II", open(path, "rb").read()[16:24]) if os.path.exists(path) else None


def frame_run(work):
    """Setup done and no project open: the window's size limit, the frame's answers to menu clicks, and
    the theme chosen in one window reaching another."""
    os.makedirs(work)
    saved = os.path.join(work, "Menu Novel.pagora")
    json.dump([saved], open(os.path.join(work, "answers.json"), "w"))
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"))
    settings = json.loads(subprocess.run([binary, "call", "get_settings", "{}"], env=env, check=True,
                                         capture_output=True, text=True).stdout)
    settings["setup_completed"] = settings["walkthrough_completed"] = True
    subprocess.run([binary, "call", "update_settings", json.dumps({"settings": settings})], env=env, check=True,
                   capture_output=True)
    dump, result = run_window(work, [], probe="frame_probe.js", window_probe="window_probe.js")
    check("the frame run reached the projects home", result.get("home") is True and "error" not in result, result)
    check("the window keeps its minimum of 960 by 600 when asked for 800 by 500",
          result.get("resized") is True and png_size(os.path.join(dump, "small.png")) == (960, 600),
          (result.get("resized"), png_size(os.path.join(dump, "small.png"))))
    labels = result.get("labelsAfterNewWindow") or []
    check("New Window in the menu opens a second frame window", len(labels) == 2 and "main" in labels
          and result.get("otherDark") is True, (labels, result.get("otherDark")))
    check("the theme chosen in one window reaches the other", result.get("mainTheme") == "light"
          and result.get("otherLight") is True, (result.get("mainTheme"), result.get("otherLight")))
    check("with a project open, Replay Walkthrough starts the tour", result.get("projectOpen") is True
          and result.get("tour") is True, (result.get("projectOpen"), result.get("tour")))
    check("Save of a new project asks where and saves the project file there", result.get("savedAs") is True
          and os.path.exists(saved) and open(saved, "rb").read(2) == b"PK", (result.get("savedAs"), os.path.exists(saved)))
    check("Start Setup Wizard in the menu shows the wizard", result.get("wizard") is True, result.get("wizard"))


def bible_run(work):
    """A project whose scene holds Mara: her reference window opened twice is one window of 440 by 640,
    and a PNG dropped on her image zone is uploaded."""
    os.makedirs(work)
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"))
    pagora = lambda cmd, args: json.loads(subprocess.run([binary, "call", cmd, json.dumps(args)], env=env, check=True,
                                                        capture_output=True, text=True).stdout)
    settings = pagora("get_settings", {})
    settings["setup_completed"] = settings["walkthrough_completed"] = True
    pagora("update_settings", {"settings": settings})
    project = pagora("create_project", {"name": "Saltmarsh"})
    project_id = project["project_id"]
    mara = pagora("add_character", {"projectId": project_id, "name": "Mara Quill", "role": "protagonist"})
    for scene in pagora("get_workspace_data", {"projectId": project_id})["scenes"]:
        pagora("update_scene", {"projectId": project_id, "id": scene["id"], "synopsis": scene["synopsis"],
                                "outlineNotes": scene["outline_notes"], "povCharacterId": mara["id"],
                                "locationId": None, "eventId": None, "eventPosition": scene["event_position"],
                                "sceneType": scene["scene_type"], "characterIds": json.dumps([mara["id"]]),
                                "itemIds": scene["item_ids"], "tags": scene["tags"]})
    write_png(os.path.join(work, "outside.png"), 7, 3)
    json.dump([], open(os.path.join(work, "answers.json"), "w"))
    _, result = run_window(work, [], probe="bible_probe.js", window_probe="bible_window_probe.js",
                           constants={"PROJECT_ID": project_id})
    reference = result.get("reference") or {}
    label = f"ref-character-{mara['id']}"
    check("the story-bible run went through", "error" not in result, result.get("error"))
    check("a character's reference asked for twice is one window", result.get("referenceLabels") == [label],
          result.get("referenceLabels"))
    check("the reference window is 440 by 640 and titled for the character",
          reference.get("label") == label and (reference.get("width"), reference.get("height")) == (440, 640)
          and reference.get("title") == "Mara Quill \u2014 Character Reference", reference)
    check("a PNG dropped on the image zone is uploaded and shown",
          result.get("imageWidth") == 7 and result.get("featuredImage") == f"assets/entities/{mara['id']}.png"
          and os.path.exists(os.path.join(project["working_directory"], "assets", "entities", mara["id"] + ".png")),
          (result.get("imageWidth"), result.get("featuredImage")))


def last_words_run(work):
    """Text typed 0.4 s before the close button's request (WM_DELETE_WINDOW) or SIGTERM is in the scene file
    and in the Editor after a restart, and in the project file opened in a fresh data folder; a story-bible
    field filled and its window closed at once is stored."""
    os.makedirs(work)
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"))
    pagora = lambda cmd, args: json.loads(subprocess.run([binary, "call", cmd, json.dumps(args)], env=env, check=True,
                                                        capture_output=True, text=True).stdout)
    settings = pagora("get_settings", {})
    settings["setup_completed"] = settings["walkthrough_completed"] = True
    pagora("update_settings", {"settings": settings})
    project = pagora("create_project", {"name": "Saltmarsh"})
    project_id = project["project_id"]
    pagora("add_character", {"projectId": project_id, "name": "Mara Quill", "role": "protagonist"})
    data = pagora("get_workspace_data", {"projectId": project_id})
    chapter = sorted((c for c in data["chapters"] if c["chapter_type"] == "regular"), key=lambda c: c["sort_order"])[0]
    scene = sorted((s for s in data["scenes"] if s["chapter_id"] == chapter["id"]), key=lambda s: s["sort_order"])[0]
    pagora("write_manuscript", {"projectId": project_id, "manuscriptPath": scene["manuscript_path"],
                                "content": "<p>The harbour slept.</p>"})
    archive = os.path.join(work, "Saltmarsh.pagora")
    pagora("save_project_as", {"projectId": project_id, "filePath": archive})
    json.dump([], open(os.path.join(work, "answers.json"), "w"))
    scene_file = os.path.join(project["working_directory"], scene["manuscript_path"])

    def archived_text(how):
        """The scene as the project file holds it, opened in a data folder of its own."""
        fresh = os.path.join(work, "fresh-" + how)
        opened = subprocess.run([binary, "call", "open_project", json.dumps({"filePath": archive})], capture_output=True,
                                text=True, env=dict(os.environ, PAGORA_DATA_DIR=fresh, HOME=os.path.join(fresh, "home")))
        if opened.returncode != 0:
            return opened.stdout + opened.stderr
        return open(os.path.join(json.loads(opened.stdout)["working_directory"], scene["manuscript_path"])).read()

    first, second = " Then the tide turned.", " Gulls cried over the pier."
    backstory = "Raised on the pier, she learnt the tides from her father."
    runs = [("delete", {"TYPED": first, "FIELD_TEXT": "", "DELAY": 0.4}, None),
            ("term", {"TYPED": second, "FIELD_TEXT": "", "DELAY": 0.4}, first),
            ("delete", {"TYPED": "", "FIELD_TEXT": backstory, "DELAY": 0}, second)]
    for how, constants, shown in runs:
        _, result = run_window(work, [], probe="lastwords_probe.js", constants=constants, end_by=how)
        check(f"the last-words run ({how}) went through", "error" not in result and result.get("dirty") is True, result)
        if shown:
            check(f"after the restart the Editor shows the sentence typed before the {'SIGTERM' if shown == second else 'close button'}",
                  shown.strip() in result.get("shown", ""), result.get("shown"))
        if constants["TYPED"]:
            text = open(scene_file).read()
            check(f"the sentence typed 0.4 s before {'SIGTERM' if how == 'term' else 'WM_DELETE_WINDOW'} is in the scene file",
                  constants["TYPED"].strip() in text, text)
            packed = archived_text(how)
            check(f"the project file, opened in a fresh data folder after {'SIGTERM' if how == 'term' else 'WM_DELETE_WINDOW'}, "
                  "holds the sentence", constants["TYPED"].strip() in packed, packed)
    # Opened again in its own data folder, the project file replaces a folder that holds nothing newer.
    reopened = pagora("open_project", {"filePath": archive})
    kept = [name for name in os.listdir(os.path.dirname(reopened["working_directory"])) if name.startswith("_kept-")]
    check("the project file opened in the same data folder keeps nothing aside and holds both sentences",
          not kept and first.strip() in open(scene_file).read() and second.strip() in open(scene_file).read(), kept)
    stored = [c for c in pagora("get_all_characters", {"projectId": project_id}) if c["name"] == "Mara Quill"]
    check("a story-bible field filled and its window closed at once is stored",
          stored and stored[0]["backstory"] == backstory, stored)


def beside_a_server(work):
    """With `pagora serve` on the data folder, the desktop program ends at once, naming the server."""
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"), HOME=os.path.join(work, "home"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), NO_AT_BRIDGE="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    server = subprocess.Popen([binary, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        address = re.search(r"(http://127\.0\.0\.1:\d+)/", server.stdout.readline())
        desktop = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", binary], cwd=work, env=env,
                                 timeout=150, capture_output=True, text=True)
        check("beside a server on its data folder the desktop program ends, naming the server",
              address and desktop.returncode != 0 and address.group(1) in desktop.stderr,
              (desktop.returncode, desktop.stderr[-500:]))
    finally:
        server.terminate()
        server.wait(30)


def typing_kill_run(work, trials=3):
    """Typing without a pause at 8 keys a second, then SIGKILL 12 s after the first key: every word typed
    until 5 s before the kill is in the scene file and, after a restart, in the Editor."""
    os.makedirs(work)
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"))
    pagora = lambda cmd, args: json.loads(subprocess.run([binary, "call", cmd, json.dumps(args)], env=env, check=True,
                                                        capture_output=True, text=True).stdout)
    settings = pagora("get_settings", {})
    settings["setup_completed"] = settings["walkthrough_completed"] = True
    pagora("update_settings", {"settings": settings})
    project = pagora("create_project", {"name": "Saltmarsh"})
    data = pagora("get_workspace_data", {"projectId": project["project_id"]})
    chapter = sorted((c for c in data["chapters"] if c["chapter_type"] == "regular"), key=lambda c: c["sort_order"])[0]
    scene = sorted((s for s in data["scenes"] if s["chapter_id"] == chapter["id"]), key=lambda s: s["sort_order"])[0]
    scene_file = os.path.join(project["working_directory"], scene["manuscript_path"])
    json.dump([], open(os.path.join(work, "answers.json"), "w"))
    typed = " " + " ".join(f"wave{n}" for n in range(60))
    for trial in range(1, trials + 1):
        pagora("write_manuscript", {"projectId": project["project_id"], "manuscriptPath": scene["manuscript_path"],
                                    "content": "<p>The harbour slept.</p>"})
        dump, result = run_window(work, [], probe="typing_probe.js", end_by="kill",
                                  constants={"TYPED": typed, "KEY_MS": 125, "DELAY": 12})
        arrivals = json.load(open(os.path.join(dump, "progress.json"))) if os.path.exists(os.path.join(dump, "progress.json")) else []
        # Keys the probe had typed by the last report seen at least 5 s before the kill, cut to whole words.
        keys = max([count for before_kill, count in arrivals if before_kill >= 5] or [0])
        due = typed[:keys][:typed[:keys].rfind(" ") + 1].rstrip()
        check(f"typing run {trial} went on until the kill", "error" not in result and keys >= 40 and arrivals[-1][1] >= 88,
              (result, arrivals[-3:]))
        text = open(scene_file).read()
        check(f"run {trial}: every word typed until 5 s before kill -9 is in the scene file",
              f"The harbour slept.{due}" in text, (due, text))
        _, shown = run_window(work, [], probe="lastwords_probe.js", constants={"TYPED": "", "FIELD_TEXT": "", "DELAY": 0})
        check(f"run {trial}: after the restart the Editor shows those words",
              f"The harbour slept.{due}" in shown.get("shown", ""), (due, shown.get("shown")))


def rewrite_run(work):
    """A sentence selected in the Editor of a fresh window and sent with Rewrite, Simplify or Chat: the chat
    panel holds the prompt and the passage, the model's request carries it, a rewrite's reply is reviewed
    as a diff, Accept replaces exactly the sentence and takes the snapshot, Reject leaves the file as it was."""
    os.makedirs(work)
    model = ScriptedModel()
    env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(work, "data"))
    pagora = lambda cmd, args: json.loads(subprocess.run([binary, "call", cmd, json.dumps(args)], env=env, check=True,
                                                        capture_output=True, text=True).stdout)
    try:
        settings = pagora("get_settings", {})
        settings.update(setup_completed=True, walkthrough_completed=True, provider_type="ollama",
                        ollama_base_url=model.url, generation_model="scripted:latest", router_model="scripted:latest",
                        summarise_model="scripted:latest")
        pagora("update_settings", {"settings": settings})
        project_id = pagora("create_project", {"name": "Tidewater"})["project_id"]
        data = pagora("get_workspace_data", {"projectId": project_id})
        chapter = sorted((c for c in data["chapters"] if c["chapter_type"] == "regular"), key=lambda c: c["sort_order"])[0]
        scene = sorted((s for s in data["scenes"] if s["chapter_id"] == chapter["id"]), key=lambda s: s["sort_order"])[0]
        old, sentence, rewritten = ("<p>The harbour was quiet. Gulls cried over the water.</p>", "Gulls cried over the water.",
                                    "Seabirds wheeled above the swell.")
        accepted = f'<p>The harbour was quiet. <span data-ai-authored="true">{rewritten}</span></p>'
        pagora("write_manuscript", {"projectId": project_id, "manuscriptPath": scene["manuscript_path"], "content": old})
        json.dump([], open(os.path.join(work, "answers.json"), "w"))
        runs = [
            ("Rewrite", rewritten, [{"button": "Rewrite", "sentence": sentence, "prompt": "Rewrite this passage",
                                     "decision": "Accept", "expected": accepted}]),
            ("Simplify", "Birds called.", [{"button": "Simplify", "sentence": rewritten, "prompt": "Simplify this passage",
                                            "decision": "Reject"},
                                           {"button": "Chat", "sentence": rewritten, "prompt": "",
                                            "typed": "Is this too plain?", "answer": "Birds called."}]),
        ]
        for name, reply, steps in runs:
            model.reply = reply
            start = len(model.requests)
            _, result = run_window(work, [], probe="rewrite_probe.js", constants={
                "PROJECT_ID": project_id, "SCENE_PATH": scene["manuscript_path"], "SENTENCE": steps[0]["sentence"],
                "STEPS": steps})
            check(f"the {name} run went through", "error" not in result and len(result.get("steps", [])) == len(steps),
                  result)
            asked = [json.dumps(body.get("messages"), ensure_ascii=False) for body in model.answers_since(start)]
            for step, seen in zip(steps, result.get("steps", [])):
                what = step["button"]
                where = "the panel, opened for the first time in a fresh window," if step is steps[0] else "the panel"
                check(f"{what}: {where} shows the passage and {'keeps the prompt' if step['prompt'] else 'an empty box'}",
                      seen.get("prompt") == step["prompt"] and step["sentence"] in (seen.get("selected") or ""), seen)
                carried = [text for text in asked if "[SELECTED TEXT" in text and step["sentence"] in text
                           and (step.get("typed") or step["prompt"]) in text]
                check(f"{what}: the model's request holds the passage as selected text", carried, asked)
                if step.get("decision"):
                    check(f"{what}: the review shows the old and the new text",
                          (seen.get("deleted"), seen.get("added")) == (step["sentence"], reply), seen)
                if step.get("decision") == "Accept":
                    check(f"{what}, Accept: the scene file holds the new sentence in place of the old, nothing else "
                          "changed, and the history lists the snapshot", seen.get("file") == accepted
                          and "Accepted AI suggestion" in (seen.get("history") or []), seen)
                elif step.get("decision") == "Reject":
                    check(f"{what}, Reject: the scene file unchanged", seen.get("file") == accepted, seen.get("file"))
                else:
                    check(f"{what}: the answer is a chat message quoting the passage, no review, the file unchanged",
                          seen.get("answer") is True and seen.get("quoted") == step["sentence"]
                          and seen.get("review") is False and seen.get("file") == accepted, seen)
    finally:
        model.stop()


def main():
    work = tempfile.mkdtemp(prefix="pagora-desktop-")
    try:
        for name in ("a.pagora", "b.PAGORA", "n.txt"):
            open(os.path.join(work, name), "w").write("x")
        logs = os.path.join(work, "data", "logs")
        os.makedirs(logs)
        open(os.path.join(logs, "pagora.log"), "w").write("old\n" * 12500)  # 50000 bytes from an earlier run
        os.makedirs(os.path.join(work, "data", "projects", "p"))
        write_png(os.path.join(work, "data", "projects", "p", "cover.png"), 3, 2)
        write_png(os.path.join(work, "outside.png"), 5, 2)
        json.dump([True, "/tmp/chosen.pagora", True], open(os.path.join(work, "answers.json"), "w"))

        open(os.path.join(work, "c.pagora"), "w").write("x")
        dump, result = run_window(work, ["--flag", "a.pagora", "b.PAGORA", "missing.pagora", "n.txt"], handover=True)
        if shutil.which("dbus-run-session"):
            check("a second launch hands its files to the running program and ends",
                  result["secondLaunch"] == "second launch: 0"
                  and result["handedOver"] == [[os.path.join(os.path.realpath(work), "c.pagora")]],
                  (result["secondLaunch"], result["handedOver"]))
        # The interface takes the files when it starts; the probe asks twice more.
        opened = result.get("opened", [])
        check("command-line files: exactly the admitted ones, then none",
              len(opened) >= 3 and opened[0] == (True, ["a.pagora"]) and all(o == (True, []) for o in opened[1:]), opened)
        meminfo = int(open("/proc/meminfo").read().split()[1]) * 1024
        info = result.get("systemInfo", {}).get("value", {})
        check("get_system_info through the window", list(info) == ["total_memory_bytes", "arch", "os", "is_apple_silicon"]
              and abs(info["total_memory_bytes"] - meminfo) <= 1 << 20 and info["os"] == "linux", info)
        check("an unknown command is refused", result.get("unknown") == {"ok": False, "value": "Command no_such_command not found"},
              result.get("unknown"))
        awkward = result.get("awkward", {})
        written = [c["value"] for c in result["calls"] if c["command"] == "get_settings" and c["ok"]
                   and c["value"].get("generation_model") == awkward.get("sent")]
        check("an answer holding quotes, backslashes and line separators reaches the page as the shell wrote it",
              awkward.get("answer", {}).get("ok") is True and written and awkward["answer"]["value"] == written[0],
              (awkward, written[:1]))
        check("a call's channel messages reach the window before its answer",
              result.get("channelOrder") == {"answered": True, "arrivals": ["done", "answer"]}, result.get("channelOrder"))
        check("dialogs take the scripted answers", result.get("confirm") == {"ok": True, "value": True}
              and result.get("save") == {"ok": True, "value": "/tmp/chosen.pagora"}, (result.get("confirm"), result.get("save")))
        asked = [json.loads(line) for line in open(os.path.join(work, "answers.json.log"))]
        check("the page's own confirm() is a native dialog with the author's answer", result.get("pageConfirm") is True
              and any(a["kind"] == "confirm" and a["request"]["message"] == "Really?" for a in asked), result.get("pageConfirm"))
        about = [a for a in asked if a["kind"] == "message"]
        check("About shows the version in a message dialog", about and about[0]["request"]["title"] == "About Pagora"
              and about[0]["request"]["message"] == "Pagora\nVersion 1.0.1", asked)
        check("only web addresses open outside", result.get("badUrl", {}).get("ok") is False, result.get("badUrl"))
        check("files of the data folder load in the page, others not",
              (result.get("imageInside"), result.get("imageOutside")) == (3, "refused"),
              (result.get("imageInside"), result.get("imageOutside")))
        check("windows by label", result.get("labels") == {"ok": True, "value": ["main", "second"]}, result.get("labels"))
        check("navigation away from the interface is refused", result.get("stillHere", "").startswith("pagora://app/"),
              result.get("stillHere"))
        events = [name for name in result.get("events", []) if not name.startswith("pagora://")]
        check("menu clicks reach the window as events; About and greyed-out items send none",
              events == ["help-replay-walkthrough"], result.get("events"))
        check("the Edit menu's shortcuts pressed in the window reach the page", result.get("pageKeys") ==
              ["z", "shift+z", "x", "c", "v", "a"], result.get("pageKeys"))
        check("Save sends its event once enabled", result.get("eventsEnabled") == ["file-save"], result.get("eventsEnabled"))
        themed = [c for c in result.get("calls", []) if c["command"] == "shell:window_set_background"]
        check("the interface sets its window's background through the shell", themed and all(c["ok"] for c in themed),
              [c for c in result.get("calls", []) if c["command"].startswith("shell:")])
        check("project items answer the switch", result.get("enable") == {"ok": True, "value": None}, result.get("enable"))

        for shot, enabled in (("before", False), ("after", True)):
            path = os.path.join(dump, shot + ".menu.json")
            if not os.path.exists(path):
                check(f"menu state {shot}", False, "not captured")
                continue
            titles, items = menu_state(path)
            check("the menu bar's four menus", titles == ["File", "Edit", "Window", "Help"], titles)
            project = ["Save", "Save As\u2026", "Export\u2026", "Export Backup\u2026", "Create Snapshot\u2026",
                       "Version History\u2026"]
            others = [label for label in items if label not in project]
            check(f"the six project items {'usable' if enabled else 'greyed out'} {shot} the switch",
                  all(items.get(label) is enabled for label in project), items)
            check(f"the other items usable {shot} the switch", len(others) == 17 and all(items[l] for l in others), items)
            shown = {e["label"]: e.get("accel") for m in json.load(open(path)) if m["label"] in ("Edit", "Window")
                     for e in m["entries"] if "label" in e}
            check(f"the Edit and Window menus show their shortcuts {shot} the switch", shown == {
                "Undo": "<Primary>z", "Redo": "<Primary><Shift>z", "Cut": "<Primary>x", "Copy": "<Primary>c",
                "Paste": "<Primary>v", "Select All": "<Primary>a", "Minimize": "", "Close Window": "<Primary>w"}, shown)

        png = os.path.join(dump, "before.png")
        if os.path.exists(png):
            if shots:
                os.makedirs(shots, exist_ok=True)
                shutil.copy(png, os.path.join(shots, "desktop-main.png"))
            width, height, rows = read_png(png)
            check("the window is 1280 by 800", (width, height) == (1280, 800), (width, height))
            page = [pixel for row in rows[100:700:4] for pixel in row[100:1180:4]]
            background = max(set(page), key=page.count)
            bright = [p for p in page if sum(p) > sum(background) + 300]
            check("the interface is painted: its background with bright text on it, taken once the page said so",
                  result.get("paintedBefore") is True and sum(background) < 150 and len(bright) > 50,
                  (result.get("paintedBefore"), background, len(bright)))
        else:
            check("screenshot taken", False, "no before.png")

        log = os.path.join(logs, "pagora.log")
        lines = open(log).read().splitlines() if os.path.exists(log) else []
        pattern = re.compile(r"^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[A-Za-z_:]+\]\[(INFO|WARN|ERROR)\] ")
        check("the old log over the limit was replaced", os.path.getsize(log) < 40000 and "old" not in lines, os.path.getsize(log))
        check("log lines in the fixed format", lines and all(pattern.match(line) for line in lines), lines[:5])
        check("the start is logged", any(line.endswith("[app_lib][INFO] Pagora 1.0.1 started") for line in lines), lines[:5])

        frame_run(os.path.join(work, "frame"))
        bible_run(os.path.join(work, "bible"))
        last_words_run(os.path.join(work, "lastwords"))
        typing_kill_run(os.path.join(work, "typing"))
        rewrite_run(os.path.join(work, "rewrite"))

        _, second = run_window(work, [])
        check("local storage is kept between runs", second.get("storedBefore") == "1", second.get("storedBefore"))
        check("no files on the second run", second.get("opened") and all(o == (True, []) for o in second["opened"]),
              second.get("opened"))
        beside_a_server(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
