// Find and replace in the chapter document: matches inside single text runs, decorated, with a current one.
import { Extension, type Editor } from '@tiptap/core';
import type { Node as ProseNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface SearchRange {
  from: number;
  to: number;
}

export interface SearchState {
  searchTerm: string;
  replaceTerm: string;
  caseSensitive: boolean;
  results: SearchRange[];
  currentIndex: number;
}

const searchKey = new PluginKey<SearchState>('searchReplace');

const EMPTY: SearchState = { searchTerm: '', replaceTerm: '', caseSensitive: false, results: [], currentIndex: -1 };

/** Every occurrence inside one text node (text of one formatting), overlapping ones included, in order. */
function findMatches(doc: ProseNode, term: string, caseSensitive: boolean): SearchRange[] {
  if (term === '') return [];
  const needle = caseSensitive ? term : term.toLowerCase();
  const results: SearchRange[] = [];
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const text = caseSensitive ? node.text! : node.text!.toLowerCase();
    for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
      results.push({ from: pos + at, to: pos + at + needle.length });
    }
    return false;
  });
  return results;
}

type SearchMeta = Partial<Pick<SearchState, 'searchTerm' | 'replaceTerm' | 'caseSensitive' | 'currentIndex'>> & { clear?: boolean; keepIndex?: number };

export const SearchReplace = Extension.create({
  name: 'searchReplace',
  addProseMirrorPlugins() {
    return [
      new Plugin<SearchState>({
        key: searchKey,
        state: {
          init: () => EMPTY,
          apply(tr: Transaction, value: SearchState): SearchState {
            const meta = tr.getMeta(searchKey) as SearchMeta | undefined;
            if (meta?.clear) return EMPTY;
            if (meta && (meta.searchTerm !== undefined || meta.caseSensitive !== undefined)) {
              const next = { ...value, ...meta };
              const results = findMatches(tr.doc, next.searchTerm, next.caseSensitive);
              return { ...next, results, currentIndex: results.length ? 0 : -1 };
            }
            let state = meta ? { ...value, ...meta } : value;
            if (tr.docChanged && state.searchTerm) {
              const results = findMatches(tr.doc, state.searchTerm, state.caseSensitive);
              const wanted = meta?.keepIndex ?? state.currentIndex;
              const currentIndex = results.length === 0 ? -1 : wanted >= 0 && wanted < results.length ? wanted : meta?.keepIndex !== undefined ? results.length - 1 : 0;
              state = { ...state, results, currentIndex };
            }
            return state;
          },
        },
        props: {
          decorations(state) {
            const search = searchKey.getState(state);
            if (!search || search.results.length === 0) return null;
            return DecorationSet.create(
              state.doc,
              search.results.map((range, index) =>
                Decoration.inline(range.from, range.to, {
                  class: index === search.currentIndex ? 'search-result search-result--active' : 'search-result',
                }),
              ),
            );
          },
        },
      }),
    ];
  },
});

export const searchState = (editor: Editor): SearchState => searchKey.getState(editor.state) ?? EMPTY;

export function setSearchTerm(editor: Editor, searchTerm: string): void {
  editor.view.dispatch(editor.state.tr.setMeta(searchKey, { searchTerm }).setMeta('addToHistory', false));
}

export function setReplaceTerm(editor: Editor, replaceTerm: string): void {
  editor.view.dispatch(editor.state.tr.setMeta(searchKey, { replaceTerm }).setMeta('addToHistory', false));
}

export function clearSearch(editor: Editor): void {
  editor.view.dispatch(editor.state.tr.setMeta(searchKey, { clear: true }).setMeta('addToHistory', false));
}

/** Moves the current result by one, wrapping around, and selects it. */
export function moveResult(editor: Editor, step: 1 | -1): void {
  const { results, currentIndex } = searchState(editor);
  if (results.length === 0) return;
  const index = (currentIndex + step + results.length) % results.length;
  const range = results[index];
  const tr = editor.state.tr.setMeta(searchKey, { currentIndex: index });
  tr.setSelection(TextSelection.create(tr.doc, range.from, range.to)).scrollIntoView();
  editor.view.dispatch(tr);
}

export function replaceCurrent(editor: Editor): void {
  const { results, currentIndex, replaceTerm } = searchState(editor);
  const range = results[currentIndex];
  if (!range) return;
  const tr = editor.state.tr;
  if (replaceTerm === '') tr.delete(range.from, range.to);
  else tr.insertText(replaceTerm, range.from, range.to);
  editor.view.dispatch(tr.setMeta(searchKey, { keepIndex: currentIndex }));
}

export function replaceAll(editor: Editor): void {
  const { results, replaceTerm } = searchState(editor);
  if (results.length === 0) return;
  const tr = editor.state.tr;
  for (const range of [...results].reverse()) {
    if (replaceTerm === '') tr.delete(range.from, range.to);
    else tr.insertText(replaceTerm, range.from, range.to);
  }
  editor.view.dispatch(tr);
  editor.view.dispatch(editor.state.tr.setMeta(searchKey, { clear: true, replaceTerm }).setMeta('addToHistory', false));
}
