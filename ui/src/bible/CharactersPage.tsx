// The Characters page: the cast grouped by role, and the chosen character's profile.
import { CharacterRelationships } from './CharacterRelationships';
import { recordForm, StoryBiblePage, type BibleKind } from './StoryBiblePage';
import { CHARACTER_FIELDS } from '../ipc/calls';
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
    ...recordForm(CHARACTER_FIELDS, { role: { control: 'select', options: CHARACTER_ROLES }, aliases: { control: 'aliases' } }),
    { part: ({ projectId, form }) => <CharacterRelationships projectId={projectId} characterId={form.id} /> },
  ],
};

export function CharactersPage() {
  return <StoryBiblePage kind={CHARACTERS} />;
}
