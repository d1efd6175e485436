// The import wizard's shared state: the parsed manuscript, the chapters kept, the analysis and its review.
import { create } from 'zustand';
import { Channel, errorMessage } from '../ipc';
import type { finaliseImport } from '../ipc/calls';
import type {
  ChapterEntities,
  ExtractedCharacter,
  ExtractedEvent,
  ExtractedItem,
  ExtractedLocation,
  ExtractedRelationship,
  ExtractionResult,
  ParseEvent,
  FinaliseResult,
  ParsedManuscript,
} from './types';
import { parseManuscript } from '../ipc/calls';

export type ImportStep = 'upload' | 'structure' | 'creating' | 'save' | 'extracting' | 'review' | 'done';
export type EntityKind = 'characters' | 'locations' | 'items' | 'events';
export type ReviewKind = EntityKind | 'relationships';

export interface ChapterEntry {
  title: string;
  scenes: { title: string; content: string; word_count: number }[];
  word_count: number;
  excluded: boolean;
  preview: string;
}

type Accepted<T> = T & { accepted: boolean };
export type ReviewCharacter = Accepted<ExtractedCharacter>;
export type ReviewLocation = Accepted<ExtractedLocation>;
export type ReviewItem = Accepted<ExtractedItem>;
export type ReviewEvent = Accepted<ExtractedEvent>;
export type ReviewRelationship = Accepted<ExtractedRelationship>;

export const ACCEPTED_TYPES = ['txt', 'md', 'rtf', 'pdf', 'docx'];
export const ZERO_COUNTS: FinaliseResult = {
  characters_added: 0,
  locations_added: 0,
  items_added: 0,
  events_added: 0,
  relationships_added: 0,
};

interface ImportData {
  isOpen: boolean;
  step: ImportStep;
  filePath: string | null;
  fileName: string | null;
  parsed: ParsedManuscript | null;
  chapters: ChapterEntry[];
  bookTitle: string;
  projectName: string;
  isLoading: boolean;
  /** The pages read so far of a manuscript that reports them (a PDF). */
  parseProgress: { page: number; pages: number } | null;
  error: string | null;
  extractionProgress: { chunk: number; totalChunks: number } | null;
  characters: ReviewCharacter[];
  locations: ReviewLocation[];
  items: ReviewItem[];
  events: ReviewEvent[];
  relationships: ReviewRelationship[];
  chapterEntities: ChapterEntities[];
  /** Analysis requests that failed in the last run. */
  failedPasses: number;
  finaliseResult: FinaliseResult | null;
}

export interface ImportState extends ImportData {
  open(): void;
  close(): void;
  reset(): void;
  parseFile(filePath: string): Promise<void>;
  setBookTitle(text: string): void;
  setProjectName(text: string): void;
  setChapterTitle(index: number, title: string): void;
  toggleExcluded(index: number): void;
  setStep(step: ImportStep): void;
  setError(text: string | null): void;
  setProgress(progress: { chunk: number; totalChunks: number } | null): void;
  setEntries(result: ExtractionResult): void;
  setFinaliseResult(result: FinaliseResult | null): void;
  toggleAccepted(kind: ReviewKind, index: number): void;
  setAllAccepted(kind: ReviewKind, value: boolean): void;
  toggleRelationshipPair(a: string, b: string): void;
  updateName(kind: EntityKind, index: number, name: string): void;
  updateDescription(kind: EntityKind, index: number, description: string): void;
  removeAlias(characterIndex: number, aliasIndex: number): void;
  mergeInto(kind: EntityKind, from: number, into: number): void;
}

const initial: ImportData = {
  isOpen: false,
  step: 'upload',
  filePath: null,
  fileName: null,
  parsed: null,
  chapters: [],
  bookTitle: '',
  projectName: '',
  isLoading: false,
  parseProgress: null,
  error: null,
  extractionProgress: null,
  characters: [],
  locations: [],
  items: [],
  events: [],
  relationships: [],
  chapterEntities: [],
  failedPasses: 0,
  finaliseResult: null,
};

/** The last component of a path split at "/" and "\", or "Unknown". */
export function fileNameOf(path: string): string {
  const last = path.split(/[/\\]/).pop();
  return last ? last : 'Unknown';
}

/** Whether a dropped path ends in an accepted type. */
export function isAcceptedFile(path: string): boolean {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && ACCEPTED_TYPES.includes(path.slice(dot + 1).toLowerCase());
}

/** The text as an author reads it: without the importer's emphasis markers and heading marks. */
export function excerptText(text: string): string {
  return text.replace(/\{\{\/?[bi]\}\}/g, '').replace(/^#{1,6}[ \t]+/gm, '');
}

function previewOf(content: string): string {
  const characters = Array.from(excerptText(content));
  const head = characters.slice(0, 120).join('').replace(/\n/g, ' ');
  return characters.length >= 120 ? `${head}…` : head;
}

export function chapterEntries(parsed: ParsedManuscript): ChapterEntry[] {
  return parsed.chapters.map((chapter) => {
    const scenes =
      chapter.scenes.length > 0
        ? chapter.scenes.map((scene) => ({ title: scene.title, content: scene.content, word_count: scene.word_count }))
        : [{ title: '', content: chapter.content, word_count: chapter.word_count }];
    return {
      title: chapter.title,
      scenes,
      word_count: chapter.word_count,
      excluded: false,
      preview: previewOf(scenes[0]?.content ?? ''),
    };
  });
}

const lower = (text: string) => text.toLowerCase();
const blank = (value: unknown) => typeof value === 'string' && value.trim() === '';

/** F merged into T: F's name and aliases become T's aliases, mentions add up, T's blank texts take F's. */
function mergedEntry<T extends Record<string, unknown>>(into: T, from: T): T {
  const out: Record<string, unknown> = { ...into };
  const fromName = String(from.name ?? '');
  if (Array.isArray(out.aliases)) {
    const aliases = [...(out.aliases as string[])];
    if (fromName.trim() !== '' && !aliases.some((alias) => lower(alias) === lower(fromName))) aliases.push(fromName);
    if (Array.isArray(from.aliases)) {
      for (const alias of from.aliases as string[]) {
        const known = aliases.some((existing) => lower(existing) === lower(alias));
        if (!known && lower(alias) !== lower(String(out.name ?? ''))) aliases.push(alias);
      }
    }
    out.aliases = aliases;
  }
  if (typeof out.mentions === 'number' && typeof from.mentions === 'number') out.mentions = out.mentions + from.mentions;
  for (const key of Object.keys(from)) {
    if (key === 'name' || key === 'mentions' || key === 'aliases' || key === 'accepted') continue;
    if (blank(out[key]) && typeof from[key] === 'string' && !blank(from[key])) out[key] = from[key];
  }
  return out as T;
}

/** Relationship ends equal to `from` (without regard to case) take `to`; a self-relationship is rejected. */
function renameEnds(relationships: ReviewRelationship[], from: string, to: string): ReviewRelationship[] {
  if (from.trim() === '') return relationships;
  return relationships.map((relationship) => {
    const a = lower(relationship.character_a) === lower(from) ? to : relationship.character_a;
    const b = lower(relationship.character_b) === lower(from) ? to : relationship.character_b;
    if (a === relationship.character_a && b === relationship.character_b) return relationship;
    return { ...relationship, character_a: a, character_b: b, accepted: relationship.accepted && lower(a) !== lower(b) };
  });
}

export const useImportStore = create<ImportState>((set, get) => ({
  ...initial,

  open: () => set({ ...initial, isOpen: true }),
  close: () => set({ ...initial }),
  reset: () => set({ ...initial, isOpen: true }),

  parseFile: async (filePath) => {
    set({ isLoading: true, error: null, parseProgress: null });
    const events = new Channel<ParseEvent>((event) => {
      if (event.type === 'progress' && get().isLoading) set({ parseProgress: event.data });
    });
    try {
      const parsed = await parseManuscript({ filePath, onEvent: events });
      set({
        parsed,
        chapters: chapterEntries(parsed),
        filePath,
        fileName: fileNameOf(filePath),
        bookTitle: parsed.title,
        projectName: parsed.title,
        isLoading: false,
        parseProgress: null,
        step: 'structure',
      });
    } catch (error) {
      // A read cancelled by closing the wizard leaves the closed wizard as it is.
      if (get().isLoading) set({ isLoading: false, parseProgress: null, error: errorMessage(error) });
    } finally {
      events.close();
    }
  },
  setBookTitle: (bookTitle) => set({ bookTitle }),
  setProjectName: (projectName) => set({ projectName }),
  setChapterTitle: (index, title) =>
    set({ chapters: get().chapters.map((chapter, at) => (at === index ? { ...chapter, title } : chapter)) }),
  toggleExcluded: (index) =>
    set({
      chapters: get().chapters.map((chapter, at) => (at === index ? { ...chapter, excluded: !chapter.excluded } : chapter)),
    }),
  setStep: (step) => set({ step }),
  setError: (error) => set({ error }),
  setProgress: (extractionProgress) => set({ extractionProgress }),
  setEntries: (result) => {
    const characters = result.characters.map((entry) => ({ ...entry, accepted: true }));
    const known = new Set<string>();
    for (const character of characters) {
      known.add(lower(character.name));
      for (const alias of character.aliases) known.add(lower(alias));
    }
    const relationships = (result.relationships ?? [])
      .map((entry) => ({ ...entry, changes: entry.changes ?? [], accepted: true }))
      .filter((entry) => known.has(lower(entry.character_a)) && known.has(lower(entry.character_b)));
    set({
      characters,
      locations: result.locations.map((entry) => ({ ...entry, accepted: true })),
      items: result.items.map((entry) => ({ ...entry, accepted: true })),
      events: result.events.map((entry) => ({ ...entry, accepted: true })),
      relationships,
      chapterEntities: result.chapter_entities ?? [],
      failedPasses: result.failed_passes ?? 0,
    });
  },
  setFinaliseResult: (finaliseResult) => set({ finaliseResult }),

  toggleAccepted: (kind, index) => {
    const list = get()[kind] as { accepted: boolean }[];
    set({ [kind]: list.map((entry, at) => (at === index ? { ...entry, accepted: !entry.accepted } : entry)) });
  },
  setAllAccepted: (kind, value) => {
    const list = get()[kind] as { accepted: boolean }[];
    set({ [kind]: list.map((entry) => ({ ...entry, accepted: value })) });
  },
  toggleRelationshipPair: (a, b) => {
    const pair = (entry: ReviewRelationship) =>
      (lower(entry.character_a) === lower(a) && lower(entry.character_b) === lower(b)) ||
      (lower(entry.character_a) === lower(b) && lower(entry.character_b) === lower(a));
    set({
      relationships: get().relationships.map((entry) => (pair(entry) ? { ...entry, accepted: !entry.accepted } : entry)),
    });
  },
  updateName: (kind, index, name) => {
    const state = get();
    const list = state[kind] as { name: string; aliases?: string[] }[];
    const old = list[index]?.name;
    if (old === undefined) return;
    const next = list.map((entry, at) => {
      if (at !== index) return entry;
      // A renamed character keeps its old name as an alias, so its relationships and chapters still find it.
      if (kind === 'characters' && entry.aliases && old.trim() !== '' && lower(old) !== lower(name) &&
          !entry.aliases.some((alias) => lower(alias) === lower(old))) {
        return { ...entry, name, aliases: [...entry.aliases, old] };
      }
      return { ...entry, name };
    });
    const changes: Partial<ImportData> = { [kind]: next };
    if (kind !== 'events' && name.trim() !== '') {
      changes.relationships = state.relationships.map((entry) => ({
        ...entry,
        character_a: lower(entry.character_a) === lower(old) ? name : entry.character_a,
        character_b: lower(entry.character_b) === lower(old) ? name : entry.character_b,
      }));
    }
    set(changes);
  },
  updateDescription: (kind, index, description) => {
    const list = get()[kind] as { description: string }[];
    set({ [kind]: list.map((entry, at) => (at === index ? { ...entry, description } : entry)) });
  },
  removeAlias: (characterIndex, aliasIndex) =>
    set({
      characters: get().characters.map((entry, at) =>
        at === characterIndex ? { ...entry, aliases: entry.aliases.filter((_, alias) => alias !== aliasIndex) } : entry,
      ),
    }),
  mergeInto: (kind, from, into) => {
    if (from === into) return;
    const state = get();
    const list = state[kind] as unknown as Record<string, unknown>[];
    const source = list[from];
    const target = list[into];
    if (!source || !target) return;
    const merged = mergedEntry(target, source);
    const next = list.map((entry, at) => (at === into ? merged : entry)).filter((_, at) => at !== from);
    const changes: Partial<ImportData> = { [kind]: next };
    if (kind === 'characters') {
      changes.relationships = renameEnds(state.relationships, String(source.name), String(target.name));
    }
    set(changes);
  },
}));

/** The chapters for the analysis: the included ones, their scenes joined by a blank line. */
export function extractionChapters(chapters: ChapterEntry[]): { title: string; content: string }[] {
  return chapters
    .filter((chapter) => !chapter.excluded)
    .map((chapter) => ({ title: chapter.title, content: chapter.scenes.map((scene) => scene.content).join('\n\n') }));
}

/** The `finalise_import` arguments: the accepted entries only, in list order. */
export function finaliseArguments(state: ImportData, projectId: string): Parameters<typeof finaliseImport>[0] {
  const accepted = <T extends { accepted: boolean }>(list: T[]) => list.filter((entry) => entry.accepted);
  return {
    projectId,
    // Every field the analysis gave; one it leaves out takes the import's default.
    characters: accepted(state.characters).map(({ accepted: _accepted, mentions: _mentions, ...character }) => character),
    locations: accepted(state.locations).map(({ name, location_type, description }) => ({
      name,
      location_type,
      description,
    })),
    items: accepted(state.items).map(({ name, item_type, description, significance }) => ({
      name,
      item_type,
      description,
      significance,
    })),
    events: accepted(state.events).map(({ name, description }) => ({ name, description })),
    relationships: accepted(state.relationships).map(
      ({ character_a, character_b, relationship_type, label, changes }) => ({
        character_a,
        character_b,
        relationship_type,
        label,
        changes: changes ?? [],
      }),
    ),
    chapterEntities: state.chapterEntities,
  };
}
