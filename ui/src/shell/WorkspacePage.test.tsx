import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../base/i18n';
import { NavRail, PREVIEW_TOAST } from './NavRail';
import { startShortcuts } from './shortcuts';
import { useNavigationStore } from '../base/navigationStore';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd, type Handler } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import type { OutlinePreview } from '../model/outlinePreview';
import { sampleWorkspace } from '../test/workspaceData';
import { WorkspaceDialogs } from '../workspace/WorkspaceDialogs';
import { WorkspacePage } from '../workspace/WorkspacePage';
import { useWorkspaceStore } from '../model/workspaceStore';
import { useWorkspaceUi } from '../workspace/workspaceUi';

// A loaded machine renders the page slowly: the queries wait for states a little longer.
configure({ asyncUtilTimeout: 5000 });

const preview: OutlinePreview = {
  book_id: 'b1',
  operations: [{ op: 'add_chapter' }],
  chapters: [
    { id: 'c1', name: 'Harbour', chapter_type: 'regular', summary: '', change: 'unchanged', scenes: [{ id: 's1', synopsis: 'Nets', old_synopsis: 'Old nets', word_count: 1200, change: 'updated' }, { id: 's2', synopsis: 'Bells', word_count: 0, change: 'updated' }] },
    { id: '', name: 'Aftermath', chapter_type: 'regular', summary: 'What is left', change: 'added', scenes: [{ id: '', synopsis: '', word_count: 0, change: 'added' }] },
  ],
};

function backEnd(extra: Record<string, Handler> = {}) {
  return fakeBackEnd({
    get_workspace_data: () => sampleWorkspace(),
    get_all_characters: () => [],
    get_all_locations: () => [],
    get_all_items: () => [],
    get_timeline_data: () => ({ timelines: [], events: [], event_links: [] }),
    get_project_base_dir: () => '/w',
    search_manuscripts: () => [],
    ...extra,
  });
}

async function showPage() {
  render(
    <>
      <NavRail />
      <WorkspacePage />
    </>,
  );
  await screen.findByText('Harbour');
}

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject() });
  useNavigationStore.getState().forceSetPage('workspace');
  useWorkspaceStore.getState().reset();
  useWorkspaceUi.getState().setViewMode('board');
  useWorkspaceUi.setState({ dialog: null, menu: null, timelineVisible: false });
});

afterEach(() => {
  cleanup();
  useWorkspaceStore.getState().reset();
  setTransport(null);
  useProjectStore.setState({ activeProject: null });
});

describe('the outline preview', () => {
  it('shows its bar and ghost columns, holds the page, and stays when applying fails', async () => {
    const back = backEnd({
      apply_outline_preview: () => {
        throw { type: 'invalid', message: 'Invalid project: Book is locked' };
      },
    });
    await showPage();
    act(() => useWorkspaceStore.getState().setOutlinePreview(preview));
    const bar = await screen.findByRole('region', { name: 'Outline Preview' });
    expect(bar.textContent).toContain('1 chapter added, 1 scene added, 2 scenes updated');
    expect(document.querySelector('.board-view--preview-active')).toBeTruthy();
    expect(document.querySelectorAll('.board-view__column--ghost')).toHaveLength(2);
    expect(document.querySelector('.scene-card__synopsis--old')?.textContent).toBe('Old nets');
    expect(document.querySelector('.board-view__column--preview-added')?.textContent).toContain('New');
    expect(screen.getByText('1,200 words')).toBeTruthy();

    fireEvent.click(screen.getByLabelText('Editor'));
    expect(await screen.findByText(PREVIEW_TOAST)).toBeTruthy();
    expect(useNavigationStore.getState().currentPage).toBe('workspace');

    fireEvent.click(screen.getByRole('button', { name: 'Accept Changes' }));
    await waitFor(() => expect(back.calls.some((call) => call.command === 'apply_outline_preview')).toBe(true));
    await waitFor(() => expect(screen.getByRole('region', { name: 'Outline Preview' }).textContent).toContain('Invalid project: Book is locked'));
    expect(useWorkspaceStore.getState().isOutlinePreviewActive).toBe(true);

    fireEvent.click(within(screen.getByRole('region', { name: 'Outline Preview' })).getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Outline Preview' })).toBeNull());
    fireEvent.click(screen.getByLabelText('Editor'));
    expect(useNavigationStore.getState().currentPage).toBe('editor');
  }, 20000);

  it('takes the returned workspace when applying works', async () => {
    const applied = sampleWorkspace();
    applied.chapters.push({ ...applied.chapters[1], id: 'c9', name: 'Aftermath', sort_order: 9 });
    backEnd({ apply_outline_preview: () => ({ summary: '1 outline operation: 1 chapter added', changes: 1, failed: 0, workspace: applied }) });
    await showPage();
    act(() => useWorkspaceStore.getState().setOutlinePreview(preview));
    fireEvent.click(await screen.findByRole('button', { name: 'Accept Changes' }));
    await screen.findByText('Aftermath');
    expect(screen.queryByRole('region', { name: 'Outline Preview' })).toBeNull();
    expect(useWorkspaceStore.getState().chapters.some((c) => c.id === 'c9')).toBe(true);
  }, 20000);
});

describe('Add Multiple Chapters', () => {
  it('adds at most 100 chapters when 250 are asked for', async () => {
    let added = 0;
    const back = backEnd({
      add_chapter: () => {
        added += 1;
        return { chapter: { ...sampleWorkspace().chapters[1], id: `n${added}`, sort_order: 10 + added }, scene: { ...sampleWorkspace().scenes[1], id: `ns${added}`, chapter_id: `n${added}` } };
      },
    });
    await useWorkspaceStore.getState().loadWorkspace('p1');
    render(<WorkspaceDialogs />);
    act(() => useWorkspaceUi.getState().openDialog({ kind: 'addChapters', bookId: 'b1' }));
    const field = await screen.findByLabelText('Number of chapters');
    fireEvent.change(field, { target: { value: '250' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add 100 Chapters' }));
    await waitFor(() => expect(back.calls.filter((call) => call.command === 'add_chapter')).toHaveLength(100), { timeout: 15000 });
    expect(back.calls.find((call) => call.command === 'add_chapter')?.args).toEqual({ projectId: 'p1', bookId: 'b1', name: '' });
    expect(useWorkspaceStore.getState().chapters).toHaveLength(104);
  }, 30000);
});

describe('a card\'s synopsis', () => {
  it('keeps what was typed when the save is refused, and stores it when leaving the field once saving works', async () => {
    let refuse = true;
    const stored: string[] = [];
    backEnd({
      update_scene: (args) => {
        if (refuse) throw { type: 'invalid', message: 'Invalid project: Book is locked' };
        stored.push(String(args.synopsis));
        return null;
      },
    });
    await showPage();
    const [synopsis] = screen.getAllByRole('button', { name: /^Synopsis: / });
    fireEvent.click(synopsis);
    const field = (await screen.findByRole('textbox', { name: 'Synopsis' })) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: 'Nets are mended at dawn.' } });
    fireEvent.blur(field);
    expect(await screen.findByText('Not saved: Invalid project: Book is locked')).toBeTruthy();
    // The reload after the failure leaves the field alone.
    await waitFor(() => expect(useWorkspaceStore.getState().scenes.find((s) => s.id === 's1')?.synopsis).toBe(''));
    expect((screen.getByRole('textbox', { name: 'Synopsis' }) as HTMLTextAreaElement).value).toBe('Nets are mended at dawn.');
    refuse = false;
    fireEvent.blur(screen.getByRole('textbox', { name: 'Synopsis' }));
    await waitFor(() => expect(stored).toEqual(['Nets are mended at dawn.']));
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Synopsis' })).toBeNull());
    expect(screen.getByText('Nets are mended at dawn.')).toBeTruthy();
  }, 20000);
});

describe('a command before its page', () => {
  it('Ctrl+Shift+F on the Editor waits for the Workspace and opens its search once the page is shown', async () => {
    backEnd();
    useWorkspaceUi.setState({ searchOpen: false });
    useNavigationStore.getState().forceSetPage('editor');
    const stopShortcuts = startShortcuts();
    fireEvent.keyDown(document, { key: 'F', ctrlKey: true, shiftKey: true });
    expect(useNavigationStore.getState().currentPage).toBe('workspace');
    expect(useWorkspaceUi.getState().searchOpen).toBe(false);
    await showPage();
    expect(await screen.findByPlaceholderText('Search scenes, chapters, manuscripts…')).toBeTruthy();
    expect(useWorkspaceUi.getState().searchOpen).toBe(true);
    stopShortcuts();
  });
});
