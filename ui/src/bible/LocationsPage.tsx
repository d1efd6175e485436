// The Locations page: the places as a tree of parents and children, and the chosen place's details.
import { SelectField } from './EntityFields';
import { locationTreeOrder } from './entityModel';
import { StoryBiblePage, type BibleKind, type FormContext } from './StoryBiblePage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { Location } from '../model/bibleTypes';
import { addLocation, deleteLocation, loadLocations, updateLocation } from '../model/storyBible';

const NO_PARENT = '';

/** The parent select: every other location, or none for a top-level place. */
function ParentField({ form, set }: FormContext<Location>) {
  const locations = useStoryBibleStore((s) => s.locations);
  const options: [string, string][] = [
    [NO_PARENT, 'None (top level)'],
    ...locations.filter((location) => location.id !== form.id).map((location): [string, string] => [location.id, location.name || 'Untitled']),
  ];
  return (
    <SelectField
      label="Parent Location"
      value={form.parent_id ?? NO_PARENT}
      options={options}
      onChange={(parent) => set({ parent_id: parent === NO_PARENT ? null : parent })}
    />
  );
}

const LOCATIONS: BibleKind<Location> = {
  title: 'Locations',
  entityType: 'location',
  storageKey: 'entity-selected-locations',
  useList: () => useStoryBibleStore((s) => s.locations),
  load: loadLocations,
  add: (projectId) => addLocation(projectId, 'New Location'),
  update: updateLocation,
  remove: deleteLocation,
  addLabel: 'New Location',
  searchPlaceholder: 'Search locations...',
  empty: {
    icon: 'icon-location',
    description: (
      <>
        {'Locations are the places where your story happens. Add descriptions, mood, and sensory details. '}
        <br />
        The AI uses them to bring scenes to life.
      </>
    ),
    docsTopic: 'locations',
  },
  entries: (locations) =>
    locationTreeOrder(locations).map(({ location, label }) => ({
      id: location.id,
      name: label,
      title: location.name,
      subtitle: location.location_type || undefined,
    })),
  knowledge: true,
  form: [
    {
      row: [
        { key: 'name', control: 'text', label: 'Name', placeholder: 'Location name' },
        { key: 'location_type', control: 'text', label: 'Type', placeholder: 'e.g. Settlement, Region, Room, City' },
      ],
    },
    {
      key: 'aliases',
      control: 'aliases',
      label: 'Aliases',
      placeholder: 'Type an alias and press Enter',
      info: 'Alternative names for this location — room numbers, nicknames, etc. The AI uses these to recognise references to the same place.',
    },
    { part: (context) => <ParentField {...context} /> },
    { key: 'description', control: 'area', rows: 6, label: 'Description', placeholder: 'What this place looks like, its layout, key features...' },
    {
      key: 'mood',
      control: 'area',
      rows: 3,
      label: 'Mood & Atmosphere',
      placeholder: 'The feeling of being here — tension, warmth, desolation...',
      info: (
        <>
          {'The emotional tone of this place. The AI draws on this when writing scenes set here — '}
          <strong>‘oppressive and claustrophobic’</strong>
          {' produces very different prose to '}
          <strong>‘warm and inviting’</strong>.
        </>
      ),
    },
    {
      key: 'sensory',
      control: 'area',
      rows: 3,
      label: 'Sensory Details',
      placeholder: 'Sounds, smells, textures, temperatures...',
      info: 'Sounds, smells, textures, temperatures. Concrete sensory details give the AI material to weave into scene descriptions naturally.',
    },
    { key: 'history', control: 'area', rows: 4, label: 'History', placeholder: 'Origin, past events, significance to the story...' },
  ],
};

export function LocationsPage() {
  return <StoryBiblePage kind={LOCATIONS} />;
}
