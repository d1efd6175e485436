// The view of each page id; pages of areas that are not built yet show their empty state.
import { createElement, lazy, Suspense, useEffect, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { ProjectsHome } from './ProjectsHome';
import { SettingsPage, VersionHistoryPage } from './lazyViews';
import { EmptyPage } from '../base/EmptyPage';
import { bestEffort } from '../base/bestEffort';
import { CANON_ENTRIES, NOTES_ENTRY, WRITING_ENTRIES, type PageId } from '../base/pages';
import { whileTreeIsRead } from '../model/workspaceTree';

const ENTRIES = [...WRITING_ENTRIES, ...CANON_ENTRIES, NOTES_ENTRY];

/** A view loaded as a chunk of its own that can be fetched ahead. Once its module is in, it renders at once; before
 * that it renders nothing and then itself when the module arrives, by an update of its own rather than a Suspense
 * retry, which React would hold back behind its fallback throttle. A failed fetch is made again by a suspending
 * render, which shows the failure to the error boundary. */
function preloadable(load: () => Promise<ComponentType>) {
  let loaded: ComponentType | null = null;
  let failed = false;
  let pending: Promise<ComponentType> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (view) => (loaded = view),
      (error: unknown) => {
        pending = null;
        failed = true;
        throw error;
      },
    ));
  const Suspending = lazy(async () => ({ default: await preload() }));
  const View = () => {
    const [, arrived] = useState(0);
    useEffect(() => {
      if (loaded || failed) return undefined;
      let live = true;
      const shown = () => {
        if (live) arrived((count) => count + 1);
      };
      preload().then(shown, shown);
      return () => {
        live = false;
      };
    }, []);
    if (loaded) return createElement(loaded);
    return failed ? createElement(Suspending) : null;
  };
  /** Fetches the chunk ahead. */
  const prefetch = () => {
    preload().then(
      () => undefined,
      () => undefined,
    );
  };
  return Object.assign(View, { prefetch });
}

/** Runs `work` when the browser is idle (soon after, where it cannot tell). */
function whenIdle(work: () => void) {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(work, 200);
  return () => window.clearTimeout(handle);
}

// The manuscript views bring the rich-text editor with them, so they load as chunks of their own: the board's and
// the Editor's are fetched ahead (`usePrefetchedViews`), when the browser is idle on the home and at once when a
// project opens or is restored, so opening a project or the Editor never waits for them.
const EditorPage = preloadable(() =>
  import('../editor/EditorPage').then((module) => {
    prepareEditor = module.prepareChapterEditor;
    makeEditorAhead();
    return module.EditorPage;
  }),
);

// The Editor's editor is made ahead too, so the first open does not wait for it: in idle time where the browser tells
// of it. Where it cannot tell, a guessed wait would land in what opening a project does next (the board's first
// render, or a click on the Editor just after it), so while a project is open it is made while the board's tree is
// on its way, when the page waits for the back end (at once if the tree is in).
let prepareEditor: (() => void) | null = null;
let projectOpened = false;
let cancelEditorAhead: (() => void) | null = null;

function makeEditorAhead() {
  const prepare = prepareEditor;
  if (!prepare) return;
  cancelEditorAhead?.();
  cancelEditorAhead = projectOpened && typeof window.requestIdleCallback !== 'function' ? whileTreeIsRead(prepare) : whenIdle(prepare);
}
const ReaderPage = lazy(() => import('../reader/ReaderPage').then((module) => ({ default: module.ReaderPage })));
const WorkspacePage = preloadable(() => import('../workspace/WorkspacePage').then((module) => module.WorkspacePage));
const CharactersPage = lazy(() => import('../bible/CharactersPage').then((module) => ({ default: module.CharactersPage })));
const LocationsPage = lazy(() => import('../bible/LocationsPage').then((module) => ({ default: module.LocationsPage })));
const ItemsPage = lazy(() => import('../bible/ItemsPage').then((module) => ({ default: module.ItemsPage })));
const WorldBuildingPage = lazy(() => import('../bible/WorldBuildingPage').then((module) => ({ default: module.WorldBuildingPage })));
const RelationshipsPage = lazy(() => import('../bible/relationships/RelationshipsPage').then((module) => ({ default: module.RelationshipsPage })));
const TimelinePage = lazy(() => import('../bible/timeline/TimelinePage').then((module) => ({ default: module.TimelinePage })));
const BookNotesPage = lazy(() => import('../workspace/BookNotesPage').then((module) => ({ default: module.BookNotesPage })));

/** Fetches the prose's typeface (its faces load only once text uses them), so the chapter is laid out once, in it. */
function prefetchProseFaces() {
  if (typeof document.fonts?.forEach !== 'function') return;
  document.fonts.forEach((face) => {
    if (face.family.replace(/["']/g, '') === 'Literata' && face.status === 'unloaded') void bestEffort('fetching the prose typeface ahead', face.load());
  });
}

/** Fetches the board's and the Editor's chunks and the prose's typeface: when the browser is idle while no project is
 * open, at once while one is. */
export function usePrefetchedViews(projectOpen: boolean) {
  useEffect(() => {
    const prefetch = () => {
      WorkspacePage.prefetch();
      EditorPage.prefetch();
      prefetchProseFaces();
    };
    if (!projectOpen) return whenIdle(prefetch);
    projectOpened = true;
    makeEditorAhead();
    prefetch();
    return undefined;
  }, [projectOpen]);
}

export function PageView({ page }: { page: PageId }) {
  const { t } = useTranslation();
  if (page === 'settings' || page === 'history') {
    return <Suspense fallback={null}>{page === 'settings' ? <SettingsPage /> : <VersionHistoryPage />}</Suspense>;
  }
  if (page === 'editor' || page === 'reader') {
    return <Suspense fallback={null}>{page === 'editor' ? <EditorPage /> : <ReaderPage />}</Suspense>;
  }
  if (page === 'workspace' || page === 'booknotes') {
    return <Suspense fallback={null}>{page === 'workspace' ? <WorkspacePage /> : <BookNotesPage />}</Suspense>;
  }
  const bible = { characters: CharactersPage, locations: LocationsPage, items: ItemsPage, worldbuilding: WorldBuildingPage } as const;
  if (page in bible) {
    const BiblePage = bible[page as keyof typeof bible];
    return (
      <Suspense fallback={null}>
        <BiblePage />
      </Suspense>
    );
  }
  if (page === 'relationships' || page === 'timeline') {
    return <Suspense fallback={null}>{page === 'relationships' ? <RelationshipsPage /> : <TimelinePage />}</Suspense>;
  }
  const entry = ENTRIES.find((candidate) => candidate.page === page);
  if (!entry) return <ProjectsHome />;
  return <EmptyPage title={t(entry.labelKey)} description={entry.descKey ? t(entry.descKey) : undefined} icon={entry.icon} />;
}
