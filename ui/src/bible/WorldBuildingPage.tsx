// The World Building page: lore, rules and systems by category, and the chosen entry.
import { openReferenceWindow } from '../base/crossWindow';
import { EntityPageFrame } from './EntityPageFrame';
import { SelectField, TextAreaField, TextField } from './EntityFields';
import { FeaturedImage } from './FeaturedImage';
import { SaveButton } from './SaveButton';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { WorldEntry } from '../model/bibleTypes';
import { useEntityPage } from './useEntityPage';
import { addWorldEntry, deleteWorldEntry, loadWorldEntries, updateWorldEntry } from '../model/storyBible';

const WORLD_CATEGORIES: [string, string][] = [
  ['general', 'General'],
  ['magic', 'Magic System'],
  ['politics', 'Politics'],
  ['culture', 'Culture'],
  ['history', 'History'],
  ['religion', 'Religion'],
  ['technology', 'Technology'],
  ['geography', 'Geography'],
  ['map', 'Map'],
  ['language', 'Language'],
  ['economy', 'Economy'],
  ['custom', 'Custom'],
];
const CATEGORY_ORDER = WORLD_CATEGORIES.map(([value]) => value);

export function WorldBuildingPage() {
  const entries = useStoryBibleStore((s) => s.worldEntries);
  const page = useEntityPage<WorldEntry>({
    storageKey: 'entity-selected-worldbuilding',
    list: entries,
    load: (projectId) => loadWorldEntries(projectId),
    update: (projectId, id, form) => updateWorldEntry(projectId, id, form),
  });
  const { projectId, form } = page;
  if (!projectId) return null;
  const set = (fields: Partial<WorldEntry>) => page.change(fields);

  return (
    <EntityPageFrame
      title="World Building"
      entries={entries.map((entry) => ({ id: entry.id, name: entry.name, group: entry.category, badge: entry.category, badgeClass: 'category-badge' }))}
      groupOrder={CATEGORY_ORDER}
      page={page}
      remove={(id) => void deleteWorldEntry(projectId, id)}
      addLabel="New Entry"
      onAdd={async () => page.added(await addWorldEntry(projectId, 'New Entry', 'general'))}
      searchPlaceholder="Search world entries..."
      empty={{
        icon: 'icon-planet',
        description:
          'World building is where you capture the lore, rules, and systems that make your universe work - magic, politics, culture, and more. The AI uses these to write consistently within your world.',
        docsTopic: 'world-building',
      }}
      detailHeader={
        form && (
          <>
            {page.justAddedId !== form.id && (
              <button
                type="button"
                className="btn btn--ghost btn--sm"
                title="Open in a reference window"
                onClick={() => void openReferenceWindow(projectId, 'world_entry', form.id, form.name || 'Untitled')}
              >
                Open Reference ↗
              </button>
            )}
            <SaveButton dirty={page.dirty} onSave={page.save} />
          </>
        )
      }
      detail={
        form && (
          <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
            <div className="entity-form__row">
              <TextField label="Name" value={form.name} placeholder="Entry name" focus={page.focusName} onChange={(name) => set({ name })} />
              <SelectField label="Category" value={form.category} options={WORLD_CATEGORIES} onChange={(category) => set({ category })} />
            </div>
            <TextAreaField
              label="Content"
              rows={16}
              value={form.content}
              placeholder="World-building notes, rules, lore, definitions..."
              info={
                <>
                  {'Write rules and lore as clearly as possible. '}
                  <strong>Explicit constraints</strong>
                  {' (“magic requires physical contact”) work better than vague descriptions. The AI retrieves this when writing scenes that touch on your world\'s systems.'}
                </>
              }
              onChange={(content) => set({ content })}
            />
            <FeaturedImage
              projectId={projectId}
              entityType="world_entry"
              entityId={form.id}
              featuredImage={form.featured_image}
              baseDir={page.baseDir}
              name={form.name}
              onChange={(path) => {
                page.setStored({ featured_image: path });
                void loadWorldEntries(projectId);
              }}
            />
          </form>
        )
      }
    />
  );
}
