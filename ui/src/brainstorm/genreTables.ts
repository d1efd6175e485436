// The fixed tables that shape a new project from a genre: timeline colour, default events and story beats.

type Test = (genre: string) => boolean;
const has = (...words: string[]): Test => (genre) => words.some((word) => genre.includes(word));

const COLOURS: Array<[Test, string]> = [
  [has('mystery', 'thriller', 'true crime'), '#f87171'],
  [has('romance'), '#f472b6'],
  [has('fantasy', 'epic'), '#a78bfa'],
  [has('sci'), '#60a5fa'],
  [has('horror'), '#6b7280'],
  [has('literary'), '#34d399'],
  [has('children', 'ya', 'young adult'), '#fbbf24'],
  [has('history', 'memoir', 'biography'), '#d97706'],
  [has('self-help', 'business', 'how-to'), '#22d3ee'],
];

/** The timeline colour of a genre, given in lower case. */
export function genreColour(genre: string): string {
  return COLOURS.find(([test]) => test(genre))?.[1] ?? '#60a5fa';
}

export type EventSeed = [name: string, description: string];

const MYSTERY_EVENTS: EventSeed[] = [
  ['The Setup', 'Characters and world established.'],
  ['The Inciting Event', 'The crime or disruption occurs.'],
  ['Investigation Begins', 'The pursuit of truth starts.'],
  ['The Twist', 'A revelation changes everything.'],
  ['The Confrontation', 'The truth is exposed.'],
  ['Resolution', 'Justice served, loose ends tied.'],
];

const STORY_EVENTS: EventSeed[] = [
  ['The Beginning', 'The world and characters introduced.'],
  ['The Catalyst', 'Something disrupts the status quo.'],
  ['Rising Tension', 'Stakes and conflict escalate.'],
  ['The Turning Point', 'A major revelation or reversal.'],
  ['The Crisis', 'The lowest point or greatest challenge.'],
  ['The Climax', 'The decisive confrontation.'],
  ['Resolution', 'A new equilibrium emerges.'],
];

/** The events of a new timeline when the outline brings none; genre in lower case. */
export function defaultEvents(genre: string): EventSeed[] {
  return has('mystery', 'crime', 'thriller')(genre) ? MYSTERY_EVENTS : STORY_EVENTS;
}

const GENRE_BEATS: Array<[Test, string[]]> = [
  [has('mystery', 'detective', 'crime fiction'), ['Set the scene', 'Introduce the victim', 'Discover the crime', 'First suspects', 'Gather clues', 'Red herring', 'The twist', 'Close the net', 'The reveal', 'Aftermath']],
  [has('romance'), ['Meet the protagonists', 'The meeting', 'First spark', 'Growing closer', 'Obstacles emerge', 'The misunderstanding', 'Apart', 'Realisation', 'Grand gesture', 'Together']],
  [has('children', 'kids', 'picture book', 'middle grade', 'middle-grade'), ['Meet our hero', 'The ordinary world', 'Something magical happens', 'Exploring the wonder', 'Trying to share it', 'Things get tricky', 'The big lesson', 'A happy ending']],
  [has('thriller', 'suspense'), ['The hook', 'The normal world cracks', 'Drawn into danger', 'First confrontation', 'Raising the stakes', 'Betrayal or twist', 'On the run', 'Closing the trap', 'The showdown', 'Aftermath']],
  [has('fantasy', 'epic'), ['The ordinary world', 'The call to adventure', 'Crossing the threshold', 'Tests and allies', 'The road of trials', 'Approach the innermost cave', 'The ordeal', 'The reward', 'The road back', 'Return transformed']],
  [has('sci-fi', 'science fiction'), ['The world as it is', 'The discovery', 'Exploring implications', 'Escalating consequences', 'Point of no return', 'The crisis deepens', 'Desperate measures', 'The breakthrough', 'New equilibrium']],
  [has('horror'), ['Normal life', 'First sign of wrongness', 'Denial and investigation', 'The truth emerges', 'Escalating dread', 'Trapped', 'The darkest moment', 'Confronting the horror', 'Survival or sacrifice']],
  [has('literary'), ['The status quo', 'A disturbance', 'Grappling with change', 'Deepening complications', 'A reckoning', 'The turning point', 'New understanding', 'Resolution']],
  [has('memoir', 'autobiography', 'personal'), ['Setting the scene', 'Early life / context', 'The inciting experience', 'Into the thick of it', 'Turning points', 'Crisis and reflection', 'Transformation', 'Looking back / forward']],
  [(genre) => genre.includes('history') || (genre.includes('historical') && !genre.includes('fiction')), ['Setting the stage', 'Origins and context', 'Key figures emerge', 'Rising tensions', 'The pivotal moment', 'Consequences unfold', 'Lasting impact', 'Reflection and legacy']],
  [has('self-help', 'how-to', 'guide', 'business'), ['The problem', 'Why it matters', 'The framework', 'Core principle 1', 'Core principle 2', 'Core principle 3', 'Putting it into practice', 'Common pitfalls', 'Advanced strategies', 'Your action plan']],
  [has('true crime'), ['The crime', 'The victim', 'The investigation begins', 'Suspects and leads', 'Dead ends', 'The breakthrough', 'Building the case', 'The trial / confrontation', 'Justice or injustice', 'Aftermath and legacy']],
  [has('collection', 'anthology', 'short stor'), ['Opening story', 'Establishing the theme', 'A contrasting perspective', 'Deepening the thread', 'The standout piece', 'A change of tone', 'Building to the peak', 'The closing story']],
  [has('young adult', 'coming of age', 'coming-of-age'), ['Life before', 'The disruption', 'New world / new rules', 'Finding allies', 'First real test', 'Betrayal or failure', 'Who am I really?', 'Standing up', 'The big moment', 'A new beginning']],
];

/** The genre's beats resampled to `count` chapters; empty texts when no row matches. Genre in lower case. */
export function genreBeats(genre: string, count: number): string[] {
  const beats = GENRE_BEATS.find(([test]) => test(genre))?.[1];
  if (!beats) return Array<string>(count).fill('');
  const total = beats.length;
  return Array.from({ length: count }, (_, position) => {
    const index = count <= total ? Math.round((position * total) / count) : Math.round((position * (total - 1)) / (count - 1));
    return beats[Math.min(index, total - 1)];
  });
}

const SETUP_BEATS = [
  'Establish the world, relationships, and what the protagonist stands to lose',
  "Show the protagonist's daily life and the tensions beneath the surface",
  'Introduce key characters and hint at the conflict to come',
];
const RISING_BEATS = [
  'New complications arise as the protagonist adapts',
  'An unexpected obstacle forces a change of plans',
  'Alliances are tested and loyalties questioned',
  'The stakes become personal',
  "A discovery changes the protagonist's understanding",
  'The cost of the journey becomes clear',
];
const ESCALATION_BEATS = [
  'Pressure mounts and options narrow',
  'A betrayal or setback forces desperate measures',
  "The antagonist's true power is revealed",
  'Everything the protagonist has built is threatened',
  'A sacrifice must be made',
  'The point of no return',
];

export interface StructureBeat {
  label: string;
  beat: string;
}

/** The structure label and beat of each of `count` chapters. */
export function structureBeats(count: number): StructureBeat[] {
  const catalyst = Math.max(1, Math.round(count * 0.25));
  const midpoint = Math.round(count * 0.5);
  const crisis = Math.max(catalyst + 1, Math.round(count * 0.75));
  let rising = 0;
  let escalation = 0;
  return Array.from({ length: count }, (_, position): StructureBeat => {
    if (position === 0) return { label: 'Opening', beat: 'Introduce the protagonist and their world' };
    if (position < catalyst) return { label: 'Setup', beat: SETUP_BEATS[Math.min(position - 1, 2)] };
    if (position === catalyst) return { label: 'Catalyst', beat: 'The inciting incident — the event that disrupts the status quo and sets the story in motion' };
    if (position < midpoint) return { label: 'Rising Action', beat: RISING_BEATS[rising++ % RISING_BEATS.length] };
    if (position === midpoint) return { label: 'Midpoint', beat: "A revelation or reversal that fundamentally changes the protagonist's understanding of the conflict" };
    if (position < crisis) return { label: 'Escalation', beat: ESCALATION_BEATS[escalation++ % ESCALATION_BEATS.length] };
    if (position === crisis) return { label: 'Crisis', beat: 'The lowest point — the protagonist faces their greatest fear or biggest failure' };
    if (position === count - 1) return { label: 'Resolution', beat: 'The aftermath — a new equilibrium and closing image' };
    if (position === count - 2) return { label: 'Climax', beat: 'The decisive confrontation where everything comes to a head' };
    return { label: 'Climax Build', beat: 'Racing toward the final confrontation — last preparations and revelations' };
  });
}

const LABEL_NAMES: Record<string, string[]> = {
  Setup: ['The World', 'Familiar Ground', 'Beneath the Surface'],
  'Rising Action': ['New Terrain', 'Shifting Ground', 'Into the Unknown', 'Uncharted Waters', 'Deeper In'],
  Escalation: ['Tightening the Noose', 'No Way Back', 'The Stakes Rise', 'Darkening Skies', 'The Reckoning Nears'],
  'Climax Build': ['The Gathering Storm', 'Final Preparations'],
};

/** The name of chapter `position` of `count`, from its genre beat or else its structure label. */
export function generatedChapterName(position: number, count: number, genreBeat: string, label: string): string {
  if (position === 0) return 'The Opening';
  if (position === Math.round(count * 0.25)) return 'The Catalyst';
  if (position === Math.round(count * 0.5)) return 'The Midpoint';
  if (position === Math.round(count * 0.75)) return 'The Crisis';
  if (position === count - 2) return 'The Climax';
  if (position === count - 1) return 'The Resolution';
  if (genreBeat) {
    const named = genreBeat.charAt(0).toUpperCase() + genreBeat.slice(1);
    return named.length > 40 ? `${named.slice(0, 37)}...` : named;
  }
  const names = LABEL_NAMES[label];
  return names ? names[position % names.length] : label;
}
