import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../ipc';
import { useProjectStore } from '../../model/projectStore';
import { fakeBackEnd, type Handler } from '../../test/fakeBackEnd';
import { testProject } from '../../test/fixtures';
import { useStoryBibleStore } from '../../model/storyBibleStore';
import { useTimelineStore } from '../../model/timelineStore';
import { useRelationshipStore } from './relationshipStore';
import { RelationshipsPage } from './RelationshipsPage';

configure({ asyncUtilTimeout: 5000 });

const character = (id: string, name: string) => ({ id, name, role: 'supporting', featured_image: '' });
const relationship = { id: 'r1', character_a_id: 'c1', character_b_id: 'c2', character_a_name: 'Ann', character_b_name: 'Tom', type: 'ally', label: '', bidirectional: true, event_id: null };
const phase = (id: string, type: string, order: number, start: string | null = null, end: string | null = null) => ({
  id, relationship_id: 'r1', type, label: '', start_event_id: start, end_event_id: end, start_event_name: null, end_event_name: null, sort_order: order,
});

function backEnd(extra: Record<string, Handler> = {}) {
  return fakeBackEnd({
    get_all_characters: () => [character('c1', 'Ann'), character('c2', 'Tom')],
    get_all_relationships: () => [relationship],
    get_all_relationship_phases: () => [phase('p1', 'ally', 0), phase('p2', 'rival', 1, 'e1', 'e2')],
    get_timeline_data: () => ({
      timelines: [{ id: 't1', name: 'Main', sort_order: 0, branch_from_event_id: null, color: '#60a5fa' }],
      events: [
        { id: 'e1', timeline_id: 't1', name: 'Start', description: '', sort_order: 0, is_shared: false, event_date: null },
        { id: 'e2', timeline_id: 't1', name: 'End', description: '', sort_order: 1, is_shared: false, event_date: null },
      ],
      event_links: [],
    }),
    get_node_positions: () => [],
    get_project_base_dir: () => '/w',
    ...extra,
  });
}

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

beforeEach(() => {
  useProjectStore.setState({ activeProject: testProject() });
  useRelationshipStore.getState().reset();
  useStoryBibleStore.getState().reset();
  useTimelineStore.getState().reset();
});

afterEach(() => {
  cleanup();
  setTransport(null);
});

async function openDetail() {
  fireEvent.click(await screen.findByRole('button', { name: 'Ann' }));
  await screen.findByText('Connections');
  fireEvent.click(document.querySelector('.rel-card')!);
  await screen.findByText('Ann & Tom are allies');
}

describe('the relationships page', () => {
  it('saves a phase from the strip with its end event unchanged', async () => {
    const back = backEnd({ update_relationship_phase: () => null });
    render(<RelationshipsPage />);
    await openDetail();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.click(screen.getByRole('button', { name: 'Phase 2' }));
    fireEvent.change(screen.getByPlaceholderText('Optional description...'), { target: { value: 'the feud' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(back.calls.find((c) => c.command === 'update_relationship_phase')?.args).toEqual({
        projectId: 'p1', id: 'p2', relType: 'rival', label: 'the feud', startEventId: 'e1', endEventId: 'e2',
      }),
    );
  });

  it('shows a refused phase save where it happened and keeps the change unsaved', async () => {
    backEnd({ update_relationship_phase: () => { throw { type: 'invalid', message: 'Invalid project: Database error: locked' }; } });
    render(<RelationshipsPage />);
    await openDetail();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(screen.getByPlaceholderText('Optional description...'), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid project: Database error: locked');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('moves the slider to the middle when the middle of three phases is chosen', async () => {
    backEnd({ get_all_relationship_phases: () => [phase('p1', 'ally', 0), phase('p2', 'rival', 1), phase('p3', 'enemy', 2)] });
    render(<RelationshipsPage />);
    await openDetail();
    fireEvent.click(screen.getByRole('button', { name: 'Phase 2' }));
    await waitFor(() => expect(screen.getByRole('slider').getAttribute('aria-valuenow')).toBe('0.5'));
    expect(screen.getByText('Ann & Tom are rivals')).toBeTruthy();
  });

  it('disables "Remove" for the only phase', async () => {
    backEnd({ get_all_relationship_phases: () => [phase('p1', 'ally', 0)] });
    render(<RelationshipsPage />);
    await openDetail();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    const remove = screen.getByRole('button', { name: 'Remove' });
    expect(remove).toHaveProperty('disabled', true);
    expect(remove.getAttribute('title')).toBe('Cannot remove the only change');
  });

  it('keeps the add dialog open with its message when the relationship already exists', async () => {
    backEnd({ add_relationship: () => { throw { type: 'invalid', message: 'Invalid project: A ally relationship already exists between these characters (id: r1)' }; } });
    render(<RelationshipsPage />);
    fireEvent.click(await screen.findByRole('button', { name: '+ New Relationship' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Ann' })[0]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Tom' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Parent' }));
    expect(within(dialog).getByText('Ann is parent of Tom')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add Relationship' }));
    await within(dialog).findByText('Failed to create relationship. It may already exist between these characters.');
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
