// A chapter as one editor document: the scene and page type tables, cleaning of scene HTML, assembling the
// chapter from its scenes and splitting it back into one fragment per scene.
import { countProseWords } from '../base/wordCount';
import { DOMParser as ProseParser, DOMSerializer, Fragment, type Node as ProseNode, type Schema } from '@tiptap/pm/model';

/** A scene type: its stored value, label and icon. */
export interface SceneType {
  value: string;
  label: string;
  icon: string | null;
}

/** A page type of front or back matter, and where in the book it goes. */
export interface PageType extends SceneType {
  position: 'front' | 'back' | null;
}

/** The scene types a scene can take. */
export const SCENE_TYPES: SceneType[] = [
  { value: 'none', label: 'None', icon: null },
  { value: 'action', label: 'Action', icon: 'icon-action' },
  { value: 'dialogue', label: 'Dialogue', icon: 'icon-chat' },
  { value: 'exposition', label: 'Exposition', icon: 'icon-book-cover' },
  { value: 'flashback', label: 'Flashback', icon: 'icon-rewind-outline' },
  { value: 'emotional', label: 'Emotional', icon: 'icon-heart-filled' },
  { value: 'interlude', label: 'Interlude', icon: 'icon-spinner' },
  { value: 'letter', label: 'Letter', icon: 'icon-mail' },
  { value: 'monologue', label: 'Monologue', icon: 'icon-chat-bubble' },
  { value: 'revelation', label: 'Revelation', icon: 'icon-flash' },
  { value: 'dream', label: 'Dream', icon: 'icon-dream' },
  { value: 'montage', label: 'Montage', icon: 'icon-clapper' },
];

/** The page types of front and back matter. */
export const PAGE_TYPES: PageType[] = [
  { value: 'none', label: 'None', icon: null, position: null },
  { value: 'foreword', label: 'Foreword', icon: 'icon-doc-text', position: 'front' },
  { value: 'preface', label: 'Preface', icon: 'icon-pen', position: 'front' },
  { value: 'dedication', label: 'Dedication', icon: 'icon-heart', position: 'front' },
  { value: 'prologue', label: 'Prologue', icon: 'icon-bookmark', position: 'front' },
  { value: 'epigraph', label: 'Epigraph', icon: 'icon-quote-right', position: 'front' },
  { value: 'author_note', label: "Author's Note", icon: 'icon-quill', position: 'front' },
  { value: 'epilogue', label: 'Epilogue', icon: 'icon-bookmark-empty', position: 'back' },
  { value: 'acknowledgements', label: 'Acknowledgements', icon: 'icon-group', position: 'back' },
  { value: 'afterword', label: 'Afterword', icon: 'icon-doc-text', position: 'back' },
  { value: 'appendix', label: 'Appendix', icon: 'icon-list-attach', position: 'back' },
  { value: 'glossary', label: 'Glossary', icon: 'icon-book-cover', position: 'back' },
  { value: 'about_author', label: 'About the Author', icon: 'icon-bot', position: 'back' },
];

/** A type looked up in both tables together; "none" and unknown values have neither label nor icon. */
export function typeInfo(value: string): { label: string | null; icon: string | null } {
  if (value === 'none') return { label: null, icon: null };
  const found = SCENE_TYPES.find((t) => t.value === value) ?? PAGE_TYPES.find((t) => t.value === value);
  return found ? { label: found.label, icon: found.icon } : { label: null, icon: null };
}

const BREADCRUMB_PAGE_TYPES = ['foreword', 'preface', 'dedication', 'prologue', 'epilogue', 'author_note', 'epigraph', 'acknowledgements'];

/** The label of a book page in the Editor's breadcrumb. */
export function breadcrumbPageLabel(sceneType: string): string {
  return BREADCRUMB_PAGE_TYPES.includes(sceneType) ? (typeInfo(sceneType).label as string) : 'Book Page';
}

// Zero-width and other invisible characters that editing and pasting must not carry along.
const INVISIBLE = /[\u200B\u200C\u200D\u200E\u200F\uFEFF\u00AD\u2060\u2061\u2062\u2063\u2064\u180E]/g;

/** The text without zero-width and other invisible characters. */
export function stripInvisible(text: string): string {
  return text.replace(INVISIBLE, '');
}

/** Empty-line paragraphs become "<p></p>", empty leading headings go, invisible characters go. */
export function cleanSceneHtml(html: string): string {
  let cleaned = html.replace(/<p(\s[^>]*)?>(?:\s|&nbsp;)*<br\s*\/?>(?:\s|&nbsp;)*<\/p>/gi, '<p></p>');
  cleaned = cleaned.replace(/^(?:\s*<h([1-6])(?:\s[^>]*)?>\s*(?:<br\s*\/?>)?\s*<\/h\1>)+/i, '');
  return stripInvisible(cleaned);
}

const unwrap = (el: Element) => el.replaceWith(...Array.from(el.childNodes));

/**
 * Drops what only the Editor's chapter document may hold (scene breaks, unreadable-scene blocks, rewrite
 * deletions and additions):
 * a break taken from a file or the clipboard would cut a scene in two under an id that is already used.
 */
function dropEditorOnly(body: HTMLElement): void {
  for (const el of Array.from(body.querySelectorAll('[data-scene-break], [data-unreadable-scene], [data-diff-deletion]'))) el.remove();
  for (const el of Array.from(body.querySelectorAll('[data-diff-addition]'))) unwrap(el);
}

/** A scene file's HTML without the Editor's own chapter elements; unchanged when it has none. */
export function withoutEditorOnly(html: string): string {
  if (!/data-(scene-break|unreadable-scene|diff-deletion|diff-addition)/.test(html)) return html;
  const body = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
  dropEditorOnly(body);
  return body.innerHTML;
}

/** Pasted HTML: cleaned, without note anchors and AI-authored spans (their text stays) and scene breaks. */
export function cleanPastedHtml(html: string): string {
  const body = new DOMParser().parseFromString(`<body>${cleanSceneHtml(html)}</body>`, 'text/html').body;
  for (const span of Array.from(body.querySelectorAll('span[data-note-id], span[data-ai-authored]'))) unwrap(span);
  dropEditorOnly(body);
  return body.innerHTML;
}

/** What assembling a chapter needs of each scene. */
export interface AssembleScene {
  id: string;
  scene_type: string;
}

const escapeAttribute = (value: string) =>
  value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function sceneBreakHtml(sceneId: string, label: string, sceneType: string): string {
  return `<div data-scene-break="" data-scene-id="${escapeAttribute(sceneId)}" data-label="${escapeAttribute(label)}" data-scene-type="${escapeAttribute(sceneType)}"></div>`;
}

/** The block that stands for a scene whose file could not be read. */
export function unreadableSceneHtml(path: string, error: string): string {
  return `<div data-unreadable-scene="" data-path="${escapeAttribute(path)}" data-error="${escapeAttribute(error)}"></div>`;
}

/**
 * The chapter document of scenes in ascending order, each with its file's HTML. The front-matter chapter
 * puts a break before every page; another chapter before every scene once it has more than one.
 */
export function assembleChapter(scenes: AssembleScene[], contents: Record<string, string>, frontMatter: boolean): string {
  const html = assembleScenes(scenes, 0, scenes.length, contents, frontMatter);
  return html === '' ? '<p></p>' : html;
}

/** The HTML of `scenes[from]` to `scenes[to - 1]` as they stand in the whole chapter's, breaks and labels included. */
export function assembleScenes(scenes: AssembleScene[], from: number, to: number, contents: Record<string, string>, frontMatter: boolean): string {
  const withBreaks = frontMatter || scenes.length > 1;
  let html = '';
  for (let index = from; index < to; index += 1) {
    const scene = scenes[index];
    if (withBreaks) {
      const label = frontMatter ? (typeInfo(scene.scene_type).label ?? 'Book Page') : `Scene ${index + 1}`;
      html += sceneBreakHtml(scene.id, label, scene.scene_type || 'none');
    }
    const cleaned = cleanSceneHtml(contents[scene.id] ?? '');
    html += cleaned.trim() === '' ? '<p></p>' : cleaned;
  }
  return html;
}

/** Serialises document nodes the way the editor writes them. */
export function fragmentHtml(schema: Schema, fragment: Fragment): string {
  const container = document.createElement('div');
  container.appendChild(DOMSerializer.fromSchema(schema).serializeFragment(fragment));
  return container.innerHTML;
}

/** The document's nodes by scene id, in order: each belongs to the scene of the last break before it, or to the first. */
function sceneNodes(doc: ProseNode, firstSceneId: string): Map<string, ProseNode[]> {
  const parts = new Map<string, ProseNode[]>([[firstSceneId, []]]);
  let current = firstSceneId;
  doc.forEach((node) => {
    if (node.type.name === 'sceneBreak') {
      current = String(node.attrs.sceneId);
      parts.set(current, []);
      return;
    }
    parts.get(current)!.push(node);
  });
  return parts;
}

/**
 * One HTML fragment per scene id: nodes belong to the scene of the last break before them, or to the
 * first scene. A scene without nodes becomes "<p></p>".
 */
export function splitChapter(doc: ProseNode, firstSceneId: string): Record<string, string> {
  const parts = sceneNodes(doc, firstSceneId);
  const result: Record<string, string> = {};
  for (const [sceneId, nodes] of parts) {
    const html = nodes.length === 0 ? '' : fragmentHtml(doc.type.schema, Fragment.fromArray(nodes));
    result[sceneId] = html === '' ? '<p></p>' : html;
  }
  return result;
}

/**
 * `splitChapter` that serialises only the scenes whose nodes changed since its last call: the document's
 * unchanged blocks are the same nodes from one edit to the next, so a scene of the same nodes has the same HTML.
 */
export function cachedSplitter(): (doc: ProseNode, firstSceneId: string) => Record<string, string> {
  let known = new Map<string, { nodes: ProseNode[]; html: string }>();
  return (doc, firstSceneId) => {
    const parts = sceneNodes(doc, firstSceneId);
    const next = new Map<string, { nodes: ProseNode[]; html: string }>();
    const result: Record<string, string> = {};
    for (const [sceneId, nodes] of parts) {
      const before = known.get(sceneId);
      const same = before && before.nodes.length === nodes.length && before.nodes.every((node, index) => node === nodes[index]);
      const html = same ? before.html : nodes.length === 0 ? '<p></p>' : fragmentHtml(doc.type.schema, Fragment.fromArray(nodes)) || '<p></p>';
      next.set(sceneId, { nodes, html });
      result[sceneId] = html;
    }
    known = next;
    return result;
  };
}

/** The ids of the scene breaks standing in the document, in order. */
export function breakSceneIds(doc: ProseNode): string[] {
  const ids: string[] = [];
  doc.forEach((node) => {
    if (node.type.name === 'sceneBreak') ids.push(String(node.attrs.sceneId));
  });
  return ids;
}

const BLOCK_TAGS = /^(P|H[1-6]|LI|BLOCKQUOTE|DIV|PRE|UL|OL|HR|BR)$/;

/** Words of a scene's HTML counted as the Editor counts its document: runs with a letter or digit, blocks apart. */
export function htmlWordCount(html: string): number {
  const body = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
  let text = '';
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) text += node.nodeValue ?? '';
    const block = node.nodeType === Node.ELEMENT_NODE && BLOCK_TAGS.test((node as Element).tagName);
    if (block) text += ' ';
    node.childNodes.forEach(walk);
    if (block) text += ' ';
  };
  walk(body);
  return countProseWords(text);
}

/** A chapter or scene document parsed by the schema (unknown elements and attributes fall away). */
export function parseDocument(schema: Schema, html: string): ProseNode {
  // An inert document: nothing in the markup loads or runs while it is parsed.
  const body = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
  return ProseParser.fromSchema(schema).parse(body);
}
