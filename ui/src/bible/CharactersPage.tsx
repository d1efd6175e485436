// The Characters page: the cast grouped by role, and the chosen character's profile.
import { EntityPageFrame } from './EntityPageFrame';
import { AliasPills, SectionTitle, SelectField, TextAreaField, TextField } from './EntityFields';
import { CharacterRelationships } from './CharacterRelationships';
import { FeaturedImage } from './FeaturedImage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import { TimelineKnowledge } from './TimelineKnowledge';
import type { Character } from '../model/bibleTypes';
import { useEntityPage } from './useEntityPage';
import { addCharacter, deleteCharacter, loadCharacters, updateCharacter } from '../model/storyBible';

const CHARACTER_ROLES: [string, string][] = [
  ['protagonist', 'Protagonist'],
  ['antagonist', 'Antagonist'],
  ['foil', 'Foil'],
  ['supporting', 'Supporting'],
  ['minor', 'Minor'],
  ['mentioned', 'Mentioned'],
];
const ROLE_ORDER = CHARACTER_ROLES.map(([value]) => value);

export function CharactersPage() {
  const characters = useStoryBibleStore((s) => s.characters);
  const page = useEntityPage<Character>({
    storageKey: 'entity-selected-characters',
    list: characters,
    load: (projectId) => loadCharacters(projectId),
    update: (projectId, id, form) => updateCharacter(projectId, id, form),
  });
  const { projectId, form } = page;
  if (!projectId) return null;
  const set = (fields: Partial<Character>) => page.change(fields);

  return (
    <EntityPageFrame
      title="Characters"
      entries={characters.map((character) => ({
        id: character.id,
        name: character.name,
        group: character.role,
        badge: character.role,
        badgeClass: `role-badge role-badge--${character.role}`,
      }))}
      groupOrder={ROLE_ORDER}
      page={page}
      remove={(id) => void deleteCharacter(projectId, id)}
      addLabel="New Character"
      onAdd={async () => page.added(await addCharacter(projectId, 'New Character', 'supporting'))}
      searchPlaceholder="Search characters..."
      empty={{
        icon: 'icon-characters',
        description: (
          <>
            {'Characters are the heart of your story. Add profiles with roles, backstories, and speaking styles. '}
            <br />
            The AI uses them to write consistent, in-character prose.
          </>
        ),
        docsTopic: 'characters',
      }}
      detail={
        form && (
          <form className="entity-form" onSubmit={(event) => event.preventDefault()}>
            <FeaturedImage
              projectId={projectId}
              entityType="character"
              entityId={form.id}
              featuredImage={form.featured_image}
              baseDir={page.baseDir}
              name={form.name}
              onChange={(path) => {
                page.setStored({ featured_image: path });
                void loadCharacters(projectId);
              }}
            />
            <div className="entity-form__row">
              <TextField label="Name" value={form.name} placeholder="Character name" focus={page.focusName} onChange={(name) => set({ name })} />
              <SelectField label="Role" value={form.role} options={CHARACTER_ROLES} onChange={(role) => set({ role })} />
            </div>
            <AliasPills
              label="Aliases"
              value={form.aliases}
              placeholder="Type an alias and press Enter"
              info="Names this character goes by — nicknames, titles, surnames. The AI uses these to recognise when your prose refers to the same character by different names."
              onChange={(aliases) => set({ aliases })}
            />
            <SectionTitle>Profile</SectionTitle>
            <TextAreaField
              label="Description"
              rows={16}
              value={form.description}
              placeholder="Overview — identity, function, role in the story, secrets, anything that doesn't fit the structured fields..."
              onChange={(description) => set({ description })}
            />
            <TextAreaField label="Appearance" rows={8} value={form.appearance} placeholder="Physical appearance, distinguishing features..." onChange={(appearance) => set({ appearance })} />
            <TextAreaField label="Personality" rows={8} value={form.personality} placeholder="Traits, temperament, quirks..." onChange={(personality) => set({ personality })} />
            <TextAreaField
              label="Speaking Style"
              rows={8}
              value={form.speaking_style}
              placeholder="Voice patterns, vocabulary, mannerisms, example lines..."
              info={
                <>
                  {'Describe how this character talks: vocabulary, sentence length, verbal tics, accent, formality. '}
                  <strong>Include 2–3 example lines of dialogue.</strong>
                  {' The more specific you are, the better the AI can write in their voice.'}
                </>
              }
              onChange={(speaking_style) => set({ speaking_style })}
            />
            <div className="entity-form__row">
              <TextAreaField label="Strengths" rows={8} value={form.strengths} placeholder="Capabilities, skills, advantages..." onChange={(strengths) => set({ strengths })} />
              <TextAreaField label="Weaknesses" rows={8} value={form.weaknesses} placeholder="Flaws, blind spots, vulnerabilities..." onChange={(weaknesses) => set({ weaknesses })} />
            </div>
            <SectionTitle>Backstory &amp; Arc</SectionTitle>
            <TextAreaField label="Backstory" rows={8} value={form.backstory} placeholder="Origin, history, formative events..." onChange={(backstory) => set({ backstory })} />
            <TextAreaField
              label="Motivations & Beliefs"
              rows={8}
              value={form.goals}
              placeholder="What drives them, core beliefs, worldview, desires..."
              info="What drives this character? Core desires, fears, worldview. The AI uses this to suggest in-character decisions and dialogue."
              onChange={(goals) => set({ goals })}
            />
            <TextAreaField
              label="Arc & Themes"
              rows={8}
              value={form.arc_notes}
              placeholder="Character development arc, thematic function in the story..."
              info="How does this character change over the story? What themes do they embody? Helps the AI understand the trajectory when suggesting scenes later in the narrative."
              onChange={(arc_notes) => set({ arc_notes })}
            />
            <CharacterRelationships projectId={projectId} characterId={form.id} />
            <TimelineKnowledge projectId={projectId} entityType="character" entityId={form.id} />
          </form>
        )
      }
    />
  );
}
