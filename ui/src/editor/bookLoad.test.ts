import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { SCENE_READS_IN_FLIGHT } from '../model/editorApi';
import { attachEditor, chapterScenes, useEditorStore } from '../model/editorStore';
import type { WorkspaceData } from '../model/manuscript';
import { useProjectStore } from '../model/projectStore';
import { useWorkspaceStore } from '../model/workspaceStore';
import '../model/workspaceTree';
import { resetIndexQueue } from '../model/indexQueue';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { scene } from '../test/workspaceData';
import { countWords } from './EditorPage';
import { chapterExtensions } from './extensions';
import { showChapter } from './showChapter';


/** Chapter 1 with `first` scenes, chapter 2 with `second`. */
function book(first: number, second: number): WorkspaceData {
  return {
    books: [{ id: 'b1', name: 'Tidewater', sort_order: 0, status: 'draft', synopsis: '', concept: '', blurb: '', word_count: 0, cover_image: '' }],
    chapters: [
      { id: 'c1', book_id: 'b1', name: 'Low Water', sort_order: 0, chapter_type: 'regular', summary: '', word_count: 0 },
      { id: 'c2', book_id: 'b1', name: 'High Water', sort_order: 1, chapter_type: 'regular', summary: '', word_count: 0 },
    ],
    scenes: [
      ...Array.from({ length: first }, (_, index) => scene(`a${index}`, 'c1', index)),
      ...Array.from({ length: second }, (_, index) => scene(`b${index}`, 'c2', index)),
    ],
  };
}

const text = (path: string) => `<p>Text of ${path}.</p>`;

/** Reads held by the test until it lets them go; counts how many were answered at once at most. */
function heldReads() {
  const waiting: Array<() => void> = [];
  let inFlight = 0;
  let most = 0;
  const read: Handler = (args) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    return new Promise((resolve) =>
      waiting.push(() => {
        inFlight -= 1;
        resolve(text(args.manuscriptPath as string));
      }),
    );
  };
  return {
    read,
    waiting: () => waiting.length,
    most: () => most,
    /** Answers the first `count` reads waiting now, every one unless given. */
    release: (count?: number) => waiting.splice(0, count ?? waiting.length).forEach((answer) => answer()),
  };
}

let editor: Editor | null = null;

function showInEditor() {
  editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions() });
  editor.on('update', () => useEditorStore.getState().markDirty());
  attachEditor(editor);
  showChapter(editor);
  return editor;
}

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject(), scheduleArchiveSave: () => {} });
});

afterEach(() => {
  attachEditor(null);
  editor?.destroy();
  editor = null;
  useEditorStore.getState().close();
  useProjectStore.setState({ activeProject: null });
  resetIndexQueue();
  setTransport(null);
});

describe('loading a long book', () => {
  it('shows the opening chapter once its own scenes are read and reads the rest behind it, a few at a time', async () => {
    const held = heldReads();
    const back = fakeBackEnd({
      get_workspace_data: () => book(3, 40),
      read_manuscript: (args) => ((args.manuscriptPath as string).includes('/a') ? text(args.manuscriptPath as string) : held.read(args)),
    });
    await useEditorStore.getState().openBook('p1', 'b1');
    let state = useEditorStore.getState();
    expect([state.isLoading, state.activeChapterId, Object.keys(state.sceneContents).sort()]).toEqual([false, 'c1', ['a0', 'a1', 'a2']]);
    expect(state.bookProgress).toEqual({ read: 3, total: 43 });
    await expect.poll(() => held.waiting(), { timeout: 20000 }).toBe(SCENE_READS_IN_FLIGHT);
    while (useEditorStore.getState().bookProgress) {
      held.release();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    state = useEditorStore.getState();
    expect(held.most()).toBe(SCENE_READS_IN_FLIGHT);
    expect(Object.keys(state.sceneContents)).toHaveLength(43);
    expect(state.sceneContents.b39.content).toBe(text('manuscripts/b39.md'));
    // Every scene read once, in the book's order within each lane.
    const reads = back.calls.filter((call) => call.command === 'read_manuscript').map((call) => call.args.manuscriptPath);
    expect(new Set(reads).size).toBe(43);
    expect(reads.slice(0, 3)).toEqual(['manuscripts/a0.md', 'manuscripts/a1.md', 'manuscripts/a2.md']);
  });

  it('holds a scene read while an earlier batch of reads went to the store', async () => {
    const held = heldReads();
    fakeBackEnd({
      get_workspace_data: () => book(3, 12),
      read_manuscript: (args) => ((args.manuscriptPath as string).includes('/a') ? text(args.manuscriptPath as string) : held.read(args)),
    });
    let now = 0;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => now);
    try {
      await useEditorStore.getState().openBook('p1', 'b1');
      await expect.poll(() => held.waiting(), { timeout: 20000 }).toBe(SCENE_READS_IN_FLIGHT);
      // One read comes in once a batch is due and sends it to the store; the others were on their way then.
      now = 1000;
      held.release(1);
      while (useEditorStore.getState().bookProgress) {
        held.release();
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    } finally {
      clock.mockRestore();
    }
    const state = useEditorStore.getState();
    expect(Object.keys(state.sceneContents).sort()).toEqual(book(3, 12).scenes.map((s) => s.id).sort());
  });

  it('a chapter chosen before the book is read is shown only with every one of its scenes held', async () => {
    const held = heldReads();
    fakeBackEnd({
      get_workspace_data: () => book(2, 12),
      read_manuscript: (args) => ((args.manuscriptPath as string).includes('/a') ? text(args.manuscriptPath as string) : held.read(args)),
      commit_all_changes: () => 'no-changes',
    });
    await useEditorStore.getState().openBook('p1', 'b1');
    const missingWhenShown: string[][] = [];
    const stop = useEditorStore.subscribe((state, before) => {
      if (state.activeChapterId === 'c2' && before.activeChapterId !== 'c2') {
        missingWhenShown.push(chapterScenes(state, 'c2').filter((s) => !state.sceneContents[s.id]).map((s) => s.id));
      }
    });
    const switching = useEditorStore.getState().switchChapter('c2');
    while (useEditorStore.getState().activeChapterId !== 'c2') {
      held.release();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await switching;
    stop();
    expect(missingWhenShown).toEqual([[]]);
    expect(showInEditor().getText()).toContain('Text of manuscripts/b11.md.');
  });

  it('a later open wins over one still loading', async () => {
    const held = heldReads();
    fakeBackEnd({
      get_workspace_data: () => book(2, 2),
      read_manuscript: (args) => ((args.manuscriptPath as string).includes('/a') ? held.read(args) : text(args.manuscriptPath as string)),
    });
    const first = useEditorStore.getState().openBook('p1', 'b1');
    await expect.poll(() => held.waiting()).toBe(2);
    await useEditorStore.getState().openScene('p1', 'b0');
    held.release();
    await first;
    expect(useEditorStore.getState().activeChapterId).toBe('c2');
  });
});

describe('reading ahead from the tree the Workspace holds', () => {
  afterEach(() => useWorkspaceStore.setState({ projectId: null, books: [], chapters: [], scenes: [] }));

  const gone = scene('x9', 'c1', 1);
  it.each([
    { name: 'the same tree', held: { projectId: 'p1', tree: book(3, 2) }, ahead: ['a0', 'a1', 'a2'] },
    { name: 'an older tree', held: { projectId: 'p1', tree: { ...book(1, 2), scenes: [...book(1, 2).scenes, gone] } }, ahead: ['a0', 'x9'] },
    { name: "another project's tree", held: { projectId: 'p2', tree: book(3, 2) }, ahead: [] },
  ])('with $name, reads ahead while the outline is on its way and shows the chapter the outline holds', async ({ held, ahead }) => {
    useWorkspaceStore.setState({ projectId: held.projectId, ...held.tree });
    let answerOutline: (data: WorkspaceData) => void = () => {};
    const back = fakeBackEnd({
      get_workspace_data: () => new Promise((resolve) => (answerOutline = resolve)),
      read_manuscript: (args) => text(args.manuscriptPath as string),
    });
    const opening = useEditorStore.getState().openBook('p1', 'b1');
    const reads = () => back.calls.filter((call) => call.command === 'read_manuscript').map((call) => call.args.manuscriptPath);
    await expect.poll(() => reads().length, { timeout: 20000 }).toBe(ahead.length);
    expect(reads()).toEqual(ahead.map((id) => `manuscripts/${id}.md`));
    answerOutline(book(3, 2));
    await opening;
    const state = useEditorStore.getState();
    expect(Object.keys(state.sceneContents).sort()).toEqual(['a0', 'a1', 'a2']);
    expect(showInEditor().getText()).toContain('Text of manuscripts/a2.md.');
    // Each file of the chapter read once.
    const chapterReads = reads().filter((path) => /\/a\d/.test(path as string));
    expect(chapterReads.sort()).toEqual(['manuscripts/a0.md', 'manuscripts/a1.md', 'manuscripts/a2.md']);
  });
});

describe('a scene file that cannot be read', () => {
  const UNREADABLE = 'IO error: stream did not contain valid UTF-8';

  async function openWithUnreadable() {
    const files: Record<string, string> = { 'manuscripts/a0.md': '<p>First scene.</p>', 'manuscripts/a2.md': '<p>Third scene.</p>' };
    const back = fakeBackEnd({
      get_workspace_data: () => book(3, 1),
      read_manuscript: (args) => {
        if (args.manuscriptPath === 'manuscripts/a1.md') throw { type: 'io', message: UNREADABLE };
        return files[args.manuscriptPath as string] ?? '';
      },
      write_manuscript: (args) => {
        files[args.manuscriptPath as string] = args.content as string;
        return null;
      },
      update_scene_status: () => null,
      set_synopsis_stale: () => null,
    });
    await useEditorStore.getState().openBook('p1', 'b1');
    return { back, files, editor: showInEditor() };
  }

  const blockPos = (doc: Editor['state']['doc']) => {
    let at = -1;
    doc.forEach((node, offset) => {
      if (node.type.name === 'unreadableScene') at = offset;
    });
    return at;
  };

  it('opens the chapter with an error block naming the file, and saves the other scenes but never that one', async () => {
    const { back, files, editor: shown } = await openWithUnreadable();
    expect(useEditorStore.getState().error).toBeNull();
    expect(shown.view.dom.querySelector('.editor-unreadable')?.textContent).toBe(
      `This scene's file could not be read: manuscripts/a1.md${UNREADABLE}`,
    );
    let end = -1;
    shown.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === 'Third scene.') end = pos + node.text.length;
    });
    shown.view.dispatch(shown.state.tr.setSelection(TextSelection.create(shown.state.doc, end)));
    shown.view.dispatch(shown.state.tr.insertText(' Rain.'));
    expect(await useEditorStore.getState().save()).toBe(true);
    const written = back.calls.filter((call) => call.command === 'write_manuscript').map((call) => call.args.manuscriptPath);
    expect(written).toEqual(['manuscripts/a2.md']);
    expect(files['manuscripts/a2.md']).toBe('<p>Third scene. Rain.</p>');
    // Not even a save handed that scene's part writes it.
    expect(await useEditorStore.getState().saveFromSplit('p1', { a1: '<p></p>' })).toBe(true);
    expect(files['manuscripts/a1.md']).toBeUndefined();
  });

  it.each([
    ['deleting the block', (doc: Editor['state']['doc'], at: number) => ({ from: at, to: at + doc.nodeAt(at)!.nodeSize, text: '' })],
    ['typing beside the block', (doc: Editor['state']['doc'], at: number) => ({ from: at + doc.nodeAt(at)!.nodeSize, to: at + doc.nodeAt(at)!.nodeSize, text: 'x' })],
  ])('refuses %s', async (_, change) => {
    const { editor: shown } = await openWithUnreadable();
    const before = shown.state.doc;
    const { from, to, text: typed } = change(before, blockPos(before));
    const tr = typed ? shown.state.tr.insert(from, shown.schema.nodes.paragraph.create(null, shown.schema.text(typed))) : shown.state.tr.delete(from, to);
    shown.view.dispatch(tr);
    expect(shown.state.doc.eq(before)).toBe(true);
  });

  it('a scene file holding the block markup shows it as text of its own, not as a locked block', async () => {
    fakeBackEnd({
      get_workspace_data: () => book(1, 0),
      read_manuscript: () => '<div data-unreadable-scene="" data-path="x" data-error="y"></div><p>Plain.</p>',
    });
    await useEditorStore.getState().openBook('p1', 'b1');
    const shown = showInEditor();
    expect(blockPos(shown.state.doc)).toBe(-1);
    expect(shown.getText()).toBe('Plain.');
  });
});

describe('the word counts held after a write', () => {
  const FIVE = '<p>One two three four five.</p>';

  it.each([
    ['Split at Cursor', async (shown: Editor) => {
      let at = -1;
      shown.state.doc.descendants((node, pos) => {
        if (node.isText && node.text!.includes('three')) at = pos + node.text!.indexOf('three') + 'three'.length;
      });
      shown.view.dispatch(shown.state.tr.setSelection(TextSelection.create(shown.state.doc, at)));
      await useEditorStore.getState().splitAtSelection();
    }],
    ['a scene the assistant rewrote', async () => {
      await useEditorStore.getState().refreshSceneContent('p1', 'a0');
    }],
  ])('after %s the chapter scenes count what the document shows', async (_, act) => {
    const files: Record<string, string> = { 'manuscripts/a0.md': FIVE };
    let inserted = 0;
    fakeBackEnd({
      get_workspace_data: () => book(1, 0),
      read_manuscript: (args) => files[args.manuscriptPath as string] ?? '',
      write_manuscript: (args) => {
        files[args.manuscriptPath as string] = args.content as string;
        return null;
      },
      insert_scene_at: (args) => scene(`new${(inserted += 1)}`, args.chapterId as string, args.position as number),
    });
    await useEditorStore.getState().openBook('p1', 'b1');
    const shown = showInEditor();
    files['manuscripts/a0.md'] = '<p>One two three four five.</p><p>Six seven.</p>';
    await act(shown);
    const state = useEditorStore.getState();
    showChapter(shown);
    const documentWords = countWords(shown.state.doc.textBetween(0, shown.state.doc.content.size, ' ', ' '));
    expect(documentWords).toBeGreaterThan(0);
    expect(chapterScenes(state, 'c1').reduce((sum, s) => sum + s.word_count, 0)).toBe(documentWords);
  });
});
