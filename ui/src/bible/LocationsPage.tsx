// The Locations page: the places as a tree of parents and children, and the chosen place's details.
import { useMemo } from 'react';
import { EntityPageFrame } from './EntityPageFrame';
import { AliasPills, SelectField, TextAreaField, TextField } from './EntityFields';
import { locationTreeOrder } from './entityModel';
import { FeaturedImage } from './FeaturedImage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { TimelineKnowledge } from './TimelineKnowledge';
import type { Location } from '../model/bibleTypes';
import { useEntityPage } from './useEntityPage';
import { addLocation, deleteLocation, loadLocations, updateLocation } from '../model/storyBible';

const NO_PARENT = '';

export function LocationsPage() {
  const locations = useStoryBibleStore((s) => s.locations);
  const page = useEntityPage<Location>({
    storageKey: 'entity-selected-locations',
    list: locations,
    load: (projectId) => loadLocations(projectId),
    update: (projectId, id, form) => updateLocation(projectId, id, form),
  });
  const tree = useMemo(() => locationTreeOrder(locations), [locations]);
  const { projectId, form } = page;
  if (!projectId) return null;
  const set = (fields: Partial<Location>) => page.change(fields);
  const parentOptions: [string, string][] = [
    [NO_PARENT, 'None (top level)'],
    ...locations.filter((location) => location.id !== form?.id).map((location): [string, string] => [location.id, location.name || 'Untitled']),
  ];

  return (
    <EntityPageFrame
      title="Locations"
      entries={tree.map(({ location, label }) => ({ id: location.id, name: label, title: location.name, subtitle: location.location_type || undefined }))}
      page={page}
      remove={(id) => void deleteLocation(projectId, id)}
      addLabel="New Location"
      onAdd={async () => page.added(await addLocation(projectId, 'New Location'))}
      searchPlaceholder="Search locations..."
      empty={{
        icon: 'icon-location',
        description: (
          <>
            {'Locations are the places where your story happens. Add descriptions, mood, and sensory details. '}
            <br />
            The AI uses them to bring scenes to life.
          </>
        ),
        docsTopic: 'locations',
      }}
      detail={
        form && (
          <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
            <FeaturedImage
              projectId={projectId}
              entityType="location"
              entityId={form.id}
              featuredImage={form.featured_image}
              baseDir={page.baseDir}
              name={form.name}
              onChange={(path) => {
                page.setStored({ featured_image: path });
                void loadLocations(projectId);
              }}
            />
            <div className="entity-form__row">
              <TextField label="Name" value={form.name} placeholder="Location name" focus={page.focusName} onChange={(name) => set({ name })} />
              <TextField label="Type" value={form.location_type} placeholder="e.g. Settlement, Region, Room, City" onChange={(location_type) => set({ location_type })} />
            </div>
            <AliasPills
              label="Aliases"
              value={form.aliases}
              placeholder="Type an alias and press Enter"
              info="Alternative names for this location — room numbers, nicknames, etc. The AI uses these to recognise references to the same place."
              onChange={(aliases) => set({ aliases })}
            />
            <SelectField
              label="Parent Location"
              value={form.parent_id ?? NO_PARENT}
              options={parentOptions}
              onChange={(parent) => set({ parent_id: parent === NO_PARENT ? null : parent })}
            />
            <TextAreaField label="Description" rows={6} value={form.description} placeholder="What this place looks like, its layout, key features..." onChange={(description) => set({ description })} />
            <TextAreaField
              label="Mood & Atmosphere"
              rows={3}
              value={form.mood}
              placeholder="The feeling of being here — tension, warmth, desolation..."
              info={
                <>
                  {'The emotional tone of this place. The AI draws on this when writing scenes set here — '}
                  <strong>‘oppressive and claustrophobic’</strong>
                  {' produces very different prose to '}
                  <strong>‘warm and inviting’</strong>.
                </>
              }
              onChange={(mood) => set({ mood })}
            />
            <TextAreaField
              label="Sensory Details"
              rows={3}
              value={form.sensory}
              placeholder="Sounds, smells, textures, temperatures..."
              info="Sounds, smells, textures, temperatures. Concrete sensory details give the AI material to weave into scene descriptions naturally."
              onChange={(sensory) => set({ sensory })}
            />
            <TextAreaField label="History" rows={4} value={form.history} placeholder="Origin, past events, significance to the story..." onChange={(history) => set({ history })} />
            <TimelineKnowledge projectId={projectId} entityType="location" entityId={form.id} />
          </form>
        )
      }
    />
  );
}
