import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { fakeBackEnd } from '../test/fakeBackEnd';
import {
  chapterEntries,
  extractionChapters,
  fileNameOf,
  finaliseArguments,
  isAcceptedFile,
  useImportStore,
} from './importStore';
import { character } from './testRecords';
import type { ExtractionResult, ParsedManuscript } from './types';
import { frontMatterExcerpt } from './wizardSteps';

const relationship = (a: string, b: string, type = 'ally') => ({
  character_a: a,
  character_b: b,
  relationship_type: type,
  label: '',
  description: '',
});

function result(extra: Partial<ExtractionResult> = {}): ExtractionResult {
  return { characters: [], locations: [], items: [], events: [], ...extra };
}

const EMPTY: ParsedManuscript = { title: '', front_matter: '', word_count: 0, estimated_tokens: 0, markers_detected: false, chapters: [] };

const parsed: ParsedManuscript = {
  title: 'Harbour Lights',
  front_matter: '',
  word_count: 6,
  estimated_tokens: 0,
  markers_detected: false,
  chapters: [
    { title: 'One', content: 'whole one', word_count: 2, scenes: [] },
    {
      title: 'Two',
      content: '',
      word_count: 4,
      scenes: [
        { title: 'A', content: 'first\nscene', word_count: 2 },
        { title: '', content: 'second scene', word_count: 2 },
      ],
    },
  ],
};

beforeEach(() => useImportStore.getState().open());
afterEach(() => {
  useImportStore.getState().close();
  setTransport(null);
});

describe('import store', () => {
  it('names files and accepts only the manuscript types', () => {
    expect(['/a/b.docx', 'C:\\x\\y.md', '/a/', ''].map(fileNameOf)).toEqual(['b.docx', 'y.md', 'Unknown', 'Unknown']);
    expect(['a.doc', 'A.DOCX', 'b.Md', 'noext', 'x.pdf.zip'].map(isAcceptedFile)).toEqual([
      false,
      true,
      true,
      false,
      false,
    ]);
  });

  it('parses a file into editable chapters and proposes its title', async () => {
    const backEnd = fakeBackEnd({ parse_manuscript: () => parsed });
    await useImportStore.getState().parseFile('/home/a/Harbour.docx');
    const state = useImportStore.getState();
    expect(backEnd.calls).toEqual([
      { command: 'parse_manuscript', args: { filePath: '/home/a/Harbour.docx', onEvent: expect.anything() } },
    ]);
    expect(state.step).toBe('structure');
    expect([state.projectName, state.bookTitle, state.fileName]).toEqual(['Harbour Lights', 'Harbour Lights', 'Harbour.docx']);
    expect(state.chapters[0].scenes).toEqual([{ title: '', content: 'whole one', word_count: 2 }]);
    expect(state.chapters[1].preview).toBe('first scene');
    expect(extractionChapters(state.chapters)).toEqual([
      { title: 'One', content: 'whole one' },
      { title: 'Two', content: 'first\nscene\n\nsecond scene' },
    ]);
    useImportStore.getState().toggleExcluded(0);
    expect(extractionChapters(useImportStore.getState().chapters).map((chapter) => chapter.title)).toEqual(['Two']);
  });

  it('keeps a parse failure as text and stays on the upload step', async () => {
    fakeBackEnd({ parse_manuscript: () => Promise.reject({ type: 'invalid', message: 'Invalid project: bad file' }) });
    await useImportStore.getState().parseFile('/a.txt');
    expect(useImportStore.getState()).toMatchObject({ step: 'upload', isLoading: false, error: 'Invalid project: bad file' });
  });

  it('shows excerpts as text, without the importer\'s markers', () => {
    const content = '{{b}}1.{{/b}} Sir Walter, {{i}}of Kellynch{{/i}}\n## The Beginning';
    const [entry] = chapterEntries({ ...EMPTY, chapters: [{ title: 'x', content, word_count: 5, scenes: [] }] });
    expect(entry.preview).toBe('1. Sir Walter, of Kellynch The Beginning');
    expect(frontMatterExcerpt('# {{b}}Persuasion{{/b}}\n{{i}}Jane Austen{{/i}}')).toBe('Persuasion Jane Austen');
  });

  it('cuts previews at 120 characters', () => {
    const long = 'é'.repeat(130);
    const [entry] = chapterEntries({ ...EMPTY, chapters: [{ title: 'x', content: long, word_count: 1, scenes: [] }] });
    expect(entry.preview).toBe(`${'é'.repeat(120)}…`);
  });
});

describe('review', () => {
  it('drops relationships whose ends are not characters and counts failed passes', () => {
    useImportStore.getState().setEntries(
      result({
        characters: [character('Anna', { aliases: ['Annie'] }), character('Boris')],
        relationships: [relationship('annie', 'Boris'), relationship('Anna', 'Ghost')],
        failed_passes: 2,
      }),
    );
    const state = useImportStore.getState();
    expect(state.relationships).toEqual([{ ...relationship('annie', 'Boris'), changes: [], accepted: true }]);
    expect(state.failedPasses).toBe(2);
    expect(state.chapterEntities).toEqual([]);
  });

  it('merges Bob into Robert and rejects the relationship that became a self-relationship', () => {
    const store = useImportStore.getState();
    store.setEntries(
      result({
        characters: [
          character('Robert', { aliases: ['bob'], mentions: 3 }),
          character('Bob', { description: 'A sailor', aliases: ['Bobby', 'robert'], mentions: 2 }),
          character('Cora'),
        ],
        relationships: [relationship('Bob', 'Robert'), relationship('Cora', 'BOB', 'rival')],
      }),
    );
    store.mergeInto('characters', 1, 0);
    const state = useImportStore.getState();
    expect(state.characters.map((entry) => entry.name)).toEqual(['Robert', 'Cora']);
    expect(state.characters[0]).toMatchObject({ aliases: ['bob', 'Bobby'], mentions: 5, description: 'A sailor' });
    expect(state.relationships.map((entry) => [entry.character_a, entry.character_b, entry.accepted])).toEqual([
      ['Robert', 'Robert', false],
      ['Cora', 'Robert', true],
    ]);
  });

  it('renaming keeps the old name as an alias and renames relationship ends', () => {
    const store = useImportStore.getState();
    store.setEntries(
      result({
        characters: [character('Anna'), character('Boris')],
        relationships: [relationship('ANNA', 'Boris')],
      }),
    );
    store.updateName('characters', 0, 'Anna Grey');
    const state = useImportStore.getState();
    expect(state.characters[0]).toMatchObject({ name: 'Anna Grey', aliases: ['Anna'] });
    expect(state.relationships[0]).toMatchObject({ character_a: 'Anna Grey', character_b: 'Boris' });
  });

  it('flips both directions of a pair, each from its own state', () => {
    const store = useImportStore.getState();
    store.setEntries(
      result({
        characters: [character('Anna'), character('Boris')],
        relationships: [relationship('Anna', 'Boris'), relationship('boris', 'anna', 'rival')],
      }),
    );
    store.toggleAccepted('relationships', 1);
    store.toggleRelationshipPair('Anna', 'Boris');
    expect(useImportStore.getState().relationships.map((entry) => entry.accepted)).toEqual([false, true]);
  });

  it('finalises only accepted entries, with the chapter entities unchanged', () => {
    const store = useImportStore.getState();
    const chapters = [{ chapter_index: 0, character_names: ['Anna'], location_names: [], item_names: [] }];
    store.setEntries(
      result({
        characters: [character('Anna'), character('Boris')],
        locations: [{ name: 'Mill', location_type: '', description: '', mentions: 1 }],
        events: [{ name: 'Fire', description: 'd', chapter_index: 0 }],
        chapter_entities: chapters,
      }),
    );
    store.toggleAccepted('characters', 1);
    store.setAllAccepted('locations', false);
    const args = finaliseArguments(useImportStore.getState(), 'p1');
    expect(args).toEqual({
      projectId: 'p1',
      characters: [{ name: 'Anna', aliases: [], role: 'minor', description: '', personality: '', appearance: '' }],
      locations: [],
      items: [],
      events: [{ name: 'Fire', description: 'd' }],
      relationships: [],
      chapterEntities: chapters,
    });
  });
});
