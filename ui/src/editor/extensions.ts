// The chapter document's own nodes, marks and filters, and the extension sets of the two editors.
import { Extension, Mark, Node, type AnyExtension } from '@tiptap/core';
import Placeholder from '@tiptap/extension-placeholder';
import TextAlign from '@tiptap/extension-text-align';
import Typography from '@tiptap/extension-typography';
import Underline from '@tiptap/extension-underline';
import { NodeSelection, Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { AddMarkStep, RemoveMarkStep, ReplaceAroundStep, ReplaceStep } from '@tiptap/pm/transform';
import StarterKit from '@tiptap/starter-kit';
import { isWindowKey } from '../base/commands';
import { sanitizeSceneHtml } from '../base/sanitize';
import { cleanPastedHtml, stripInvisible, typeInfo } from '../model/chapterDocument';

/** Transaction meta of a change that may remove scene breaks (a split, an accepted rewrite). */
export const SCENE_BREAK_INSERT = 'sceneBreakInsert';
/** Transaction meta of the program replacing the whole chapter document. */
export const CHAPTER_REPLACE = 'chapterReplace';

const SceneBreak = Node.create({
  name: 'sceneBreak',
  group: 'block',
  atom: true,
  selectable: false,
  draggable: false,
  // Its keys come before the framework's own select-all.
  priority: 1000,

  addAttributes() {
    return {
      sceneId: { default: null, parseHTML: (el) => el.getAttribute('data-scene-id'), renderHTML: () => ({}) },
      label: { default: 'Scene', parseHTML: (el) => el.getAttribute('data-label') ?? 'Scene', renderHTML: () => ({}) },
      sceneType: {
        default: 'none',
        parseHTML: (el) => el.getAttribute('data-scene-type') ?? 'none',
        renderHTML: () => ({}),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-scene-break]' }];
  },

  renderHTML({ node }) {
    const { sceneId, label, sceneType } = node.attrs as { sceneId: string; label: string; sceneType: string };
    const icon = typeInfo(sceneType).icon;
    const classes = ['editor-break', 'editor-break--scene'];
    if (sceneType !== 'none') classes.push(`editor-break--type-${sceneType}`);
    const labelContent: unknown[] = icon ? [['i', { class: `${icon} editor-break__icon` }], label] : [label];
    return [
      'div',
      {
        'data-scene-break': '',
        'data-scene-id': sceneId,
        'data-label': label,
        'data-scene-type': sceneType,
        class: classes.join(' '),
        contenteditable: 'false',
      },
      ['span', { class: 'editor-break__line' }],
      ['span', { class: 'editor-break__label' }, ...labelContent],
      ['span', { class: 'editor-break__line' }],
    ] as never;
  },

  addKeyboardShortcuts() {
    return {
      // Selects the scene holding the cursor (the whole document without breaks or for an empty scene).
      'Mod-a': ({ editor }) =>
        editor.commands.command(({ tr }) => {
          const range = sceneRangeAt(tr.doc, tr.selection.from);
          const empty = range.to <= range.from;
          const from = empty ? 0 : range.from;
          const to = empty ? tr.doc.content.size : range.to;
          tr.setSelection(TextSelection.between(tr.doc.resolve(from), tr.doc.resolve(to)));
          return true;
        }),
      // Enter at the very end of the block before a break opens an empty paragraph there.
      Enter: ({ editor }) =>
        editor.commands.command(({ tr, state }) => {
          const { $from, empty } = tr.selection;
          if (!empty || $from.depth !== 1 || $from.parentOffset !== $from.parent.content.size) return false;
          const after = $from.after(1);
          if (tr.doc.nodeAt(after)?.type.name !== 'sceneBreak') return false;
          tr.insert(after, state.schema.nodes.paragraph.create());
          tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView();
          return true;
        }),
    };
  },

  addProseMirrorPlugins() {
    return [sceneBreakGuard()];
  },
});

/** The range of the scene holding a position: just after its break to just before the next one. */
export function sceneRangeAt(doc: ProseNode, pos: number): { from: number; to: number } {
  let from = 0;
  let to = doc.content.size;
  let found = false;
  doc.forEach((node, offset) => {
    if (node.type.name !== 'sceneBreak' || found) return;
    if (offset + node.nodeSize <= pos) from = offset + node.nodeSize;
    else {
      to = offset;
      found = true;
    }
  });
  return { from, to };
}

const countBreaks = (doc: ProseNode) => {
  let count = 0;
  doc.forEach((node) => {
    if (node.type.name === 'sceneBreak') count += 1;
  });
  return count;
};

/** Whether a step of `tr` replaces a range holding a scene break (only such a step can remove one). */
function touchesBreak(tr: Transaction): boolean {
  return tr.steps.some((step, index) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return !(step instanceof AddMarkStep || step instanceof RemoveMarkStep);
    let found = false;
    tr.docs[index].nodesBetween(step.from, step.to, (node) => {
      if (node.type.name === 'sceneBreak') found = true;
      return !found && !node.isTextblock;
    });
    return found;
  });
}

/** Refuses a change that removes scene breaks unless the program makes it. */
function sceneBreakGuard(): Plugin {
  return new Plugin({
    key: new PluginKey('sceneBreakGuard'),
    filterTransaction(tr: Transaction) {
      if (!tr.docChanged || tr.getMeta(SCENE_BREAK_INSERT) || !touchesBreak(tr)) return true;
      const before = countBreaks(tr.before);
      const after = countBreaks(tr.doc);
      if (after >= before) return true;
      if (after === 0 && tr.getMeta(CHAPTER_REPLACE)) return true;
      return tr.getMeta('addToHistory') === false;
    },
  });
}

/** A scene whose file could not be read: a block naming the file and the failure, which no edit may change. */
const UnreadableScene = Node.create({
  name: 'unreadableScene',
  group: 'block',
  atom: true,
  selectable: false,
  draggable: false,

  addAttributes() {
    return {
      path: { default: '', parseHTML: (el) => el.getAttribute('data-path') ?? '', renderHTML: () => ({}) },
      error: { default: '', parseHTML: (el) => el.getAttribute('data-error') ?? '', renderHTML: () => ({}) },
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-unreadable-scene]' }];
  },

  renderHTML({ node }) {
    const { path, error } = node.attrs as { path: string; error: string };
    return [
      'div',
      { 'data-unreadable-scene': '', 'data-path': path, 'data-error': error, class: 'editor-unreadable', contenteditable: 'false', role: 'alert' },
      ['p', { class: 'editor-unreadable__title' }, `This scene's file could not be read: ${path}`],
      ['p', { class: 'editor-unreadable__text' }, error],
    ] as never;
  },

  addProseMirrorPlugins() {
    return [unreadableGuard()];
  },
});

/** The top-level nodes of every scene that holds an unreadable block, by the id of its break ("" for none). */
function unreadableParts(doc: ProseNode): Map<string, ProseNode[]> {
  const parts = new Map<string, ProseNode[]>();
  let key = '';
  let nodes: ProseNode[] = [];
  let holds = false;
  const end = () => {
    if (holds) parts.set(key, nodes);
  };
  doc.forEach((node) => {
    if (node.type.name === 'sceneBreak') {
      end();
      key = String(node.attrs.sceneId);
      nodes = [];
      holds = false;
      return;
    }
    nodes.push(node);
    if (node.type.name === 'unreadableScene') holds = true;
  });
  end();
  return parts;
}

const holdsUnreadable = (doc: ProseNode) => {
  let holds = false;
  doc.forEach((node) => {
    if (node.type.name === 'unreadableScene') holds = true;
  });
  return holds;
};

/** Whether a step of `tr` brings in an unreadable block. */
const insertsUnreadable = (tr: Transaction) =>
  tr.steps.some((step) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return false;
    let found = false;
    step.slice.content.descendants((node) => {
      if (node.type.name === 'unreadableScene') found = true;
      return !found && !node.isTextblock;
    });
    return found;
  });

/** Refuses any change inside a scene that could not be read, but the program's replacing of the chapter. */
function unreadableGuard(): Plugin {
  // Whether the document holds an unreadable block at all: most chapters hold none, and then nothing is compared.
  const holdsKey = new PluginKey<boolean>('unreadableSceneGuard');
  return new Plugin<boolean>({
    key: holdsKey,
    state: {
      init: (_config, state) => holdsUnreadable(state.doc),
      apply: (tr, holds) => (!tr.docChanged ? holds : holds || insertsUnreadable(tr) ? holdsUnreadable(tr.doc) : false),
    },
    filterTransaction(tr: Transaction, state: EditorState) {
      if (!tr.docChanged || tr.getMeta(CHAPTER_REPLACE) || !holdsKey.getState(state)) return true;
      const before = unreadableParts(tr.before);
      if (before.size === 0) return true;
      const after = unreadableParts(tr.doc);
      for (const [key, nodes] of before) {
        const now = after.get(key);
        if (!now || now.length !== nodes.length || now.some((node, index) => !node.eq(nodes[index]))) return false;
      }
      return true;
    },
  });
}

const NoteAnchor = Mark.create({
  name: 'noteAnchor',
  inclusive: true,
  excludes: '',
  priority: 90,

  addAttributes() {
    return {
      noteId: {
        default: null,
        parseHTML: (el) => el.getAttribute('data-note-id'),
        renderHTML: (attrs) => ({ 'data-note-id': attrs.noteId }),
      },
      color: {
        default: null,
        parseHTML: (el) => el.getAttribute('data-note-color'),
        renderHTML: (attrs) => (attrs.color ? { 'data-note-color': attrs.color } : {}),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-note-id]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['span', HTMLAttributes, 0];
  },
});

const aiGuardKey = new PluginKey('aiAuthoredGuard');

const AiAuthored = Mark.create({
  name: 'aiAuthored',
  inclusive: false,
  priority: 80,

  parseHTML() {
    return [{ tag: 'span[data-ai-authored]' }];
  },

  renderHTML() {
    return ['span', { 'data-ai-authored': 'true' }, 0];
  },

  addProseMirrorPlugins() {
    const type = this.type;
    return [
      // Typed text never continues an AI-authored run: the mark is dropped from the marks a keystroke takes.
      new Plugin({
        key: aiGuardKey,
        appendTransaction(_trs, _old, state: EditorState) {
          const { selection } = state;
          if (!selection.empty) return null;
          const marks = state.storedMarks ?? selection.$from.marks();
          if (!type.isInSet(marks)) return null;
          return state.tr.setStoredMarks(type.removeFromSet(marks)).setMeta('addToHistory', false);
        },
      }),
    ];
  },
});

const DiffAddition = Mark.create({
  name: 'diffAddition',
  priority: 70,
  parseHTML() {
    return [{ tag: 'span[data-diff-addition]' }];
  },
  renderHTML() {
    return ['span', { 'data-diff-addition': 'true', class: 'diff-addition' }, 0];
  },
});

const DiffDeletion = Node.create({
  name: 'diffDeletion',
  group: 'block',
  atom: true,
  selectable: true,

  addAttributes() {
    return { html: { default: '', parseHTML: (el) => el.innerHTML, renderHTML: () => ({}) } };
  },

  parseHTML() {
    return [{ tag: 'div[data-diff-deletion]' }];
  },

  renderHTML() {
    return ['div', { 'data-diff-deletion': 'true', class: 'diff-deletion', contenteditable: 'false' }];
  },

  addNodeView() {
    return ({ node }) => {
      const dom = document.createElement('div');
      dom.setAttribute('data-diff-deletion', 'true');
      dom.className = 'diff-deletion';
      dom.contentEditable = 'false';
      dom.innerHTML = sanitizeSceneHtml(String(node.attrs.html));
      return { dom };
    };
  },
});

/** Clipboard content loses invisible characters, note anchors, AI marks and anything active. */
const PasteCleaning = Extension.create({
  name: 'pasteCleaning',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('pasteCleaning'),
        props: {
          transformPastedHTML: (html) => cleanPastedHtml(sanitizeSceneHtml(html)),
          transformPastedText: (text) => stripInvisible(text),
        },
      }),
    ];
  },
});

/**
 * The window's chords (the menu's and the frame's) pass through the editor untouched, so the framework's own
 * keys (such as strike on Ctrl+Shift+S) never take them from the menu.
 */
const WindowKeys = Extension.create({
  name: 'windowKeys',
  addProseMirrorPlugins() {
    return [new Plugin({ key: new PluginKey('windowKeys'), props: { handleDOMEvents: { keydown: (_view, event) => isWindowKey(event) } } })];
  },
});

const SCROLLING = /^(auto|scroll|hidden|overlay)$/;

type DomNode = globalThis.Node;

/** A node's parent as the view walks it: through a slot, and out of a shadow root to its host. */
function parentOf(node: DomNode): DomNode | null {
  const parent = (node instanceof Element || node instanceof Text ? node.assignedSlot : null) ?? node.parentNode;
  return parent instanceof ShadowRoot ? parent.host : parent;
}

/**
 * Whether the view's own scrolling to the selection would leave every scroller where it is: the caret lies
 * inside each scroll container it would be scrolled in (the window at the body), walked as the view walks
 * them. Only containers are measured, so a caret in view costs its own rectangle and a few more.
 */
function selectionInView(view: EditorView): boolean {
  const { selection } = view.state;
  const root = view.root as Document;
  const start = (root.getSelection ? root.getSelection() : view.dom.ownerDocument.getSelection())?.focusNode ?? null;
  if (!start || !view.dom.contains(start) || selection instanceof NodeSelection) return false;
  const caret = view.coordsAtPos(selection.head, 1);
  const threshold = (view.someProp('scrollThreshold') as number | undefined) ?? 0;
  if (typeof threshold !== 'number') return false;
  const within = (box: { top: number; bottom: number; left: number; right: number }) =>
    caret.top >= box.top + threshold && caret.bottom <= box.bottom - threshold && caret.left >= box.left + threshold && caret.right <= box.right - threshold;
  const body = view.dom.ownerDocument.body;
  for (let node: DomNode | null = start; node; ) {
    if (node === body) {
      const port = window.visualViewport;
      const html = body.ownerDocument.documentElement;
      return within({ top: 0, left: 0, right: port ? port.width : html.clientWidth, bottom: port ? port.height : html.clientHeight });
    }
    if (!(node instanceof HTMLElement)) {
      node = parentOf(node);
      continue;
    }
    const style = getComputedStyle(node);
    if (SCROLLING.test(style.overflowX) || SCROLLING.test(style.overflowY)) {
      const rect = node.getBoundingClientRect();
      const scaleX = rect.width / node.offsetWidth || 1;
      const scaleY = rect.height / node.offsetHeight || 1;
      if (!within({ top: rect.top, left: rect.left, right: rect.left + node.clientWidth * scaleX, bottom: rect.top + node.clientHeight * scaleY })) return false;
    }
    if (style.position === 'fixed' || style.position === 'sticky') return true;
    node = style.position === 'absolute' ? node.offsetParent : parentOf(node);
  }
  return true;
}

/**
 * The caret is scrolled into view in the next frame rather than inside the key's own work: there the layout it
 * measures is the one the frame makes anyway. A caret already inside every scroller is left alone; otherwise
 * the view's own scrolling runs, as it would have at once.
 */
const ScrollInFrame = Extension.create({
  name: 'scrollInFrame',
  addProseMirrorPlugins() {
    let waiting = false;
    let inFrame = false;
    return [
      new Plugin({
        key: new PluginKey('scrollInFrame'),
        props: {
          handleScrollToSelection(view) {
            if (inFrame || typeof requestAnimationFrame !== 'function') return false;
            if (waiting) return true;
            waiting = true;
            requestAnimationFrame(() => {
              waiting = false;
              if (view.isDestroyed || selectionInView(view)) return;
              inFrame = true;
              try {
                (view as unknown as { scrollToSelection(): void }).scrollToSelection();
              } finally {
                inFrame = false;
              }
            });
            return true;
          },
        },
      }),
    ];
  },
});

const standardSet = () =>
  StarterKit.configure({
    heading: { levels: [1, 2, 3] },
    link: false,
    underline: false,
    trailingNode: false,
  });

/**
 * The framework's own extensions the editors keep: all but the one that announces deleted content a task after
 * every change, which nothing here listens to.
 */
export const CORE_EXTENSIONS = { delete: false } as const;

/** The chapter document's extensions; `extra` are the tools that need the page (search, focus, highlight). */
export function chapterExtensions(extra: AnyExtension[] = []): AnyExtension[] {
  return [
    WindowKeys,
    standardSet(),
    Underline,
    TextAlign.configure({ types: ['heading', 'paragraph'] }).extend({ addKeyboardShortcuts: () => ({}) }),
    Placeholder.configure({ placeholder: 'Start writing...' }),
    Typography,
    SceneBreak,
    UnreadableScene,
    PasteCleaning,
    NoteAnchor,
    AiAuthored,
    ScrollInFrame,
    ...extra,
  ];
}

/** The second editor of a rewrite review. */
export function reviewExtensions(): AnyExtension[] {
  return [WindowKeys, standardSet(), Underline, TextAlign.configure({ types: ['heading', 'paragraph'] }), Typography, SceneBreak, UnreadableScene, PasteCleaning, DiffDeletion, DiffAddition, NoteAnchor, AiAuthored];
}
