// Anchors of reader notes inside a scene's HTML: placing, finding, renaming and removing them, and the
// highlighted copy the Reader shows. Each operation parses the HTML into an inert document.
import { noteColor, type ReaderNote } from './readerNotes';

function parse(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
}

function textNodes(root: Node): Text[] {
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

/** Wraps the first occurrence of `text` inside a single text node; answers the wrapper or null. */
function wrapFirst(root: HTMLElement, text: string, make: () => HTMLElement): HTMLElement | null {
  if (text === '') return null;
  for (const node of textNodes(root)) {
    const at = node.data.indexOf(text);
    if (at < 0) continue;
    const middle = node.splitText(at);
    middle.splitText(text.length);
    const wrapper = make();
    middle.replaceWith(wrapper);
    wrapper.appendChild(middle);
    return wrapper;
  }
  return null;
}

const anchorSpans = (root: HTMLElement) => Array.from(root.querySelectorAll<HTMLElement>('span[data-note-id]'));

/** The ids of the reader notes anchored in the HTML. */
export function collectAnchorIds(html: string): Set<string> {
  return new Set(Array.from(parse(html).querySelectorAll('[data-note-id]'), (el) => el.getAttribute('data-note-id')!));
}

/** Wraps the first occurrence of the anchor text in one text node; unchanged HTML when there is none. */
export function placeAnchor(html: string, noteId: string, anchorText: string, color?: string): string {
  const root = parse(html);
  const placed = wrapFirst(root, anchorText, () => {
    const span = root.ownerDocument.createElement('span');
    span.setAttribute('data-note-id', noteId);
    if (color) span.setAttribute('data-note-color', color);
    return span;
  });
  return placed ? root.innerHTML : html;
}

/** Replaces the note's first anchor span by its plain text. */
export function removeAnchor(html: string, noteId: string): string {
  const root = parse(html);
  const span = anchorSpans(root).find((el) => el.getAttribute('data-note-id') === noteId);
  if (!span) return html;
  const parent = span.parentNode!;
  span.replaceWith(root.ownerDocument.createTextNode(span.textContent ?? ''));
  parent.normalize();
  return root.innerHTML;
}

/** Gives every anchor of `oldId` the id `newId`. */
export function renameAnchor(html: string, oldId: string, newId: string): string {
  const root = parse(html);
  let changed = false;
  for (const el of root.querySelectorAll(`[data-note-id]`)) {
    if (el.getAttribute('data-note-id') !== oldId) continue;
    el.setAttribute('data-note-id', newId);
    changed = true;
  }
  return changed ? root.innerHTML : html;
}

/** The text of each note's anchors in document order; an anchor split by editing reads as one text. */
export function currentAnchorTexts(html: string): Map<string, string> {
  const texts = new Map<string, string>();
  for (const span of anchorSpans(parse(html))) {
    const id = span.getAttribute('data-note-id')!;
    texts.set(id, (texts.get(id) ?? '') + (span.textContent ?? ''));
  }
  return texts;
}

/** A scene's HTML with its note anchors, the notes whose anchors are gone and the anchored texts. */
export interface ShownAnchors {
  html: string;
  orphaned: Set<string>;
  currentTexts: Map<string, string>;
}

/** The scene as the Reader shows it: anchors and found passages as highlights; notes found nowhere are orphaned. */
export function showAnchors(html: string, notes: ReaderNote[]): ShownAnchors {
  const root = parse(html);
  const doc = root.ownerDocument;
  const byId = new Map(notes.map((note) => [note.id, note]));
  const currentTexts = new Map<string, string>();
  const highlight = (note: ReaderNote) => {
    const mark = doc.createElement('mark');
    mark.setAttribute('data-note-id', note.id);
    mark.className = 'reader-highlight';
    const colour = noteColor(note.color);
    mark.style.backgroundColor = colour.readerFill;
    mark.style.borderBottom = `2px solid ${colour.border}`;
    return mark;
  };
  for (const span of anchorSpans(root)) {
    const note = byId.get(span.getAttribute('data-note-id')!);
    if (!note) continue;
    const mark = highlight(note);
    mark.innerHTML = span.innerHTML;
    span.replaceWith(mark);
    currentTexts.set(note.id, (currentTexts.get(note.id) ?? '') + (mark.textContent ?? ''));
  }
  const orphaned = new Set<string>();
  for (const note of notes) {
    if (currentTexts.has(note.id) || note.anchor_text === '') continue;
    if (wrapFirst(root, note.anchor_text, () => highlight(note))) currentTexts.set(note.id, note.anchor_text);
    else orphaned.add(note.id);
  }
  return { html: root.innerHTML, orphaned, currentTexts };
}

/** Marks the first occurrence of a pending selection with `reader-highlight--pending`. */
export function markPending(html: string, text: string): string {
  const root = parse(html);
  const placed = wrapFirst(root, text, () => {
    const mark = root.ownerDocument.createElement('mark');
    mark.className = 'reader-highlight--pending';
    return mark;
  });
  return placed ? root.innerHTML : html;
}
