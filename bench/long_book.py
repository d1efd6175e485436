#!/usr/bin/env python3
"""A long book written straight into a new project's database and folder, for the Editor's open benchmarks:
SCENES scenes of 700 words in chapters of ten. The first regular chapter (the one the Editor opens) keeps its own
first scene, which holds "Scene 0 begins here."; the others follow it in order. Prints the scene files' paths in
book order, the opening chapter's first, as one JSON list.

usage: long_book.py DATABASE WORKING_DIRECTORY SCENES"""
import json, os, sqlite3, sys, uuid

VOCABULARY = "the tide came in over the pier while gulls waited and lanterns swung in a slow salt wind".split()
SCENES_PER_CHAPTER = 10


def scene_html(index):
    words = [VOCABULARY[(n + index * 3) % len(VOCABULARY)] for n in range(700)]
    return f"<p>Scene {index} begins here.</p>" + "".join("<p>" + " ".join(words[s:s + 100]) + ".</p>" for s in range(0, 700, 100))


def fill(database, working_directory, scenes_wanted):
    """Writes the book; answers the scene files' paths in book order."""
    db = sqlite3.connect(database)
    book, first, first_order = db.execute(
        "SELECT book_id, id, sort_order FROM chapters WHERE chapter_type = 'regular' ORDER BY sort_order LIMIT 1").fetchone()
    opening = db.execute("SELECT manuscript_path FROM scenes WHERE chapter_id = ? ORDER BY sort_order LIMIT 1", (first,)).fetchone()[0]
    with open(os.path.join(working_directory, opening), "w") as out:
        out.write(scene_html(0))
    paths = [opening]
    # Later chapters of the template move behind the book's new ones.
    db.execute("UPDATE chapters SET sort_order = sort_order + ? WHERE book_id = ? AND sort_order > ?",
               ((scenes_wanted + SCENES_PER_CHAPTER - 1) // SCENES_PER_CHAPTER, book, first_order))
    for chapter_index in range((scenes_wanted + SCENES_PER_CHAPTER - 1) // SCENES_PER_CHAPTER):
        if chapter_index == 0:
            chapter = first
            db.execute("DELETE FROM scenes WHERE chapter_id = ? AND manuscript_path != ?", (first, opening))
        else:
            chapter = str(uuid.uuid4())
            db.execute("INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) VALUES (?, ?, ?, ?, 'regular')",
                       (chapter, book, "", first_order + chapter_index))
        for scene_index in range(1 if chapter_index == 0 else 0, min(SCENES_PER_CHAPTER, scenes_wanted - chapter_index * SCENES_PER_CHAPTER)):
            scene = str(uuid.uuid4())
            path = f"manuscripts/{scene}.md"
            db.execute("INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) VALUES (?, ?, ?, ?)",
                       (scene, chapter, scene_index, path))
            with open(os.path.join(working_directory, path), "w") as out:
                out.write(scene_html(len(paths)))
            paths.append(path)
    db.commit()
    db.close()
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    print(json.dumps(fill(sys.argv[1], sys.argv[2], int(sys.argv[3]))))
