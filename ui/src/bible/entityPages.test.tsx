import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useNavigationStore } from '../base/navigationStore';
import { setTransport } from '../ipc';
import { CHARACTER_FIELDS, ITEM_FIELDS, LOCATION_FIELDS, WORLD_ENTRY_FIELDS } from '../ipc/calls';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import { WorldBuildingPage } from './WorldBuildingPage';
import { CharactersPage } from './CharactersPage';
import { LocationsPage } from './LocationsPage';
import { ItemsPage } from './ItemsPage';
import { ReferenceView } from './ReferenceView';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { WorldEntry } from '../model/bibleTypes';

const entry = (id: string, name: string, content = ''): WorldEntry => ({ id, name, category: 'magic', content, featured_image: '' });

beforeEach(() => {
  localStorage.clear();
  useStoryBibleStore.getState().reset();
  useProjectStore.setState({ activeProject: testProject() });
});

afterEach(() => {
  cleanup();
  setTransport(null);
  useNavigationStore.getState().setDirtyGuard(null);
});

describe('the unsaved-changes prompt of an entity page', () => {
  it('keeps the page, the entry and the edits when the save fails, and goes on once it succeeds', async () => {
    let refuse = true;
    const stored = [entry('w1', 'Tides'), entry('w2', 'Runes')];
    const backEnd = fakeBackEnd({
      get_all_world_entries: () => stored,
      get_project_base_dir: () => '/w',
      update_world_entry: (args) => {
        if (refuse) throw { kind: 'invalid', message: 'Invalid project: Database error: refused by trigger' };
        stored[0] = { ...stored[0], name: String(args.name) };
        return null;
      },
    });
    localStorage.setItem('entity-selected-worldbuilding', 'w1');
    useNavigationStore.setState({ currentPage: 'worldbuilding' });
    render(<WorldBuildingPage />);
    const name = await screen.findByDisplayValue('Tides');
    fireEvent.change(name, { target: { value: 'Tides of Ash' } });

    fireEvent.click(screen.getByRole('button', { name: /^Runes/ }));
    await screen.findByText('Unsaved Changes');
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Invalid project: Database error: refused by trigger')).toBeTruthy();
    expect(screen.queryByText('Unsaved Changes')).toBeNull();
    expect(screen.getByDisplayValue('Tides of Ash')).toBeTruthy();

    // A guarded page change after a refused save stays too.
    useNavigationStore.getState().setPage('characters');
    await screen.findByText('Unsaved Changes');
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByText('Unsaved Changes')).toBeNull());
    expect(useNavigationStore.getState().currentPage).toBe('worldbuilding');
    expect(useNavigationStore.getState().pendingNavTarget).toBeNull();

    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: /^Runes/ }));
    await screen.findByText('Unsaved Changes');
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Save' }));
    await screen.findByDisplayValue('Runes');
    expect(stored[0].name).toBe('Tides of Ash');
    expect(backEnd.calls.filter((call) => call.command === 'update_world_entry').length).toBe(3);
  });
});

describe('the reference view', () => {
  it('shows the content without Markdown, and clears an error once a later load succeeds', async () => {
    let failing = true;
    let focus = () => {};
    const { windows } = await import('../ipc/window');
    const platform = windows();
    const original = platform.onWindowFocus;
    platform.onWindowFocus = (handler) => {
      focus = handler;
      return () => {};
    };
    fakeBackEnd({
      get_project_base_dir: () => '/w',
      get_all_world_entries: () => {
        if (failing) throw 'Database is locked';
        return [entry('w1', 'Tides', '# Rules\n**Salt** binds _spirits_.\n```\ncode\n```')];
      },
    });
    try {
      render(<ReferenceView projectId="p1" entityType="world_entry" entityId="w1" />);
      expect((await screen.findByRole('alert')).textContent).toBe('Database is locked');
      failing = false;
      focus();
      await screen.findByRole('heading', { name: 'Tides' });
      await waitFor(() => expect(document.title).toBe('Tides — World Building Reference'));
      expect(screen.queryByRole('alert')).toBeNull();
      expect(document.querySelector('.ref-field__value')?.textContent).toBe('Rules\nSalt binds spirits.');
    } finally {
      platform.onWindowFocus = original;
    }
  });

  it('asks for its parameters', async () => {
    fakeBackEnd({});
    render(<ReferenceView projectId="p1" entityType="" entityId="w1" />);
    expect((await screen.findByRole('alert')).textContent).toBe('Missing parameters');
  });
});

describe('a new entry', () => {
  const FIELDS = [...CHARACTER_FIELDS, ...LOCATION_FIELDS, ...ITEM_FIELDS, ...WORLD_ENTRY_FIELDS];
  const record = (id: string, name: string) => ({
    ...Object.fromEntries(FIELDS.map((field) => [field.key, ''])),
    id,
    name,
    role: 'supporting',
    category: 'general',
    parent_id: null,
    requires_resolution: false,
    introduced_in_scene_id: null,
    resolved_in_scene_id: null,
  });

  it.each([
    ['Character', CharactersPage, 'get_all_characters', 'add_character'],
    ['Location', LocationsPage, 'get_all_locations', 'add_location'],
    ['Item', ItemsPage, 'get_all_items', 'add_item'],
    ['Entry', WorldBuildingPage, 'get_all_world_entries', 'add_world_entry'],
  ] as const)('"+ New %s" puts the focus in the name of each entry it adds, the first and the next', async (kind, Page, list, add) => {
    const stored = [record('old', 'Old one')];
    fakeBackEnd({
      [list]: () => [...stored],
      [add]: (args) => (stored.push(record(`n${stored.length}`, String(args.name))), stored[stored.length - 1]),
      get_project_base_dir: () => '/w',
    });
    render(<Page />);
    const button = await screen.findByRole('button', { name: `+ New ${kind}` });
    for (const count of [2, 3]) {
      fireEvent.click(button);
      await waitFor(() => expect(stored).toHaveLength(count));
      await waitFor(() => expect(document.activeElement).toBe(screen.getByPlaceholderText(`${kind} name`)));
      button.focus();
    }
  });
});
