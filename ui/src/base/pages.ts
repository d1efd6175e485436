// The frame's page ids, the rail's entries and the pages that show the chat panel.

const PAGE_IDS = [
  'welcome',
  'workspace',
  'editor',
  'reader',
  'characters',
  'relationships',
  'locations',
  'items',
  'worldbuilding',
  'timeline',
  'booknotes',
  'history',
  'settings',
] as const;

/** The id of a page the rail can show. */
export type PageId = (typeof PAGE_IDS)[number];

type IconClass =
  | 'icon-folder'
  | 'icon-workspace'
  | 'icon-pen'
  | 'icon-open-book'
  | 'icon-characters'
  | 'icon-connection'
  | 'icon-location'
  | 'icon-diamond'
  | 'icon-planet'
  | 'icon-time'
  | 'icon-notes'
  | 'icon-cog';

/** One entry of the navigation rail. */
export interface RailEntry {
  page: PageId;
  /** Key of the label in the string table ("nav.…"). */
  labelKey: string;
  /** Key of the tooltip's description, when it has one. */
  descKey?: string;
  icon: IconClass;
}

const entry = (page: PageId, icon: IconClass, withDesc = true): RailEntry => ({
  page,
  labelKey: `nav.${page}`,
  descKey: withDesc ? `nav.${page}Desc` : undefined,
  icon,
});

/** The rail's entry of the projects page. */
export const PROJECTS_ENTRY: RailEntry = { page: 'welcome', labelKey: 'nav.projects', icon: 'icon-folder' };
/** The rail's entries of the writing pages. */
export const WRITING_ENTRIES: RailEntry[] = [
  entry('workspace', 'icon-workspace'),
  entry('editor', 'icon-pen'),
  entry('reader', 'icon-open-book'),
];
/** The rail's entries of the story-bible pages. */
export const CANON_ENTRIES: RailEntry[] = [
  entry('characters', 'icon-characters'),
  entry('relationships', 'icon-connection'),
  entry('locations', 'icon-location'),
  entry('items', 'icon-diamond'),
  entry('worldbuilding', 'icon-planet'),
  entry('timeline', 'icon-time'),
];
/** The rail's entry of the book notes. */
export const NOTES_ENTRY: RailEntry = entry('booknotes', 'icon-notes');
/** The rail's entry of the settings. */
export const SETTINGS_ENTRY: RailEntry = entry('settings', 'icon-cog', false);

const CHAT_PAGES = new Set<PageId>([
  'workspace',
  'timeline',
  'editor',
  'characters',
  'locations',
  'items',
  'worldbuilding',
  'booknotes',
  'relationships',
]);

/** Whether the page shows the chat panel beside it. */
export function isChatPage(page: PageId): boolean {
  return CHAT_PAGES.has(page);
}

/** Whether a stored value names a page. */
export function isPageId(value: unknown): value is PageId {
  return typeof value === 'string' && (PAGE_IDS as readonly string[]).includes(value);
}
