// The Locations page: the places as a tree of parents and children, and the chosen place's details.
import { SelectField } from './EntityFields';
import { locationTreeOrder } from './entityModel';
import { recordForm, StoryBiblePage, type BibleKind, type FormContext } from './StoryBiblePage';
import { LOCATION_FIELDS } from '../ipc/calls';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { Location } from '../model/bibleTypes';
import { addLocation, deleteLocation, loadLocations, updateLocation } from '../model/storyBible';

const NO_PARENT = '';

/** The parent select: every other location, or none for a top-level place. */
function ParentField({ form, set, label }: FormContext<Location> & { label: string }) {
  const locations = useStoryBibleStore((s) => s.locations);
  const options: [string, string][] = [
    [NO_PARENT, 'None (top level)'],
    ...locations.filter((location) => location.id !== form.id).map((location): [string, string] => [location.id, location.name || 'Untitled']),
  ];
  return (
    <SelectField
      label={label}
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
  form: recordForm(LOCATION_FIELDS, { aliases: { control: 'aliases' }, parent_id: { part: (context, field) => <ParentField {...context} label={field.label} /> } }),
};

export function LocationsPage() {
  return <StoryBiblePage kind={LOCATIONS} />;
}
