import { afterEach, describe, expect, it } from 'vitest';
import { useOutlinePreviewStore } from '../base/outlinePreview';
import { setTransport } from '../ipc';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { sampleWorkspace } from '../test/workspaceData';
import { followProjectChanges, PROJECT_CHANGED_EVENT } from './projectChanges';
import { useStoryBibleStore } from './storyBibleStore';
import { useTimelineStore } from './timelineStore';
import { useWorkspaceStore } from './workspaceStore';

const LOADS = ['get_workspace_data', 'get_all_characters', 'get_all_locations', 'get_all_items', 'get_all_world_entries', 'get_timeline_data'];

let stop: (() => void) | null = null;

async function setUp() {
  const back = fakeBackEnd({
    get_workspace_data: () => sampleWorkspace(),
    get_all_characters: () => [],
    get_all_locations: () => [],
    get_all_items: () => [],
    get_all_world_entries: () => [],
    get_timeline_data: () => ({ timelines: [], events: [], event_links: [] }),
  });
  await useWorkspaceStore.getState().loadWorkspace('p1');
  const bible = useStoryBibleStore.getState();
  await Promise.all([bible.loadCharacters('p1'), bible.loadLocations('p1'), bible.loadItems('p1'), bible.loadWorldEntries('p1')]);
  await useTimelineStore.getState().loadTimeline('p1');
  back.calls.length = 0;
  stop = followProjectChanges();
  return back;
}

afterEach(() => {
  stop?.();
  stop = null;
  useOutlinePreviewStore.getState().setActive(false);
  useWorkspaceStore.getState().reset();
  useStoryBibleStore.getState().reset();
  useTimelineStore.getState().reset();
  setTransport(null);
});

describe('the notice of what changed', () => {
  it.each<[string, unknown, string[]]>([
    ['a new chapter reloads the workspace only', { project_id: 'p1', changed: ['chapters', 'scenes'] }, ['get_workspace_data']],
    ['a renamed character reloads the characters', { project_id: 'p1', changed: ['characters'] }, ['get_all_characters']],
    [
      'several parts reload each of their lists once',
      { project_id: 'p1', changed: ['books', 'chapters', 'scenes', 'locations', 'items', 'world_entries', 'timeline'] },
      ['get_workspace_data', 'get_all_locations', 'get_all_items', 'get_all_world_entries', 'get_timeline_data'],
    ],
    ['another project reloads nothing', { project_id: 'p2', changed: ['scenes', 'characters'] }, []],
    ['a part no store shows reloads nothing', { project_id: 'p1', changed: ['knowledge'] }, []],
    ['a payload without parts reloads nothing', { project_id: 'p1' }, []],
  ])('%s', async (_name, payload, expected) => {
    const back = await setUp();
    back.events.deliver(PROJECT_CHANGED_EVENT, payload);
    await Promise.resolve();
    const loads = back.calls.map((call) => call.command).filter((command) => LOADS.includes(command));
    expect(loads.sort()).toEqual([...expected].sort());
  });

  it('leaves a board that shows an outline preview as it is', async () => {
    const back = await setUp();
    useOutlinePreviewStore.getState().setActive(true);
    back.events.deliver(PROJECT_CHANGED_EVENT, { project_id: 'p1', changed: ['scenes', 'characters'] });
    await Promise.resolve();
    expect(back.calls.map((call) => call.command)).toEqual(['get_all_characters']);
  });
});
