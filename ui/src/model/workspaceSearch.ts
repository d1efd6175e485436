// The Workspace search: chapters and scenes by their planning fields, then the back end's prose hits.
import type { WorkspaceData } from './manuscript';
import { chapterLabel, chapterName, chaptersOf, jsonList, scenePositionLabel } from './workspaceData';

type MatchField = 'name' | 'summary' | 'synopsis' | 'tags' | 'characters' | 'outline' | 'manuscript';

/** One hit of the Workspace search. */
export interface SearchResult {
  type: 'chapter' | 'scene' | 'manuscript';
  id: string;
  label: string;
  title: string;
  snippet: string;
  matchField: MatchField;
  sceneType?: string;
  povName?: string;
  locationName?: string;
  /** The chapter's name below a manuscript hit. */
  chapterName?: string;
}

/** A prose hit the back end found. */
export interface ManuscriptHit {
  scene_id: string;
  chapter_id: string;
  snippet: string;
}

const RESULT_LIMIT = 50;
const SNIPPET_CONTEXT = 60;
const SNIPPET_HEAD = 120;

/** The query as it is matched: trimmed, lower case. */
export const normalizeQuery = (text: string) => text.trim().toLowerCase();

/** Sixty characters either side of the first match, "…" where cut; the first 120 when it does not occur. */
export function snippetOf(text: string, query: string): string {
  const at = query ? text.toLowerCase().indexOf(query.toLowerCase()) : -1;
  if (at < 0) return text.length > SNIPPET_HEAD ? `${text.slice(0, SNIPPET_HEAD)}…` : text;
  const start = Math.max(0, at - SNIPPET_CONTEXT);
  const end = Math.min(text.length, at + query.length + SNIPPET_CONTEXT);
  return `${start > 0 ? '…' : ''}${text.slice(start, end)}${end < text.length ? '…' : ''}`;
}

/** The snippet cut into plain parts and matches (ignoring case), for rendering as text nodes. */
export function highlightParts(text: string, query: string): Array<{ text: string; match: boolean }> {
  const needle = query.toLowerCase();
  if (!needle) return [{ text, match: false }];
  const lower = text.toLowerCase();
  const parts: Array<{ text: string; match: boolean }> = [];
  let from = 0;
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, from)) {
    if (at > from) parts.push({ text: text.slice(from, at), match: false });
    parts.push({ text: text.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < text.length) parts.push({ text: text.slice(from), match: false });
  return parts;
}

/** The names of the characters and locations, by id. */
export interface Names {
  characters: Map<string, string>;
  locations: Map<string, string>;
}

/** The local results in the store's order, capped at 50. */
export function searchLocal(data: WorkspaceData, rawQuery: string, names: Names): SearchResult[] {
  const query = normalizeQuery(rawQuery);
  if (!query) return [];
  const has = (text: string) => text.toLowerCase().includes(query);
  const results: SearchResult[] = [];
  for (const chapter of data.chapters) {
    const nameHit = has(chapter.name);
    if (!nameHit && !has(chapter.summary)) continue;
    results.push({
      type: 'chapter',
      id: chapter.id,
      label: chapterLabel(chapter, chaptersOf(data, chapter.book_id)),
      title: chapterName(chapter, chaptersOf(data, chapter.book_id)),
      matchField: nameHit ? 'name' : 'summary',
      snippet: nameHit && !chapter.summary ? chapter.name : snippetOf(chapter.summary, query),
    });
  }
  for (const scene of data.scenes) {
    const characterIds = [...new Set([...jsonList(scene.character_ids), ...(scene.pov_character_id ? [scene.pov_character_id] : [])])];
    const fields: Array<[MatchField, string]> = [
      ['synopsis', scene.synopsis],
      ['tags', jsonList(scene.tags).join(' ')],
      ['characters', characterIds.map((id) => names.characters.get(id) ?? '').filter(Boolean).join(' ')],
      ['outline', scene.outline_notes],
    ];
    const found = fields.find(([, text]) => has(text));
    if (!found) continue;
    results.push({
      type: 'scene',
      id: scene.id,
      label: scenePositionLabel(data, scene),
      title: scene.synopsis ? scene.synopsis.slice(0, 80) : 'No synopsis',
      matchField: found[0],
      snippet: snippetOf(found[1], query),
      sceneType: scene.scene_type,
      povName: scene.pov_character_id ? names.characters.get(scene.pov_character_id) : undefined,
      locationName: scene.location_id ? names.locations.get(scene.location_id) : undefined,
    });
  }
  return results.slice(0, RESULT_LIMIT);
}

/** The local results followed by the prose hits of scenes not listed yet, capped at 50. */
export function withManuscriptHits(data: WorkspaceData, local: SearchResult[], hits: ManuscriptHit[]): SearchResult[] {
  const listed = new Set(local.filter((result) => result.type === 'scene').map((result) => result.id));
  const extra: SearchResult[] = [];
  for (const hit of hits) {
    if (listed.has(hit.scene_id)) continue;
    listed.add(hit.scene_id);
    const scene = data.scenes.find((candidate) => candidate.id === hit.scene_id);
    const chapter = data.chapters.find((candidate) => candidate.id === (scene?.chapter_id ?? hit.chapter_id));
    extra.push({
      type: 'manuscript',
      id: hit.scene_id,
      label: scene ? scenePositionLabel(data, scene) : 'S0',
      title: chapter?.name || 'Unknown Chapter',
      chapterName: chapter?.name || 'Unknown Chapter',
      snippet: hit.snippet,
      matchField: 'manuscript',
    });
  }
  return [...local, ...extra].slice(0, RESULT_LIMIT);
}
