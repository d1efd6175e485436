import { beforeEach, describe, expect, it } from 'vitest';
import { useEditorStore } from '../model/editorStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { book, chapter, scene } from '../test/workspaceData';
import { useWorkspaceStore } from '../model/workspaceStore';
import { useBookSummaryStore } from './bookSummaryStore';
import { EMPTY_SUMMARY, summariseChapterInEditor, writeChapterSummaryWithAi, writeSceneSummaryWithAi } from '../model/summaries';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A back end that answers each summary from `answers` (by target id; a function may hold it). */
function backEnd(answers: Record<string, string | (() => Promise<string>)>) {
  const fake = fakeBackEnd({
    generate_ai_summary: (args) => {
      const answer = answers[args.targetId as string] ?? `Summary of ${args.targetId}`;
      return typeof answer === 'function' ? answer() : answer;
    },
    update_scene: () => null,
    update_chapter: () => null,
    update_book: () => null,
    set_synopsis_stale: () => null,
    get_workspace_data: () => {
      const { books, chapters, scenes } = useWorkspaceStore.getState();
      return { books, chapters, scenes };
    },
  });
  const asked = () => fake.calls.filter((c) => c.command === 'generate_ai_summary').map((c) => `${c.args.targetType}:${c.args.targetId}`);
  const written = (command: string) => fake.calls.filter((c) => c.command === command);
  return { fake, asked, written };
}

const words = { word_count: 120 };

beforeEach(() => {
  useEditorStore.setState({ books: [], chapters: [], scenes: [] });
  useBookSummaryStore.setState({ progress: {}, errors: {} });
  useWorkspaceStore.setState({ projectId: 'p', error: null, books: [], chapters: [], scenes: [] });
});

describe('the Workspace sidebar single button', () => {
  it('stores a scene synopsis with its other fields and clears its stale flag', async () => {
    const { written } = backEnd({ s1: '  • Mara finds the key.  ' });
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0)], scenes: [scene('s1', 'c1', 0, { ...words, synopsis_stale: true, tags: '["x"]' })] });
    expect(await writeSceneSummaryWithAi('p', 's1')).toBe('  • Mara finds the key.  ');
    expect(written('update_scene')[0].args).toMatchObject({ id: 's1', synopsis: '  • Mara finds the key.  ', tags: '["x"]' });
    expect(useWorkspaceStore.getState().scenes[0]).toMatchObject({ synopsis: '  • Mara finds the key.  ', synopsis_stale: false, tags: '["x"]' });
  });

  it('a blank answer writes nothing and says so', async () => {
    const { written } = backEnd({ c1: '  \n', s1: '' });
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0, { name: 'One' })], scenes: [scene('s1', 'c1', 0, words)] });
    await expect(writeChapterSummaryWithAi('p', 'c1')).rejects.toBe(EMPTY_SUMMARY);
    await expect(writeSceneSummaryWithAi('p', 's1')).rejects.toBe(EMPTY_SUMMARY);
    expect(EMPTY_SUMMARY).toBe('AI returned an empty response — check your summarise model in Settings → AI');
    expect(written('update_chapter')).toEqual([]);
    expect(written('update_scene')).toEqual([]);
  });

  it('a chapter summary is written with the stored name', async () => {
    const { written } = backEnd({ c1: 'It rains.' });
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0, { name: 'One' })] });
    await writeChapterSummaryWithAi('p', 'c1');
    expect(written('update_chapter')[0].args).toEqual({ projectId: 'p', id: 'c1', name: 'One', summary: 'It rains.' });
  });
});

describe('the book cascade', () => {
  const workspace = () =>
    useWorkspaceStore.setState({
      books: [book('b1', { name: 'Tide', status: 'draft', concept: 'C', blurb: 'B', synopsis: 'Old' })],
      chapters: [chapter('c2', 2, { name: 'Two' }), chapter('fm', 0, { chapter_type: 'front_matter' }), chapter('c1', 1, { name: 'One', summary: '' }), chapter('c3', 3, { name: 'Three', summary: 'Has one' })],
      scenes: [
        scene('fm1', 'fm', 0, words),
        scene('fm2', 'fm', 1, words),
        scene('s1', 'c1', 0, words),
        scene('s2', 'c1', 1, { ...words, synopsis: 'Kept' }),
        scene('s3', 'c1', 2, words),
        scene('s4', 'c2', 0, words),
        scene('s5', 'c3', 0, { word_count: 0 }),
        scene('s6', 'c3', 1, words),
      ],
    });

  it('asks for the missing scenes, then chapters, then the book; single-scene chapters and front matter chapters are skipped', async () => {
    const { asked, written } = backEnd({ s3: '   ' });
    workspace();
    await useBookSummaryStore.getState().run('p', 'b1', 'cascade');
    // Front-matter pages of more than one scene are scenes like any other; only the chapter step skips front matter.
    expect(asked()).toEqual(['scene:fm1', 'scene:fm2', 'scene:s1', 'scene:s3', 'scene:s6', 'chapter:c1', 'chapter:c2', 'book:b1']);
    expect(written('update_scene').map((c) => c.args.id)).toEqual(['fm1', 'fm2', 's1', 's6']);
    expect(written('update_book')[0].args).toEqual({ projectId: 'p', id: 'b1', name: 'Tide', status: 'draft', synopsis: 'Summary of b1', concept: 'C', blurb: 'B' });
    expect(useBookSummaryStore.getState().errors.b1).toBe('Completed with 1 failed — check your summarise model in Settings → AI');
    expect(useBookSummaryStore.getState().progress).toEqual({});
  });

  it('"Book Synopsis only" makes one call and replaces a filled synopsis; a blank one is an error', async () => {
    const { asked, written } = backEnd({});
    workspace();
    await useBookSummaryStore.getState().run('p', 'b1', 'synopsis');
    expect(asked()).toEqual(['book:b1']);
    expect(written('update_book')[0].args.synopsis).toBe('Summary of b1');
    backEnd({ b1: '' });
    await useBookSummaryStore.getState().run('p', 'b1', 'synopsis');
    expect(useBookSummaryStore.getState().errors.b1).toBe('AI returned an empty response for the book synopsis');
  });

  it('a cancel during the third of five scenes lets that call finish and be written, and makes no further call', async () => {
    let release: (text: string) => void = () => {};
    const { asked, written, fake } = backEnd({ s3: () => new Promise((resolve) => (release = resolve)) });
    useWorkspaceStore.setState({
      books: [book('b1')],
      chapters: [chapter('c1', 0)],
      scenes: ['s1', 's2', 's3', 's4', 's5'].map((id, index) => scene(id, 'c1', index, words)),
    });
    const running = useBookSummaryStore.getState().run('p', 'b1', 'cascade');
    await settle();
    await settle();
    expect(useBookSummaryStore.getState().progress.b1).toEqual({ loading: true, progress: 'Scene summaries (3/5)…', cancelled: false });
    useBookSummaryStore.getState().cancel('b1');
    expect(useBookSummaryStore.getState().progress.b1.cancelled).toBe(true);
    release('Third.');
    await running;
    expect(asked()).toEqual(['scene:s1', 'scene:s2', 'scene:s3']);
    expect(written('update_scene').map((c) => c.args.id)).toEqual(['s1', 's2', 's3']);
    expect(useBookSummaryStore.getState().errors.b1).toBeNull();
    expect(fake.calls.some((c) => c.command === 'get_workspace_data')).toBe(true);
    expect(useBookSummaryStore.getState().progress.b1).toBeUndefined();
  });
});

describe("the Editor's chapter action", () => {
  const four = () => ['s1', 's2', 's3', 's4'].map((id, index) => scene(id, 'c1', index, { ...words, synopsis: id === 's4' ? 'Had one' : '' }));

  it('one blank scene of four: three written, the chapter summarised, "Done (1 scene failed)"', async () => {
    const { asked, written } = backEnd({ s2: '' });
    const scenes = four();
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0)], scenes });
    useEditorStore.setState({ chapters: [chapter('c1', 0)], scenes });
    const steps: string[] = [];
    const outcome = await summariseChapterInEditor('p', { id: 'c1', title: 'Typed title' }, scenes, 'all', (text) => steps.push(text));
    expect(asked()).toEqual(['scene:s1', 'scene:s2', 'scene:s3', 'scene:s4', 'chapter:c1']);
    expect(written('update_scene').map((c) => c.args.id)).toEqual(['s1', 's3', 's4']);
    expect(written('set_synopsis_stale').map((c) => c.args)).toEqual(['s1', 's3', 's4'].map((id) => ({ projectId: 'p', id, stale: false })));
    expect(written('update_chapter')[0].args).toEqual({ projectId: 'p', id: 'c1', name: 'Typed title', summary: 'Summary of c1' });
    expect(steps).toEqual(['Scene synopses (1/4)…', 'Scene synopses (2/4)…', 'Scene synopses (3/4)…', 'Scene synopses (4/4)…', 'Chapter summary…']);
    expect(outcome).toEqual({ summary: 'Summary of c1', error: 'Done (1 scene failed)' });
    expect(useEditorStore.getState().scenes.map((s) => s.synopsis)).toEqual(['Summary of s1', '', 'Summary of s3', 'Summary of s4']);
  });

  it.each([
    ['chapter', ['chapter:c1']],
    ['missing', ['scene:s1', 'scene:s2', 'scene:s3', 'chapter:c1']],
  ] as const)('"%s" asks for %j', async (choice, calls) => {
    const { asked } = backEnd({});
    const scenes = four();
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0)], scenes });
    await summariseChapterInEditor('p', { id: 'c1', title: 'T' }, scenes, choice, () => {});
    expect(asked()).toEqual(calls);
  });

  it('a blank chapter answer writes no chapter; two failed scenes are plural', async () => {
    const { written } = backEnd({ c1: ' ', s1: '', s2: '' });
    const scenes = four();
    useWorkspaceStore.setState({ chapters: [chapter('c1', 0)], scenes });
    expect(await summariseChapterInEditor('p', { id: 'c1', title: 'T' }, scenes, 'all', () => {})).toEqual({ summary: null, error: 'AI returned an empty response' });
    expect(written('update_chapter')).toEqual([]);
    backEnd({ s1: '', s2: '' });
    expect((await summariseChapterInEditor('p', { id: 'c1', title: 'T' }, scenes, 'all', () => {})).error).toBe('Done (2 scenes failed)');
  });
});
