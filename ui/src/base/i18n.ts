// The interface's string table: one language, one namespace, interpolated values left unescaped.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';

/** The interface's English texts, by key. */
export const common = {
  app: { name: 'Pagora', tagline: 'AI-assisted book writing IDE' },
  nav: {
    workspace: 'Workspace',
    workspaceDesc: 'Plan chapters, scenes and timelines.',
    timeline: 'Timeline',
    timelineDesc: 'Track when events happen in your story.',
    editor: 'Editor',
    editorDesc: 'Write and edit your manuscript.',
    reader: 'Reader',
    readerDesc: 'Preview your story as a reader would.',
    characters: 'Characters',
    charactersDesc: 'Build profiles for the characters in your story.',
    relationships: 'Relationships',
    relationshipsDesc: 'Map how your characters connect.',
    locations: 'Locations',
    locationsDesc: 'Define the places your story visits.',
    items: 'Items',
    itemsDesc: 'Track important objects in your world.',
    events: 'Events',
    worldbuilding: 'Worldbuilding',
    worldbuildingDesc: 'Flesh out the rules and lore of your world.',
    booknotes: 'Notes',
    booknotesDesc: 'Capture rough ideas, research and plot threads. A great place to start.',
    settings: 'Settings',
    projects: 'Projects',
  },
  welcome: {
    title: 'Welcome to Pagora',
    subtitle: 'Your creative workspace. Plan, write, and bring stories to life.',
    newWorkspace: 'Start a new story',
    newFromTemplate: 'Explore story templates',
    newFromAiChat: 'Build a story with AI',
    openWorkspace: 'Open Project',
    recentWorkspaces: 'Recent Projects',
    noRecent: 'No recent workspaces',
  },
  actions: {
    save: 'Save',
    cancel: 'Cancel',
    delete: 'Delete',
    edit: 'Edit',
    create: 'Create',
    open: 'Open',
    close: 'Close',
    confirm: 'Confirm',
  },
};

void i18next.use(initReactI18next).init({
  lng: 'en',
  fallbackLng: 'en',
  ns: ['common'],
  defaultNS: 'common',
  resources: { en: { common } },
  interpolation: { escapeValue: false },
  initAsync: false,
});

/** The translation instance the pages read their texts from. */
export const i18n = i18next;
