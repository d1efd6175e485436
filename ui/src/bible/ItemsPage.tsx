// The Items page: the story's objects, plot devices grouped apart with their resolution, and the chosen item.
import { useEffect, useMemo } from 'react';
import { errorMessage } from '../ipc';
import { jsonList } from '../model/workspaceData';
import { sceneFields, updateScene } from '../model/workspaceApi';
import { useWorkspaceStore } from '../model/workspaceStore';
import { ensureWorkspace, heldScene, loadWorkspace } from '../model/workspaceTree';
import type { WorkspaceData } from '../model/manuscript';
import { EntityPageFrame } from './EntityPageFrame';
import { SectionTitle, SelectField, TextAreaField, TextField } from './EntityFields';
import { ITEM_TYPES, itemTypeChoice, itemTypeLabel } from './entityModel';
import { FeaturedImage } from './FeaturedImage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { TimelineKnowledge } from './TimelineKnowledge';
import type { Item } from '../model/bibleTypes';
import { useEntityPage } from './useEntityPage';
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

export function ItemsPage() {
  const items = useStoryBibleStore((s) => s.items);
  const chapters = useWorkspaceStore((s) => s.chapters);
  const scenes = useWorkspaceStore((s) => s.scenes);
  const page = useEntityPage<Item>({
    storageKey: 'entity-selected-items',
    list: items,
    load: (projectId) => loadItems(projectId),
    update: (projectId, id, form) => updateItem(projectId, id, form),
    afterUpdate: listItemInScenes,
  });
  const { projectId, form } = page;
  useEffect(() => {
    if (projectId) ensureWorkspace(projectId);
  }, [projectId]);

  const options = useMemo(() => sceneOptions({ chapters, scenes }), [chapters, scenes]);
  if (!projectId) return null;
  const set = (fields: Partial<Item>) => page.change(fields);
  const plot = items.some((item) => item.requires_resolution);
  // The select and the custom text follow the stored type: a type outside the list is a custom one.
  const { select: typeSelect, custom: customType } = itemTypeChoice(form?.item_type ?? '');

  return (
    <EntityPageFrame
      title="Items"
      entries={items.map((item) => ({
        id: item.id,
        name: item.name,
        subtitle: item.item_type ? itemTypeLabel(item.item_type) : undefined,
        group: plot ? (item.requires_resolution ? 'Plot Items' : 'Items') : undefined,
        badge: plot && item.requires_resolution ? (item.resolved_in_scene_id ? 'Resolved' : 'Unresolved') : undefined,
        badgeClass: item.resolved_in_scene_id ? 'category-badge category-badge--success' : 'category-badge category-badge--warning',
      }))}
      groupOrder={plot ? ['Plot Items', 'Items'] : undefined}
      page={page}
      remove={(id) => void deleteItem(projectId, id)}
      addLabel="New Item"
      onAdd={async () => page.added(await addItem(projectId, 'New Item'))}
      searchPlaceholder="Search items..."
      empty={{
        icon: 'icon-diamond',
        description:
          'Items are the significant objects in your story - weapons, clues, artefacts, keys. Track them here so the AI knows what matters and what still needs resolving.',
        docsTopic: 'items',
      }}
      detail={
        form && (
          <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
            <FeaturedImage
              projectId={projectId}
              entityType="item"
              entityId={form.id}
              featuredImage={form.featured_image}
              baseDir={page.baseDir}
              name={form.name}
              onChange={(path) => {
                page.setStored({ featured_image: path });
                void loadItems(projectId);
              }}
            />
            <TextField label="Name" value={form.name} placeholder="Item name" focus={page.focusName} onChange={(name) => set({ name })} />
            <div className="entity-form__row">
              <SelectField
                label="Type"
                value={typeSelect}
                options={ITEM_TYPES}
                onChange={(value) => set({ item_type: value === 'other' ? customType || 'other' : value })}
              />
              {typeSelect === 'other' && (
                <TextField
                  label="Custom Type"
                  value={customType}
                  placeholder="e.g. Artifact, Token"
                  onChange={(value) => set({ item_type: value })}
                />
              )}
              <TextField label="Created Date" value={form.created_date} placeholder="In-story date or era" onChange={(created_date) => set({ created_date })} />
            </div>
            <TextAreaField label="Description" rows={6} value={form.description} placeholder="What this item is, what it looks like..." onChange={(description) => set({ description })} />
            <TextAreaField
              label="Provenance"
              rows={3}
              value={form.provenance}
              placeholder="Origin, who created it, how it came to be..."
              info={
                <>
                  {'Chain of ownership and origin. Helps the AI answer questions like '}
                  <strong>“Who had the dagger at the time of the murder?”</strong>
                </>
              }
              onChange={(provenance) => set({ provenance })}
            />
            <TextAreaField label="Significance" rows={3} value={form.significance} placeholder="Why it matters to the story, symbolic meaning..." onChange={(significance) => set({ significance })} />
            <SectionTitle info="Enable this for plot devices that need to pay off — Chekhov's guns, mystery clues, keys, consumable items. Unresolved items appear as reminders in scene sidebars so you don't forget about them.">
              Plot Resolution
            </SectionTitle>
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
            <TimelineKnowledge projectId={projectId} entityType="item" entityId={form.id} />
          </form>
        )
      }
    />
  );
}
