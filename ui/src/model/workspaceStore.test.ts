import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { sceneStamp } from './sceneStamp';
import { useProjectStore } from './projectStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { sampleWorkspace } from '../test/workspaceData';
import { useWorkspaceStore } from './workspaceStore';
import { whileTreeIsRead } from './workspaceTree';

const MUTATING = ['write_manuscript', 'update_scene', 'set_synopsis_stale', 'delete_scene', 'add_reader_note', 'delete_reader_note'];

function setUp(files: Record<string, string | Error>, extra: Record<string, Handler> = {}) {
  const data = sampleWorkspace();
  data.scenes = data.scenes.map((s) =>
    s.id === 's1'
      ? { ...s, synopsis: 'Nets.', character_ids: '["a","b"]', tags: '["dawn"]', pov_character_id: 'a' }
      : s.id === 's2'
        ? { ...s, synopsis: ' Bells ', character_ids: '["b","c"]', tags: '["dawn","sea"]', item_ids: '["i1"]', pov_character_id: 'c' }
        : s,
  );
  const back = fakeBackEnd({
    get_workspace_data: () => data,
    read_manuscript: (args) => {
      const file = files[String(args.manuscriptPath)];
      if (file instanceof Error) throw { type: 'io', message: 'IO error: stream did not contain valid UTF-8' };
      return file ?? '';
    },
    get_notes_for_scene: (args) =>
      args.sceneId === 's2' ? [{ id: 'n-old', scene_id: 's2', note_type: 'todo', color: 'blue', content: 'Check tide', anchor_text: 'Bells', anchor_offset: 0, anchor_length: 5 }] : [],
    add_reader_note: (args) => ({ id: 'n-new', scene_id: args.sceneId }),
    write_manuscript: () => null,
    update_scene: () => null,
    set_synopsis_stale: () => null,
    delete_reader_note: () => null,
    delete_scene: () => null,
    ...extra,
  });
  return back;
}

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject() });
});

afterEach(() => {
  useWorkspaceStore.getState().reset();
  setTransport(null);
});

describe('mergeScenes', () => {
  it('joins the texts into the first scene, moves the notes there under new ids and then deletes the others', async () => {
    const back = setUp({ 'manuscripts/s1.md': '<p>Nets.</p>', 'manuscripts/s2.md': '<p><span data-note-id="n-old">Bells</span> rang.</p>' });
    await useWorkspaceStore.getState().loadWorkspace('p1');
    expect(await useWorkspaceStore.getState().mergeScenes('p1', ['s2', 's1'], { pov_character_id: 'c' })).toBe(true);
    const calls = back.calls.map((call) => call.command).filter((command) => MUTATING.includes(command));
    expect(calls).toEqual(['add_reader_note', 'write_manuscript', 'update_scene', 'set_synopsis_stale', 'delete_reader_note', 'delete_scene']);
    const note = back.calls.find((call) => call.command === 'add_reader_note')!.args;
    expect(note).toMatchObject({ sceneId: 's1', noteType: 'todo', color: 'blue', content: 'Check tide', anchorText: 'Bells' });
    expect(back.calls.find((call) => call.command === 'write_manuscript')!.args).toEqual({
      projectId: 'p1',
      manuscriptPath: 'manuscripts/s1.md',
      content: '<p>Nets.</p>\n<p><span data-note-id="n-new">Bells</span> rang.</p>',
      baseStamp: sceneStamp('<p>Nets.</p>'),
    });
    expect(back.calls.find((call) => call.command === 'update_scene')!.args).toMatchObject({
      id: 's1',
      synopsis: 'Nets. | Bells',
      povCharacterId: 'c',
      characterIds: '["a","b","c"]',
      itemIds: '["i1"]',
      tags: '["dawn","sea"]',
    });
    expect(back.calls.find((call) => call.command === 'delete_reader_note')!.args.id).toBe('n-old');
    expect(back.calls.find((call) => call.command === 'delete_scene')!.args).toMatchObject({ id: 's2', chapterId: 'c1' });
  });

  it('changes nothing when one of the files cannot be read', async () => {
    const back = setUp({ 'manuscripts/s1.md': '<p>Nets.</p>', 'manuscripts/s2.md': new Error('unreadable') });
    await useWorkspaceStore.getState().loadWorkspace('p1');
    expect(await useWorkspaceStore.getState().mergeScenes('p1', ['s1', 's2'], {})).toBe(false);
    expect(back.calls.filter((call) => MUTATING.includes(call.command))).toEqual([]);
    expect(useWorkspaceStore.getState().error).toBe('IO error: stream did not contain valid UTF-8');
    expect(useWorkspaceStore.getState().scenes.map((s) => s.id)).toContain('s2');
  });

  it('takes the note copies away again when the merged text cannot be written', async () => {
    const back = setUp(
      { 'manuscripts/s1.md': '<p>Nets.</p>', 'manuscripts/s2.md': '<p><span data-note-id="n-old">Bells</span></p>' },
      {
        write_manuscript: () => {
          throw { type: 'invalid', message: 'Invalid project: Book is locked' };
        },
      },
    );
    await useWorkspaceStore.getState().loadWorkspace('p1');
    expect(await useWorkspaceStore.getState().mergeScenes('p1', ['s1', 's2'], {})).toBe(false);
    const mutating = back.calls.filter((call) => MUTATING.includes(call.command));
    expect(mutating.map((call) => [call.command, call.args.id ?? null])).toEqual([
      ['add_reader_note', null],
      ['write_manuscript', null],
      ['delete_reader_note', 'n-new'],
    ]);
  });
});

describe('optimistic changes', () => {
  it('snapshots a status change and reads the stored state again after a failure', async () => {
    let refuse = false;
    const snapshots: string[] = [];
    const back = fakeBackEnd({
      get_workspace_data: () => sampleWorkspace(),
      update_book: () => {
        if (refuse) throw { type: 'invalid', message: 'Invalid project: nope' };
        return null;
      },
      commit_all_changes: (args) => {
        snapshots.push(String(args.message));
        return 'no-changes';
      },
    });
    const store = useWorkspaceStore.getState();
    await store.loadWorkspace('p1');
    expect(await store.updateBook('p1', 'b1', 'Tidewater', 'revision', '', '', '')).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(snapshots).toEqual(['Status changed to revision']);
    refuse = true;
    expect(await store.updateBook('p1', 'b1', 'Renamed', 'revision', '', '', '')).toBe(false);
    expect(useWorkspaceStore.getState().books[0].name).toBe('Book b1');
    expect(useWorkspaceStore.getState().error).toBe('Invalid project: nope');
    expect(back.calls.filter((call) => call.command === 'get_workspace_data')).toHaveLength(2);
  });
});

describe('moveScene', () => {
  it('closes up the source chapter and opens the place in the target, as the stored rows do', async () => {
    fakeBackEnd({ get_workspace_data: () => sampleWorkspace(), move_scene: () => null });
    const store = useWorkspaceStore.getState();
    await store.loadWorkspace('p1');
    await store.moveScene('p1', 's4', 'c1', 1);
    const order = (chapterId: string) =>
      useWorkspaceStore.getState().scenes.filter((s) => s.chapter_id === chapterId).sort((a, b) => a.sort_order - b.sort_order).map((s) => [s.id, s.sort_order]);
    expect(order('c1')).toEqual([['s1', 0], ['s4', 1], ['s2', 2]]);
    expect(order('c3')).toEqual([['s5', 0]]);
  });
});

describe('work done while the board reads its tree', () => {
  afterEach(() => useWorkspaceStore.getState().reset());

  it('runs behind the call once the read is asked for, at once when the tree is held, never once cancelled', async () => {
    let answer: () => void = () => {};
    const back = fakeBackEnd({ get_workspace_data: () => new Promise((resolve) => (answer = () => resolve(sampleWorkspace()))) });
    const ran: string[] = [];
    whileTreeIsRead(() => ran.push(`waiting, ${back.calls.length} call asked`));
    const cancelled = whileTreeIsRead(() => ran.push('cancelled'));
    cancelled();
    expect(ran).toEqual([]);
    const loading = useWorkspaceStore.getState().loadWorkspace('p1');
    expect(ran).toEqual([]);
    await expect.poll(() => ran).toEqual(['waiting, 1 call asked']);
    whileTreeIsRead(() => ran.push('asked while reading'));
    await expect.poll(() => ran.length).toBe(2);
    answer();
    await loading;
    whileTreeIsRead(() => ran.push('held'));
    expect(ran).toEqual(['waiting, 1 call asked', 'asked while reading', 'held']);
  });
});
