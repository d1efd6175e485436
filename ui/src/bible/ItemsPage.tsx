// The Items page: the story's objects, plot devices grouped apart with their resolution, and the chosen item.
import { useEffect, useMemo } from 'react';
import { errorMessage } from '../ipc';
import { jsonList } from '../model/workspaceData';
import { sceneFields, updateScene } from '../model/workspaceApi';
import { useWorkspaceStore } from '../model/workspaceStore';
import { ensureWorkspace, heldScene, loadWorkspace } from '../model/workspaceTree';
import type { WorkspaceData } from '../model/manuscript';
import { SelectField, TextField } from './EntityFields';
import { ITEM_TYPES, itemTypeChoice, itemTypeLabel } from './entityModel';
import { recordForm, StoryBiblePage, type BibleKind, type FormContext } from './StoryBiblePage';
import { ITEM_FIELDS } from '../ipc/calls';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { Item } from '../model/bibleTypes';
import { addItem, deleteItem, loadItems, updateItem } from '../model/storyBible';

const NONE = '';

/** Every scene as "{chapter} · Scene {n}", sorted by that label. */
function sceneOptions(data: Pick<WorkspaceData, 'chapters' | 'scenes'>): [string, string][] {
  const options = data.scenes.map((scene): [string, string] => {
    const chapter = data.chapters.find((candidate) => candidate.id === scene.chapter_id);
    const siblings = data.scenes.filter((candidate) => candidate.chapter_id === scene.chapter_id).sort((a, b) => a.sort_order - b.sort_order);
    const position = siblings.findIndex((candidate) => candidate.id === scene.id);
    return [scene.id, position < 0 ? 'Unknown scene' : `${chapter?.name || '?'} · Scene ${position + 1}`];
  });
  return options.sort((a, b) => a[1].localeCompare(b[1]));
}

/** Adds the item to the item lists of its introducing and resolving scenes; answers a failure's text or null. */
async function listItemInScenes(projectId: string, item: Item): Promise<string | null> {
  const sceneIds = [item.introduced_in_scene_id, item.resolved_in_scene_id].filter((id): id is string => !!id);
  if (sceneIds.length === 0) return null;
  const written = new Map<string, string[]>();
  for (const sceneId of sceneIds) {
    const scene = heldScene(sceneId);
    if (!scene) continue;
    const ids = written.get(sceneId) ?? jsonList(scene.item_ids);
    if (ids.includes(item.id)) continue;
    const next = [...ids, item.id];
    try {
      await updateScene(projectId, sceneId, { ...sceneFields(scene), item_ids: JSON.stringify(next) });
    } catch (failure) {
      return errorMessage(failure);
    }
    written.set(sceneId, next);
  }
  await loadWorkspace(projectId);
  return null;
}

/** The type select, and beside it the custom type's text when the stored type is none of the list. */
function TypeFields({ form, set }: FormContext<Item>) {
  const { select, custom } = itemTypeChoice(form.item_type);
  return (
    <>
      <SelectField label="Type" value={select} options={ITEM_TYPES} onChange={(value) => set({ item_type: value === 'other' ? custom || 'other' : value })} />
      {select === 'other' && <TextField label="Custom Type" value={custom} placeholder="e.g. Artifact, Token" onChange={(value) => set({ item_type: value })} />}
    </>
  );
}

/** Whether the item is a plot device, and the scenes that introduce and resolve it. */
function PlotResolution({ form, set }: FormContext<Item>) {
  const chapters = useWorkspaceStore((s) => s.chapters);
  const scenes = useWorkspaceStore((s) => s.scenes);
  const options = useMemo(() => sceneOptions({ chapters, scenes }), [chapters, scenes]);
  return (
    <>
      <label className="entity-form__check">
        <input type="checkbox" checked={form.requires_resolution} onChange={(event) => set({ requires_resolution: event.target.checked })} />
        <span>Requires resolution</span>
      </label>
      <p className="entity-form__hint">Track this item as a plot device that needs to be resolved (clue, weapon, key, etc.)</p>
      {form.requires_resolution && (
        <>
          <div className="entity-form__row">
            <SelectField
              label="Introduced in"
              value={form.introduced_in_scene_id ?? NONE}
              options={[[NONE, 'Auto (first scene using this item)'], ...options]}
              onChange={(value) => set({ introduced_in_scene_id: value || null })}
            />
            <SelectField
              label="Resolved in"
              value={form.resolved_in_scene_id ?? NONE}
              options={[[NONE, 'Not yet resolved'], ...options]}
              onChange={(value) => set({ resolved_in_scene_id: value || null })}
            />
          </div>
          {!form.resolved_in_scene_id && (
            <p className="entity-form__hint entity-form__hint--warning">This item is unresolved — it will appear in scene context sidebars as a reminder</p>
          )}
        </>
      )}
    </>
  );
}

const hasPlotItems = (items: Item[]) => items.some((item) => item.requires_resolution);

const ITEMS: BibleKind<Item> = {
  title: 'Items',
  entityType: 'item',
  storageKey: 'entity-selected-items',
  useList: () => useStoryBibleStore((s) => s.items),
  load: loadItems,
  add: (projectId) => addItem(projectId, 'New Item'),
  update: (projectId, id, form) => updateItem(projectId, id, form),
  remove: deleteItem,
  afterUpdate: listItemInScenes,
  addLabel: 'New Item',
  searchPlaceholder: 'Search items...',
  empty: {
    icon: 'icon-diamond',
    description:
      'Items are the significant objects in your story - weapons, clues, artefacts, keys. Track them here so the AI knows what matters and what still needs resolving.',
    docsTopic: 'items',
  },
  entries: (items) => {
    const plot = hasPlotItems(items);
    return items.map((item) => ({
      id: item.id,
      name: item.name,
      subtitle: item.item_type ? itemTypeLabel(item.item_type) : undefined,
      group: plot ? (item.requires_resolution ? 'Plot Items' : 'Items') : undefined,
      badge: plot && item.requires_resolution ? (item.resolved_in_scene_id ? 'Resolved' : 'Unresolved') : undefined,
      badgeClass: item.resolved_in_scene_id ? 'category-badge category-badge--success' : 'category-badge category-badge--warning',
    }));
  },
  groupOrder: (items) => (hasPlotItems(items) ? ['Plot Items', 'Items'] : undefined),
  useShown: (projectId) =>
    useEffect(() => {
      if (projectId) ensureWorkspace(projectId);
    }, [projectId]),
  knowledge: true,
  form: [
    ...recordForm(ITEM_FIELDS, { item_type: { part: (context) => <TypeFields {...context} /> } }),
    {
      section: 'Plot Resolution',
      info: "Enable this for plot devices that need to pay off — Chekhov's guns, mystery clues, keys, consumable items. Unresolved items appear as reminders in scene sidebars so you don't forget about them.",
    },
    { part: (context) => <PlotResolution {...context} /> },
  ],
};

export function ItemsPage() {
  return <StoryBiblePage kind={ITEMS} />;
}
