import { cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../ipc';
import { useProjectStore } from '../../model/projectStore';
import { fakeBackEnd, type Handler } from '../../test/fakeBackEnd';
import { testProject } from '../../test/fixtures';
import { useStoryBibleStore } from '../../model/storyBibleStore';
import { useTimelineStore } from '../../model/timelineStore';
import { TimelinePage } from './TimelinePage';

configure({ asyncUtilTimeout: 5000 });

const timelines = [
  { id: 't2', name: 'Second', sort_order: 1, branch_from_event_id: null, color: '#f472b6' },
  { id: 't1', name: 'Main', sort_order: 0, branch_from_event_id: null, color: '#60a5fa' },
];
const events = [
  { id: 'e1', timeline_id: 't1', name: 'Arrival', description: 'Rain', sort_order: 0, is_shared: false, event_date: '1847' },
  { id: 'e2', timeline_id: 't1', name: 'Storm', description: '', sort_order: 2, is_shared: false, event_date: null },
];
const ann = { id: 'c1', name: 'Ann', role: 'protagonist' };

function backEnd(extra: Record<string, Handler> = {}) {
  return fakeBackEnd({
    get_timeline_data: () => ({ timelines, events, event_links: [] }),
    get_all_characters: () => [ann],
    get_timeline_entities: () => [{ timeline_id: 't1', entity_type: 'character', entity_id: 'c1', sort_order: 0 }],
    get_knowledge_for_timeline: () => [],
    update_event: () => null,
    ...extra,
  });
}

beforeEach(() => {
  localStorage.clear();
  useProjectStore.setState({ activeProject: testProject() });
  useTimelineStore.getState().reset();
  useStoryBibleStore.getState().reset();
});

afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('the timeline page', () => {
  it('opens on the first timeline when the stored one is gone, and stores it', async () => {
    localStorage.setItem('timeline-page-active-id', 'deleted');
    backEnd();
    render(<TimelinePage />);
    await screen.findByText('Arrival');
    expect(localStorage.getItem('timeline-page-active-id')).toBe('t1');
    expect(screen.getByRole('combobox', { name: 'Timeline' })).toHaveProperty('value', 't1');
  });

  it('sends null for a cleared date and nothing for the same date', async () => {
    const back = backEnd();
    render(<TimelinePage />);
    fireEvent.click(await screen.findByText('1847'));
    const field = screen.getByLabelText('Date');
    fireEvent.blur(field);
    expect(back.calls.some((c) => c.command === 'update_event')).toBe(false);
    fireEvent.click(await screen.findByText('1847'));
    fireEvent.change(screen.getByLabelText('Date'), { target: { value: '  ' } });
    fireEvent.blur(screen.getByLabelText('Date'));
    await waitFor(() => expect(back.calls.find((c) => c.command === 'update_event')?.args).toEqual({
      projectId: 'p1', id: 'e1', name: 'Arrival', description: 'Rain', eventDate: null,
    }));
  });

  it('keeps a refused knowledge cell open with the typed text and says why', async () => {
    let refuse = true;
    const back = backEnd({
      add_knowledge_entry: () => {
        if (refuse) throw { type: 'invalid', message: 'Invalid project: Database error: disk full' };
        return { id: 'k1' };
      },
    });
    render(<TimelinePage />);
    await screen.findByText('Ann');
    const cell = document.querySelector('td.km-grid__cell') as HTMLElement;
    fireEvent.click(cell);
    fireEvent.change(screen.getByLabelText('Knowledge'), { target: { value: 'Knows the map is false' } });
    fireEvent.blur(screen.getByLabelText('Knowledge'));
    await screen.findByText('The knowledge could not be saved: Invalid project: Database error: disk full');
    expect(screen.getByLabelText('Knowledge')).toHaveProperty('value', 'Knows the map is false');
    refuse = false;
    fireEvent.blur(screen.getByLabelText('Knowledge'));
    await waitFor(() => expect(screen.queryByLabelText('Knowledge')).toBeNull());
    expect(back.calls.filter((c) => c.command === 'add_knowledge_entry').map((c) => c.args.content)).toEqual(['Knows the map is false', 'Knows the map is false']);
  });

  it.each([
    ['Date', 'Enter', {}, 'update_event'],
    ['Knowledge', 'Enter', {}, 'add_knowledge_entry'],
    ['Knowledge', 'Enter', { shiftKey: true }, null],
    ['Description', 'Enter', {}, null],
  ] as const)('in the %s cell %s %j commits by %s', async (label, key, modifiers, command) => {
    const back = backEnd({ add_knowledge_entry: () => ({ id: 'k1' }) });
    render(<TimelinePage />);
    await screen.findByText('Ann');
    const open = { Date: () => screen.getByText('1847'), Description: () => screen.getByText('Rain'), Knowledge: () => document.querySelector('td.km-grid__cell')! };
    fireEvent.click(open[label]());
    const field = screen.getByLabelText(label);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'Written' } });
    fireEvent.keyDown(field, { key, ...modifiers });
    if (command) await waitFor(() => expect(back.calls.map((c) => c.command)).toContain(command));
    else expect(screen.getByLabelText(label)).toBe(field);
    expect(back.calls.some((c) => ['update_event', 'add_knowledge_entry'].includes(c.command) && c.command !== command)).toBe(false);
  });

  it.each([
    ['Insert event before', 2],
    ['Insert event after', 3],
  ])('"%s" on the event at sort order 2 inserts at %s', async (label, position) => {
    const back = backEnd({ insert_event_at: () => ({}) });
    render(<TimelinePage />);
    fireEvent.contextMenu(await screen.findByText('Storm'));
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    await waitFor(() => expect(back.calls.find((c) => c.command === 'insert_event_at')?.args).toEqual({
      projectId: 'p1', timelineId: 't1', name: 'New Event', position,
    }));
  });
});
