import { act, cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import '../base/i18n';
import { setTransport } from '../ipc';
import { openInEditor, useEditorStore } from '../model/editorStore';
import type { Scene, WorkspaceData } from '../model/manuscript';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { scene as sceneOf } from '../test/workspaceData';
import { EditorPage } from './EditorPage';

// A loaded machine renders the page slowly: the queries wait for states a little longer.
configure({ asyncUtilTimeout: 5000 });

const scene = (id: string, chapter_id: string): Scene => sceneOf(id, chapter_id, 0);

const workspace = (): WorkspaceData => ({
  books: [{ id: 'b1', name: 'Tidewater', sort_order: 0, status: 'draft', synopsis: '', concept: '', blurb: '', word_count: 0, cover_image: '' }],
  chapters: [
    { id: 'c1', book_id: 'b1', name: 'Low Water', sort_order: 0, chapter_type: 'regular', summary: '', word_count: 0 },
    { id: 'c2', book_id: 'b1', name: 'High Water', sort_order: 1, chapter_type: 'regular', summary: '', word_count: 0 },
  ],
  scenes: [scene('s1', 'c1'), scene('s2', 'c2')],
});

// The layout calls the editor makes, which the test's document does not lay out.
Element.prototype.scrollTo = () => {};
Element.prototype.scrollIntoView = () => {};
const noRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Element.prototype.getClientRects = noRects;
Range.prototype.getClientRects = noRects;
Range.prototype.getBoundingClientRect = () => new DOMRect();

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject() });
  fakeBackEnd({
    get_workspace_data: () => workspace(),
    read_manuscript: (args) => (args.manuscriptPath === 'manuscripts/s1.md' ? '<p>The pier at dusk.</p>' : '<p>The flood came.</p>'),
    get_notes_for_scene: () => [],
  });
});

afterEach(() => {
  cleanup();
  useEditorStore.getState().close();
  useProjectStore.setState({ activeProject: null });
  setTransport(null);
});

it('a scene asked for before the page is shown opens once it mounts, without the held chapter showing first', async () => {
  await useEditorStore.getState().openBook('p1', 'b1');
  expect(useEditorStore.getState().activeChapterId).toBe('c1');
  openInEditor({ type: 'scene', id: 's2', searchQuery: 'flood' });
  const seen: string[] = [];
  // Every node ever added keeps its text, even one taken out again before anything was painted.
  const observer = new MutationObserver((records) => records.forEach((record) => record.addedNodes.forEach((node) => seen.push(node.textContent ?? ''))));
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  await act(async () => {
    render(<EditorPage />);
  });
  await waitFor(() => expect(document.querySelector('.editor__prose')?.textContent).toBe('The flood came.'));
  observer.disconnect();
  expect(seen.some((text) => text.includes('The pier at dusk.'))).toBe(false);
  expect(useEditorStore.getState().activeChapterId).toBe('c2');
  // The manuscript hit's text reaches the find bar.
  expect((screen.getByRole('textbox', { name: 'Find' }) as HTMLInputElement).value).toBe('flood');
});
