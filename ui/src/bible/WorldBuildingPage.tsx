// The World Building page: lore, rules and systems by category, and the chosen entry.
import { openReferenceWindow } from '../base/crossWindow';
import { SaveButton } from './SaveButton';
import { StoryBiblePage, type BibleKind } from './StoryBiblePage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { WorldEntry } from '../model/bibleTypes';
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

const WORLD_ENTRIES: BibleKind<WorldEntry> = {
  title: 'World Building',
  entityType: 'world_entry',
  storageKey: 'entity-selected-worldbuilding',
  useList: () => useStoryBibleStore((s) => s.worldEntries),
  load: loadWorldEntries,
  add: (projectId) => addWorldEntry(projectId, 'New Entry', 'general'),
  update: updateWorldEntry,
  remove: deleteWorldEntry,
  addLabel: 'New Entry',
  searchPlaceholder: 'Search world entries...',
  empty: {
    icon: 'icon-planet',
    description:
      'World building is where you capture the lore, rules, and systems that make your universe work - magic, politics, culture, and more. The AI uses these to write consistently within your world.',
    docsTopic: 'world-building',
  },
  entries: (entries) => entries.map((entry) => ({ id: entry.id, name: entry.name, group: entry.category, badge: entry.category, badgeClass: 'category-badge' })),
  groupOrder: () => CATEGORY_ORDER,
  imageLast: true,
  knowledge: false,
  detailHeader: ({ projectId, form, page }) => (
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
  ),
  form: [
    {
      row: [
        { key: 'name', control: 'text', label: 'Name', placeholder: 'Entry name' },
        { key: 'category', control: 'select', label: 'Category', options: WORLD_CATEGORIES },
      ],
    },
    {
      key: 'content',
      control: 'area',
      rows: 16,
      label: 'Content',
      placeholder: 'World-building notes, rules, lore, definitions...',
      info: (
        <>
          {'Write rules and lore as clearly as possible. '}
          <strong>Explicit constraints</strong>
          {' (“magic requires physical contact”) work better than vague descriptions. The AI retrieves this when writing scenes that touch on your world\'s systems.'}
        </>
      ),
    },
  ],
};

export function WorldBuildingPage() {
  return <StoryBiblePage kind={WORLD_ENTRIES} />;
}
