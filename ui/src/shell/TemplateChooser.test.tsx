import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../base/i18n';
import { executeWhenRegistered } from '../base/commands';
import { useNavigationStore } from '../base/navigationStore';
import { setTransport } from '../ipc';
import { setPlatform } from '../ipc/window';
import { ProjectsHome } from './ProjectsHome';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import type { TemplateMeta } from '../templates/templateCommands';
import { previewCounts } from '../templates/templateCounts';

afterEach(() => {
  setTransport(null);
  setPlatform(null);
  useProjectStore.setState({ activeProject: null, error: null, isLoading: false, recentProjects: [] });
  useNavigationStore.getState().forceSetPage('welcome');
});

const preview = (counts: number[], features: string[] = []) => ({
  book_count: counts[0],
  chapter_count: counts[1],
  scene_count: counts[2],
  character_count: counts[3],
  location_count: counts[4],
  item_count: counts[5],
  event_count: counts[6],
  features,
});

const INDEX: TemplateMeta[] = [
  { id: 'three-act-structure', name: 'Three-Act Structure', description: 'Beginning, middle, end.', author: 'Pagora', tags: ['classic'], preview: preview([1, 9, 9, 3, 3, 0, 9], ['Act-break timeline events']) },
  { id: 'heros-journey', name: "Hero's Journey", description: 'Twelve stages.', author: 'Pagora', tags: ['fantasy', 'mythology'], preview: preview([1, 12, 13, 5, 4, 1, 12], ['12-stage monomyth structure']) },
  { id: 'bare', name: 'Bare', description: 'Nothing listed.', author: 'Pagora', tags: [], preview: preview([0, 0, 0, 0, 0, 0, 0]) },
];

function backEnd(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeBackEnd({
    get_recent_projects: () => [],
    get_missing_project_ids: () => [],
    get_app_version: () => '1.0.1',
    set_project_menu_enabled: () => null,
    list_templates: () => INDEX,
    ...extra,
  });
}

async function openChooser() {
  await act(async () => void fireEvent.click(screen.getByRole('button', { name: /Explore story templates/ })));
  return screen.findByRole('dialog', { name: 'Choose a template' });
}

describe('previewCounts', () => {
  it('lists the counts above zero, singular for one', () => {
    expect(previewCounts(preview([1, 12, 13, 5, 4, 1, 12]))).toEqual([
      '1 book', '12 chapters', '13 scenes', '5 characters', '4 locations', '1 item', '12 events',
    ]);
    expect(previewCounts(preview([3, 1, 2, 0, 1, 0, 1]))).toEqual(['3 books', '1 chapter', '2 scenes', '1 location', '1 event']);
    expect(previewCounts(preview([0, 0, 0, 0, 0, 0, 0]))).toEqual([]);
  });
});

describe('Template chooser', () => {
  it('lists the index as cards, one expanded at a time, with counts, features and tags', async () => {
    const back = backEnd();
    render(<ProjectsHome />);
    const dialog = await openChooser();
    expect(within(dialog).getByText('Choose a starting point for your project. Every template is fully editable.')).toBeTruthy();
    await within(dialog).findByText('Three-Act Structure');
    const cards = dialog.querySelectorAll('.template-card');
    expect([...cards].map((card) => card.querySelector('.template-card__name')?.textContent)).toEqual([
      'Three-Act Structure', "Hero's Journey", 'Bare',
    ]);
    expect(back.calls.filter((call) => call.command === 'list_templates')).toHaveLength(1);

    fireEvent.click(within(dialog).getByRole('button', { name: /^Hero's Journey/ }));
    const hero = cards[1];
    expect(hero.classList.contains('template-card--expanded')).toBe(true);
    expect(hero.querySelector('.template-card__chevron--open')).toBeTruthy();
    expect([...hero.querySelectorAll('.template-card__count')].map((c) => c.textContent)).toContain('1 item');
    expect(within(hero as HTMLElement).getByText('Features')).toBeTruthy();
    expect(within(hero as HTMLElement).getByText('mythology')).toBeTruthy();
    expect(within(hero as HTMLElement).queryByText('Pagora')).toBeNull();

    fireEvent.click(within(dialog).getByRole('button', { name: /^Three-Act Structure/ }));
    expect(cards[1].classList.contains('template-card--expanded')).toBe(false);
    expect(cards[0].classList.contains('template-card--expanded')).toBe(true);
    expect([...cards[0].querySelectorAll('.template-card__count')].map((c) => c.textContent)).not.toContain('0 items');
    fireEvent.click(within(dialog).getByRole('button', { name: /^Three-Act Structure/ }));
    expect(cards[0].classList.contains('template-card--expanded')).toBe(false);

    fireEvent.click(within(dialog).getByRole('button', { name: /^Bare/ }));
    expect(cards[2].querySelector('.template-card__features')).toBeNull();
    expect(cards[2].querySelector('.template-card__tags')).toBeNull();

    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('shows "Loading templates..." until the index arrives, and keeps the list when fetching fails', async () => {
    let answer: (value: TemplateMeta[]) => void = () => {};
    let fail = false;
    backEnd({
      list_templates: () => {
        if (fail) throw { type: 'invalid', message: 'Invalid project: broken' };
        return new Promise<TemplateMeta[]>((resolve) => (answer = resolve));
      },
    });
    render(<ProjectsHome />);
    const dialog = await openChooser();
    expect(within(dialog).getByText('Loading templates...')).toBeTruthy();
    await act(async () => answer(INDEX));
    await within(dialog).findByText('Bare');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fail = true;
    const again = await openChooser();
    await within(again).findByText('Bare');
  });

  it('the menu event opens the chooser', async () => {
    backEnd();
    render(<ProjectsHome />);
    await act(async () => void executeWhenRegistered('home.newProject', 'new-from-template'));
    await screen.findByRole('dialog', { name: 'Choose a template' });
  });

  it('Use shows the name form; Create makes the project, offers the save dialog and opens the workspace', async () => {
    const back = backEnd({
      create_project_from_template: (args) => testProject({ name: String(args.name) }),
    });
    const proposed: Array<string | undefined> = [];
    setPlatform({ saveDialog: async (options) => (proposed.push(options.defaultPath), null) });
    render(<ProjectsHome />);
    const dialog = await openChooser();
    await within(dialog).findByText("Hero's Journey");
    fireEvent.click(within(dialog).getByRole('button', { name: "Use Hero's Journey" }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByText("Template: Hero's Journey")).toBeTruthy();
    const field = screen.getByPlaceholderText('Project name...');
    await waitFor(() => expect(document.activeElement).toBe(field));
    const create = screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: '   ' } });
    expect(create.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  The Long Road  ' } });
    await act(async () => void fireEvent.click(create));
    expect(back.calls.find((call) => call.command === 'create_project_from_template')?.args).toEqual({
      name: 'The Long Road',
      templateId: 'heros-journey',
    });
    expect(proposed).toEqual(['The Long Road.pagora']);
    expect(useProjectStore.getState().activeProject?.name).toBe('The Long Road');
    expect(useNavigationStore.getState().currentPage).toBe('workspace');
    expect(back.calls.filter((call) => call.command === 'get_recent_projects').length).toBeGreaterThanOrEqual(2);
  });

  it('a failed creation shows its message and keeps the form; Escape hides it', async () => {
    backEnd({
      create_project_from_template: () => {
        throw { type: 'invalid', message: 'Invalid project: Unknown template: heros-journey' };
      },
    });
    render(<ProjectsHome />);
    const dialog = await openChooser();
    await within(dialog).findByText("Hero's Journey");
    fireEvent.click(within(dialog).getByRole('button', { name: "Use Hero's Journey" }));
    const field = await screen.findByPlaceholderText('Project name...');
    fireEvent.change(field, { target: { value: 'Doomed' } });
    await act(async () => void fireEvent.keyDown(field, { key: 'Enter' }));
    expect(screen.getByRole('alert').textContent).toContain('Invalid project: Unknown template: heros-journey');
    expect(screen.getByText("Template: Hero's Journey")).toBeTruthy();
    expect(useNavigationStore.getState().currentPage).toBe('welcome');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByText("Template: Hero's Journey")).toBeNull();
    expect(screen.getByRole('button', { name: /Explore story templates/ })).toBeTruthy();
  });
});
