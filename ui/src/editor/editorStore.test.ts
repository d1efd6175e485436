import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../ipc';
import { queuedSceneIds, resetIndexQueue } from '../model/indexQueue';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd, stampedSceneFiles, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { acceptedHtml, buildReview } from './diffReview';
import { acceptReview } from './DiffReview';
import { exitDiffMode, useDiffStore } from '../model/diffStore';
import { attachEditor, useEditorStore } from '../model/editorStore';
import { flushPendingSaves, hasPendingSaves } from '../base/pendingSaves';
import { sceneStamp } from '../model/sceneStamp';
import { chapterExtensions, reviewExtensions } from './extensions';
import { clearSearch, moveResult, replaceAll, replaceCurrent, searchState, SearchReplace, setReplaceTerm, setSearchTerm } from './searchReplace';
import { showChapter } from './showChapter';
import { breakSceneIds } from '../model/chapterDocument';
import type { Scene, WorkspaceData } from '../model/manuscript';

const scene = (id: string, sort_order: number, changes: Partial<Scene> = {}): Scene => ({
  id,
  chapter_id: 'c1',
  sort_order,
  status: 'draft',
  synopsis: '',
  outline_notes: '',
  pov_character_id: null,
  location_id: null,
  event_id: null,
  event_position: 'during',
  scene_type: 'none',
  character_ids: '[]',
  item_ids: '[]',
  tags: '[]',
  word_count: 0,
  manuscript_path: `manuscripts/${id}.md`,
  synopsis_stale: false,
  ...changes,
});

function workspace(status = 'draft'): WorkspaceData {
  return {
    books: [{ id: 'b1', name: 'Tidewater', sort_order: 0, status, synopsis: '', concept: '', blurb: '', word_count: 0, cover_image: '' }],
    chapters: [{ id: 'c1', book_id: 'b1', name: 'Low Water', sort_order: 1, chapter_type: 'regular', summary: '', word_count: 0 }],
    scenes: [scene('s1', 0), scene('s2', 1, { status: 'clean', synopsis: 'The pier at dusk.' }), scene('s3', 2)],
  };
}

const FILES: Record<string, string> = {
  'manuscripts/s1.md': '<p>First scene.</p>',
  'manuscripts/s2.md': '<p>Second scene.</p>',
  'manuscripts/s3.md': '<p>Third scene.</p>',
};

let editor: Editor;
let back: ReturnType<typeof fakeBackEnd>;
let archive: ReturnType<typeof vi.fn<() => void>>;
let snapshots: string[];

async function openChapter(extra: Record<string, Handler> = {}, status = 'draft') {
  const files = { ...FILES };
  back = fakeBackEnd({
    get_workspace_data: () => workspace(status),
    index_scene: (args) => ({ scene_id: args.sceneId, result: { type: 'unchanged' } }),
    read_manuscript: (args) => files[args.manuscriptPath as string] ?? '',
    write_manuscript: (args) => {
      files[args.manuscriptPath as string] = args.content as string;
      return null;
    },
    update_scene_status: () => null,
    set_synopsis_stale: () => null,
    commit_all_changes: (args) => {
      snapshots.push(args.message as string);
      return 'no-changes';
    },
    ...extra,
  });
  await useEditorStore.getState().openBook('p1', 'b1');
  editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([SearchReplace]) });
  editor.on('update', () => useEditorStore.getState().markDirty());
  attachEditor(editor);
  showChapter(editor);
  return files;
}

/** Types at the end of the paragraph that holds `text`. */
function typeAfter(text: string, typed: string) {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (node.isText && node.text!.includes(text)) at = pos + node.text!.indexOf(text) + text.length;
  });
  expect(at).toBeGreaterThan(0);
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at)));
  editor.view.dispatch(editor.state.tr.insertText(typed));
}

const press = (key: KeyboardEventInit) => editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true }));

const writes = () => back.calls.filter((call) => call.command === 'write_manuscript');
const deletes = () => back.calls.filter((call) => call.command === 'delete_scene' || call.command === 'delete_manuscript');
const breakIds = () => breakSceneIds(editor.state.doc);

beforeEach(() => {
  vi.useFakeTimers();
  snapshots = [];
  archive = vi.fn<() => void>();
  useProjectStore.setState({ activeProject: testProject(), scheduleArchiveSave: archive });
});

afterEach(() => {
  attachEditor(null);
  editor?.destroy();
  useEditorStore.getState().close();
  exitDiffMode();
  useProjectStore.setState({ activeProject: null });
  resetIndexQueue();
  setTransport(null);
  vi.useRealTimers();
});

describe('the last words and the other writers', () => {
  it('closing writes the typed text at once over the text last read; a file saved elsewhere meanwhile is refused and the text stays unsaved', async () => {
    let disk: Record<string, string> = {};
    disk = await openChapter({
      write_manuscript: (args) => {
        const path = args.manuscriptPath as string;
        if (args.baseStamp !== sceneStamp(disk[path] ?? '')) throw { type: 'invalid', message: 'Invalid project: This scene was saved elsewhere' };
        disk[path] = args.content as string;
        return null;
      },
    });
    typeAfter('Second scene.', ' Gulls.');
    expect(hasPendingSaves()).toBe(true);
    await flushPendingSaves();
    expect(disk['manuscripts/s2.md']).toBe('<p>Second scene. Gulls.</p>');
    expect(writes()[0].args.baseStamp).toBe(sceneStamp('<p>Second scene.</p>'));
    expect(hasPendingSaves()).toBe(false);

    disk['manuscripts/s2.md'] = '<p>Another tab saved this.</p>';
    typeAfter('Gulls.', ' Rain.');
    await expect(flushPendingSaves()).rejects.toBe('Invalid project: This scene was saved elsewhere');
    expect(disk['manuscripts/s2.md']).toBe('<p>Another tab saved this.</p>');
    const state = useEditorStore.getState();
    expect([state.hasDirtyEdits, state.saveError]).toEqual([true, 'Invalid project: This scene was saved elsewhere']);
    expect(editor.getText()).toContain('Gulls. Rain.');
    expect(hasPendingSaves()).toBe(true);
  });
});

describe('a save refused because another writer saved the scene', () => {
  async function refused() {
    const { files, handlers } = stampedSceneFiles(FILES);
    await openChapter({ ...handlers, insert_scene_at: (args) => scene('s9', args.position as number, { chapter_id: args.chapterId as string }) });
    files['manuscripts/s2.md'] = '<p>Another tab saved this.</p>';
    typeAfter('Second scene.', ' Gulls.');
    typeAfter('Third scene.', ' Rain.');
    await vi.advanceTimersByTimeAsync(3100);
    return files;
  }

  it('keeps the editor usable: leaving asks, and the other scenes are written meanwhile', async () => {
    const files = await refused();
    const state = useEditorStore.getState();
    expect([state.refusedSceneIds, state.saveError]).toEqual([['s2'], expect.stringContaining('saved elsewhere')]);
    expect(files['manuscripts/s3.md']).toBe('<p>Third scene. Rain.</p>');
    expect(useEditorStore.getState().unsavedText()).toBe('Second scene. Gulls.');
    await useEditorStore.getState().switchChapter('c1');
    expect(useEditorStore.getState().leaveQuestion).toBe(true);
    useEditorStore.getState().answerLeaveQuestion(false);
    expect([useEditorStore.getState().leaveQuestion, useEditorStore.getState().hasDirtyEdits]).toEqual([false, true]);
  });

  it.each([
    ['keeping mine as a new scene', 'keepMineAsNewScenes', ['s1', 's2', 's9', 's3'], { 'manuscripts/s9.md': '<p>Second scene. Gulls.</p>' }],
    ['taking the saved version', 'takeSavedVersion', ['s1', 's2', 's3'], {}],
  ] as const)('%s leaves the other writer\'s words in their scene, and the leave goes on', async (_, choice, order, created) => {
    const files = await refused();
    await useEditorStore.getState().switchChapter('c1');
    let left = 0;
    useEditorStore.getState().askBeforeLeaving(() => (left += 1));
    expect(await useEditorStore.getState()[choice]()).toBe(true);
    useEditorStore.getState().answerLeaveQuestion(true);
    const state = useEditorStore.getState();
    expect(files).toEqual({ ...FILES, 'manuscripts/s2.md': '<p>Another tab saved this.</p>', 'manuscripts/s3.md': '<p>Third scene. Rain.</p>', ...created });
    expect([state.scenes.map((s) => s.id), state.refusedSceneIds, state.saveError, state.hasDirtyEdits, left]).toEqual([order, [], null, false, 1]);
    // Shown again, the chapter holds both texts, and the next edit writes over the other writer's saved words.
    showChapter(editor);
    expect(editor.getText()).toContain('Another tab saved this.');
    typeAfter('Another tab saved this.', ' Fog.');
    expect(await useEditorStore.getState().save()).toBe(true);
    expect(files['manuscripts/s2.md']).toBe('<p>Another tab saved this. Fog.</p>');
  });
});

describe('a split while another writer saved the scene', () => {
  it('is refused: the other words stay in the file and the new scene goes again', async () => {
    const { files, handlers } = stampedSceneFiles(FILES);
    await openChapter({
      ...handlers,
      insert_scene_at: (args) => scene('s9', args.position as number),
      delete_scene: () => null,
    });
    files['manuscripts/s2.md'] = '<p>Another tab saved this.</p>';
    let at = -1;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === 'Second scene.') at = pos + 'Second'.length;
    });
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at)));
    await useEditorStore.getState().splitAtSelection();
    expect(files['manuscripts/s2.md']).toBe('<p>Another tab saved this.</p>');
    expect(files['manuscripts/s9.md']).toBeUndefined();
    expect(back.calls.filter((call) => call.command === 'delete_scene').map((call) => call.args.id)).toEqual(['s9']);
    const state = useEditorStore.getState();
    expect([state.scenes.map((s) => s.id), state.saveError]).toEqual([['s1', 's2', 's3'], expect.stringContaining('saved elsewhere')]);
  });
});

describe('the save rhythm', () => {
  it('typing without a pause writes at least every five seconds, and once more three seconds after the last key', async () => {
    const start = Date.now();
    const written: Array<{ at: number; text: string }> = [];
    await openChapter({
      write_manuscript: (args) => {
        written.push({ at: Date.now() - start, text: args.content as string });
        return null;
      },
    });
    // 8 keys a second for 12 s: key n is the n-th letter typed, at n × 125 ms.
    const keys = 96;
    for (let key = 0; key < keys; key += 1) {
      typeAfter('Second scene', 'x');
      await vi.advanceTimersByTimeAsync(125);
    }
    await vi.advanceTimersByTimeAsync(4000);
    const typedBy = (at: number) => Math.min(keys, Math.floor(at / 125) + 1);
    for (const write of written) {
      // Every key typed until five seconds before the write is in it.
      expect(write.text.split('x').length - 1).toBeGreaterThanOrEqual(typedBy(write.at - 5000));
    }
    expect(written.map((write) => write.at)).toEqual([5000, 10000, 14875]);
    expect(written.at(-1)!.text.split('x').length - 1).toBe(keys);
    expect(archive).toHaveBeenCalledTimes(3);
  });

  it('a write that takes long is the only one in flight; the edits made meanwhile are written after it', async () => {
    const pending: Array<() => void> = [];
    let inFlight = 0;
    let most = 0;
    const files = await openChapter({
      write_manuscript: (args) =>
        new Promise<null>((resolve) => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          pending.push(() => {
            inFlight -= 1;
            files[args.manuscriptPath as string] = args.content as string;
            resolve(null);
          });
        }),
    });
    for (let key = 0; key < 120; key += 1) {
      typeAfter('Second scene', 'y');
      await vi.advanceTimersByTimeAsync(125);
      // The back end answers a waiting write every 4 s.
      if (pending.length && key % 32 === 31) pending.shift()!();
    }
    while (pending.length || useEditorStore.getState().hasDirtyEdits) {
      pending.shift()?.();
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect([most, writes().length > 2]).toEqual([1, true]);
    expect(files['manuscripts/s2.md']).toBe(`<p>Second scene${'y'.repeat(120)}.</p>`);
  });

  it('an edit in scene 2 writes only scene 2, marks it modified and its synopsis stale', async () => {
    const files = await openChapter();
    typeAfter('Second scene.', ' Gulls.');
    await vi.advanceTimersByTimeAsync(3100);
    expect(writes().map((call) => call.args.manuscriptPath)).toEqual(['manuscripts/s2.md']);
    expect(files['manuscripts/s2.md']).toBe('<p>Second scene. Gulls.</p>');
    expect(back.calls.filter((c) => c.command === 'update_scene_status').map((c) => c.args)).toEqual([{ projectId: 'p1', id: 's2', status: 'modified' }]);
    expect(back.calls.filter((c) => c.command === 'set_synopsis_stale').map((c) => c.args)).toEqual([{ projectId: 'p1', id: 's2', stale: true }]);
    const held = useEditorStore.getState().scenes.find((s) => s.id === 's2')!;
    expect([held.status, held.synopsis_stale, useEditorStore.getState().hasDirtyEdits]).toEqual(['modified', true, false]);
  });

  it('a save queues the written scene for the index, and leaving the chapter sends it', async () => {
    await openChapter();
    typeAfter('Second scene.', ' Gulls.');
    await vi.advanceTimersByTimeAsync(3100);
    expect(queuedSceneIds()).toEqual(['s2']);
    expect(back.calls.some((c) => c.command === 'index_scene')).toBe(false);
    await useEditorStore.getState().switchChapter('c-other');
    await vi.waitFor(
      () => expect(back.calls.filter((c) => c.command === 'index_scene').map((c) => c.args)).toEqual([{ projectId: 'p1', sceneId: 's2' }]),
      { timeout: 10_000 },
    );
  });

  it('a failed save keeps the text unsaved with the failure shown, and the next attempt stores it', async () => {
    let refuse = true;
    const written: Record<string, string> = {};
    await openChapter({
      write_manuscript: (args) => {
        if (refuse) throw { type: 'invalid', message: 'Invalid project: Book is locked' };
        written[args.manuscriptPath as string] = args.content as string;
        return null;
      },
    });
    typeAfter('Third scene.', ' Rain.');
    await vi.advanceTimersByTimeAsync(3100);
    const state = useEditorStore.getState();
    expect([state.hasDirtyEdits, state.saveError, state.error]).toEqual([true, 'Invalid project: Book is locked', null]);
    expect(editor.getText()).toContain('Third scene. Rain.');
    expect(archive).not.toHaveBeenCalled();
    refuse = false;
    expect(await useEditorStore.getState().save()).toBe(true);
    expect(written['manuscripts/s3.md']).toBe('<p>Third scene. Rain.</p>');
    expect(useEditorStore.getState().saveError).toBeNull();
  });

  it('switching chapter saves first and stays put when that save fails', async () => {
    await openChapter({ write_manuscript: () => Promise.reject('disk full') });
    typeAfter('First scene', ' More.');
    await useEditorStore.getState().switchChapter('c-other');
    expect(useEditorStore.getState().activeChapterId).toBe('c1');
    expect(useEditorStore.getState().saveError).toBe('disk full');
    expect(snapshots).toEqual([]);
  });

  it('text typed before the editor went away is still written by the next save', async () => {
    const files = await openChapter();
    typeAfter('First scene.', ' Late.');
    attachEditor(null);
    expect(await useEditorStore.getState().save()).toBe(true);
    expect(files['manuscripts/s1.md']).toBe('<p>First scene. Late.</p>');
  });

  it('a locked book never writes', async () => {
    await openChapter({}, 'final');
    typeAfter('First scene', ' x');
    await vi.advanceTimersByTimeAsync(5000);
    expect(await useEditorStore.getState().save()).toBe(true);
    expect(writes()).toHaveLength(0);
  });
});

describe('a chapter still building', () => {
  it('a save and the deleted-scene check wait for the scenes still coming, and then no scene is removed or blanked', async () => {
    const files = await openChapter();
    // Shown again one scene per slice, each slice held back until the test lets it in.
    const slices: Array<() => void> = [];
    showChapter(editor, { sliceChars: 1, schedule: (next) => slices.push(next) });
    expect(breakIds()).toEqual(['s1']);
    typeAfter('First scene.', ' Gulls.');
    let saved: boolean | null = null;
    void flushPendingSaves().then(() => (saved = true));
    // The deleted-scene check (500 ms) and the save (3 s) come due meanwhile.
    await vi.advanceTimersByTimeAsync(6000);
    expect([saved, writes().length, deletes().length]).toEqual([null, 0, 0]);
    slices.shift()!();
    await vi.advanceTimersByTimeAsync(1000);
    expect([breakIds(), saved, writes().length]).toEqual([['s1', 's2'], null, 0]);
    slices.shift()!();
    await vi.advanceTimersByTimeAsync(4000);
    expect([breakIds(), saved, slices.length]).toEqual([['s1', 's2', 's3'], true, 0]);
    expect(writes().map((call) => call.args.manuscriptPath)).toEqual(['manuscripts/s1.md']);
    expect([files['manuscripts/s1.md'], files['manuscripts/s2.md'], files['manuscripts/s3.md']]).toEqual(['<p>First scene. Gulls.</p>', '<p>Second scene.</p>', '<p>Third scene.</p>']);
    expect([deletes().length, useEditorStore.getState().scenes.map((s) => s.id)]).toEqual([0, ['s1', 's2', 's3']]);
  });

  it('a build that is replaced before its last slice lets the waiting save go on with the new one', async () => {
    await openChapter();
    const slices: Array<() => void> = [];
    showChapter(editor, { sliceChars: 1, schedule: (next) => slices.push(next) });
    typeAfter('First scene.', ' Gulls.');
    let saved: boolean | null = null;
    void useEditorStore.getState().save().then((result) => (saved = result));
    await vi.advanceTimersByTimeAsync(100);
    showChapter(editor, { upTo: 'all' });
    await vi.advanceTimersByTimeAsync(100);
    slices.shift()!();
    expect([saved, breakIds()]).toEqual([true, ['s1', 's2', 's3']]);
  });
});

describe('guards of the chapter document', () => {
  it('refuses a typed removal of a scene break but lets the program replace the chapter', async () => {
    await openChapter();
    const breaks = () => editor.getHTML().match(/data-scene-break/g)?.length ?? 0;
    expect(breaks()).toBe(3);
    editor.commands.setTextSelection({ from: 0, to: editor.state.doc.content.size });
    editor.commands.deleteSelection();
    expect(breaks()).toBe(3);
    editor.commands.selectAll();
    editor.view.dispatch(editor.state.tr.deleteSelection());
    expect(breaks()).toBe(3);
    showChapter(editor);
    expect(breaks()).toBe(3);
  });

  it('typed text does not continue an AI-authored run, but joins a note anchor at its end', () => {
    editor = new Editor({
      element: document.createElement('div'),
      extensions: chapterExtensions(),
      content: '<p><span data-ai-authored="true">model</span> and <span data-note-id="n1">note</span></p>',
    });
    const inside = 4;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside)));
    editor.view.dispatch(editor.state.tr.insertText('X'));
    const noteEnd = editor.state.doc.content.size - 1;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, noteEnd)));
    editor.view.dispatch(editor.state.tr.insertText('s'));
    expect(editor.getHTML()).toBe(
      '<p><span data-ai-authored="true">mod</span>X<span data-ai-authored="true">el</span> and <span data-note-id="n1">notes</span></p>',
    );
  });
});

describe('find and replace', () => {
  const open = (html: string) => {
    editor = new Editor({ element: document.createElement('div'), extensions: chapterExtensions([SearchReplace]), content: html });
  };

  it.each([
    ['The theme', 'the', 2],
    ['<p>half<strong>bold</strong></p>', 'fbo', 0],
    ['<p>aaa</p>', 'aa', 2],
    ['<p>x</p>', '', 0],
  ])('%s, searching %j, finds %i', (html, term, count) => {
    open(html);
    setSearchTerm(editor, term);
    expect(searchState(editor).results).toHaveLength(count);
    expect(searchState(editor).currentIndex).toBe(count ? 0 : -1);
  });

  it('replacing the second of three keeps number 2 current; replace all with nothing deletes every one', () => {
    open('<p>sea one sea two sea three</p>');
    setSearchTerm(editor, 'sea');
    moveResult(editor, 1);
    setReplaceTerm(editor, 'tide');
    replaceCurrent(editor);
    expect(editor.getText()).toBe('sea one tide two sea three');
    expect([searchState(editor).results.length, searchState(editor).currentIndex]).toEqual([2, 1]);
    moveResult(editor, 1);
    expect(searchState(editor).currentIndex).toBe(0);
    setReplaceTerm(editor, '');
    replaceAll(editor);
    expect(editor.getText()).toBe(' one tide two  three');
    expect(searchState(editor).results).toEqual([]);
    clearSearch(editor);
    expect(searchState(editor).searchTerm).toBe('');
  });
});

describe('reviewing an AI rewrite', () => {
  const review = () => new Editor({ element: document.createElement('div'), extensions: reviewExtensions() });

  it('Accept replaces exactly the selected words, writes at once, keeps the AI mark and takes the snapshot', async () => {
    const files = await openChapter();
    const snapshot = editor.getHTML();
    let from = -1;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === 'Second scene.') from = pos + 'Second '.length;
    });
    const reviewer = review();
    useDiffStore.getState().enterDiffMode(snapshot, { aiHtml: '<p>tale</p>', from, to: from + 'scene'.length, hasSelection: true });
    buildReview(reviewer, snapshot, useDiffStore.getState().request!);
    expect(reviewer.getHTML()).toContain('<div data-diff-deletion="true" class="diff-deletion" contenteditable="false"></div><p>Second <span data-ai-authored="true"><span data-diff-addition="true" class="diff-addition">tale</span></span>.</p>');
    const deletions: string[] = [];
    reviewer.state.doc.forEach((node) => node.type.name === 'diffDeletion' && deletions.push(String(node.attrs.html)));
    expect(deletions).toEqual(['scene']);
    await acceptReview(acceptedHtml(reviewer));
    expect(writes().map((call) => call.args.manuscriptPath)).toEqual(['manuscripts/s2.md']);
    expect(files['manuscripts/s2.md']).toBe('<p>Second <span data-ai-authored="true">tale</span>.</p>');
    expect(snapshots).toEqual(['Accepted AI suggestion']);
    expect(archive).toHaveBeenCalled();
    expect(useDiffStore.getState().active).toBe(false);
    reviewer.destroy();
  });

  it('Reject writes nothing', async () => {
    await openChapter();
    useDiffStore.getState().enterDiffMode(editor.getHTML(), { aiHtml: '<p>x</p>', from: 3, to: 5, hasSelection: true });
    exitDiffMode();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(writes()).toHaveLength(0);
    expect(snapshots).toEqual([]);
  });
});

describe('scene breaks removed by the program', () => {
  it('an accepted rewrite across a break merges the later scene into the earlier one and deletes it', async () => {
    const files = await openChapter({ delete_scene: () => null, delete_manuscript: () => null });
    const snapshot = editor.getHTML();
    let from = -1;
    let to = -1;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === 'Second scene.') from = pos;
      if (node.isText && node.text === 'Third scene.') to = pos + node.nodeSize;
    });
    const reviewer = new Editor({ element: document.createElement('div'), extensions: reviewExtensions() });
    buildReview(reviewer, snapshot, { aiHtml: '<p>Both at once.</p>', from, to, hasSelection: true });
    await acceptReview(acceptedHtml(reviewer));
    await vi.advanceTimersByTimeAsync(600);
    expect(files['manuscripts/s2.md']).toBe('<p><span data-ai-authored="true">Both at once.</span></p>');
    expect(back.calls.filter((c) => c.command === 'delete_scene').map((c) => c.args.id)).toEqual(['s3']);
    expect(useEditorStore.getState().scenes.map((s) => s.id)).toEqual(['s1', 's2']);
    expect(useEditorStore.getState().hasDirtyEdits).toBe(false);
    reviewer.destroy();
  });

  it('Enter at the end of a scene adds a paragraph before the next break; Ctrl+A selects the scene', async () => {
    await openChapter();
    typeAfter('Second scene.', '');
    press({ key: 'Enter' });
    const html = editor.getHTML();
    expect(html.indexOf('<p>Second scene.</p><p></p><div data-scene-break')).toBeGreaterThan(0);
    typeAfter('Third scene.', '');
    press({ key: 'a', ctrlKey: true });
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to)).toBe('Third scene.');
  });
});
