// Building and resolving the review document of an AI rewrite in the second editor.
import type { Editor } from '@tiptap/core';
import { Fragment, Slice, type Node as ProseNode, type Schema } from '@tiptap/pm/model';
import { sanitizeSceneHtml } from '../base/sanitize';
import { fragmentHtml, parseDocument } from '../model/chapterDocument';
import type { DiffRequest } from '../model/diffStore';
import { SCENE_BREAK_INSERT } from './extensions';

function markedRewrite(schema: Schema, aiHtml: string): Fragment {
  const marks = [schema.marks.diffAddition.create(), schema.marks.aiAuthored.create()];
  const parsed = parseDocument(schema, sanitizeSceneHtml(aiHtml));
  const nodes: ProseNode[] = [];
  parsed.forEach((block) => {
    nodes.push(block.type.name === 'sceneBreak' ? block : markText(block, marks));
  });
  return Fragment.fromArray(nodes);
}

function markText(node: ProseNode, marks: import('@tiptap/pm/model').Mark[]): ProseNode {
  if (node.isText) return node.mark(marks.reduce((set, mark) => mark.addToSet(set), node.marks));
  const children: ProseNode[] = [];
  node.forEach((child) => children.push(markText(child, marks)));
  return node.copy(Fragment.fromArray(children));
}

/** Loads the chapter as it was and shows the rewrite against the range it replaces. */
export function buildReview(review: Editor, snapshot: string, request: DiffRequest): void {
  const schema = review.schema;
  const base = parseDocument(schema, sanitizeSceneHtml(snapshot));
  let tr = review.state.tr.replaceWith(0, review.state.doc.content.size, base.content).setMeta(SCENE_BREAK_INSERT, true).setMeta('addToHistory', false);
  const doc = tr.doc;
  const size = doc.content.size;
  const rewrite = markedRewrite(schema, request.aiHtml);
  if (request.hasSelection && request.from >= 0 && request.from < request.to && request.to <= size) {
    // The rewrite takes exactly the range's place: the words around it stay in their paragraphs. The old
    // text is shown as one deletion block ahead of the paragraph where the range starts.
    const $from = doc.resolve(request.from);
    const start = $from.depth > 0 ? $from.before(1) : request.from;
    const deleted = schema.nodes.diffDeletion.create({ html: fragmentHtml(schema, doc.slice(request.from, request.to).content) });
    const openStart = rewrite.firstChild?.isTextblock ? 1 : 0;
    const openEnd = rewrite.lastChild?.isTextblock ? 1 : 0;
    tr = tr.replace(request.from, request.to, rewrite.size === 0 ? Slice.empty : new Slice(rewrite, openStart, openEnd));
    tr = tr.insert(start, deleted);
  } else {
    const at = Math.min(Math.max(request.from, 0), size);
    const before = tr.doc.content.size;
    tr = tr.replace(at, at, new Slice(rewrite, 0, 0));
    const insertedEnd = at + (tr.doc.content.size - before);
    const last = tr.doc.nodeAt(insertedEnd);
    if (last && last.type.name === 'paragraph' && last.content.size === 0 && insertedEnd + last.nodeSize <= tr.doc.content.size) {
      tr = tr.delete(insertedEnd, insertedEnd + last.nodeSize);
    }
  }
  review.view.dispatch(tr.setMeta(SCENE_BREAK_INSERT, true));
}

/** The reviewed chapter without its deletion blocks and addition marks; the AI-authored marks stay. */
export function acceptedHtml(review: Editor): string {
  const schema = review.schema;
  const nodes: ProseNode[] = [];
  review.state.doc.forEach((node) => {
    if (node.type.name !== 'diffDeletion') nodes.push(node);
  });
  if (nodes.length === 0) return '<p></p>';
  const cleaned = stripAdditions(schema.nodes.doc.create(null, nodes), schema);
  const html = fragmentHtml(schema, cleaned.content);
  return html === '' ? '<p></p>' : html;
}

function stripAdditions(node: ProseNode, schema: Schema): ProseNode {
  if (node.isText) return node.mark(schema.marks.diffAddition.removeFromSet(node.marks));
  const children: ProseNode[] = [];
  node.forEach((child) => children.push(stripAdditions(child, schema)));
  return node.copy(Fragment.fromArray(children));
}
