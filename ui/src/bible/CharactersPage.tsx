// The Characters page: the cast grouped by role, and the chosen character's profile.
import { CharacterRelationships } from './CharacterRelationships';
import { StoryBiblePage, type BibleKind } from './StoryBiblePage';
import { useStoryBibleStore } from '../model/storyBibleStore';
import type { Character } from '../model/bibleTypes';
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

const CHARACTERS: BibleKind<Character> = {
  title: 'Characters',
  entityType: 'character',
  storageKey: 'entity-selected-characters',
  useList: () => useStoryBibleStore((s) => s.characters),
  load: loadCharacters,
  add: (projectId) => addCharacter(projectId, 'New Character', 'supporting'),
  update: updateCharacter,
  remove: deleteCharacter,
  addLabel: 'New Character',
  searchPlaceholder: 'Search characters...',
  empty: {
    icon: 'icon-characters',
    description: (
      <>
        {'Characters are the heart of your story. Add profiles with roles, backstories, and speaking styles. '}
        <br />
        The AI uses them to write consistent, in-character prose.
      </>
    ),
    docsTopic: 'characters',
  },
  entries: (characters) =>
    characters.map((character) => ({
      id: character.id,
      name: character.name,
      group: character.role,
      badge: character.role,
      badgeClass: `role-badge role-badge--${character.role}`,
    })),
  groupOrder: () => ROLE_ORDER,
  knowledge: true,
  form: [
    {
      row: [
        { key: 'name', control: 'text', label: 'Name', placeholder: 'Character name' },
        { key: 'role', control: 'select', label: 'Role', options: CHARACTER_ROLES },
      ],
    },
    {
      key: 'aliases',
      control: 'aliases',
      label: 'Aliases',
      placeholder: 'Type an alias and press Enter',
      info: 'Names this character goes by — nicknames, titles, surnames. The AI uses these to recognise when your prose refers to the same character by different names.',
    },
    { section: 'Profile' },
    {
      key: 'description',
      control: 'area',
      rows: 16,
      label: 'Description',
      placeholder: "Overview — identity, function, role in the story, secrets, anything that doesn't fit the structured fields...",
    },
    { key: 'appearance', control: 'area', rows: 8, label: 'Appearance', placeholder: 'Physical appearance, distinguishing features...' },
    { key: 'personality', control: 'area', rows: 8, label: 'Personality', placeholder: 'Traits, temperament, quirks...' },
    {
      key: 'speaking_style',
      control: 'area',
      rows: 8,
      label: 'Speaking Style',
      placeholder: 'Voice patterns, vocabulary, mannerisms, example lines...',
      info: (
        <>
          {'Describe how this character talks: vocabulary, sentence length, verbal tics, accent, formality. '}
          <strong>Include 2–3 example lines of dialogue.</strong>
          {' The more specific you are, the better the AI can write in their voice.'}
        </>
      ),
    },
    {
      row: [
        { key: 'strengths', control: 'area', rows: 8, label: 'Strengths', placeholder: 'Capabilities, skills, advantages...' },
        { key: 'weaknesses', control: 'area', rows: 8, label: 'Weaknesses', placeholder: 'Flaws, blind spots, vulnerabilities...' },
      ],
    },
    { section: 'Backstory & Arc' },
    { key: 'backstory', control: 'area', rows: 8, label: 'Backstory', placeholder: 'Origin, history, formative events...' },
    {
      key: 'goals',
      control: 'area',
      rows: 8,
      label: 'Motivations & Beliefs',
      placeholder: 'What drives them, core beliefs, worldview, desires...',
      info: 'What drives this character? Core desires, fears, worldview. The AI uses this to suggest in-character decisions and dialogue.',
    },
    {
      key: 'arc_notes',
      control: 'area',
      rows: 8,
      label: 'Arc & Themes',
      placeholder: 'Character development arc, thematic function in the story...',
      info: 'How does this character change over the story? What themes do they embody? Helps the AI understand the trajectory when suggesting scenes later in the narrative.',
    },
    { part: ({ projectId, form }) => <CharacterRelationships projectId={projectId} characterId={form.id} /> },
  ],
};

export function CharactersPage() {
  return <StoryBiblePage kind={CHARACTERS} />;
}
