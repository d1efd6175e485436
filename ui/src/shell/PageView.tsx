// The view of each page id; pages of areas that are not built yet show their empty state.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { ProjectsHome } from './ProjectsHome';
import { SettingsPage, VersionHistoryPage } from './lazyViews';
import { EmptyPage } from '../base/EmptyPage';
import { CANON_ENTRIES, NOTES_ENTRY, WRITING_ENTRIES, type PageId } from '../base/pages';

const ENTRIES = [...WRITING_ENTRIES, ...CANON_ENTRIES, NOTES_ENTRY];

// The manuscript views bring the rich-text editor with them, so they load when first shown.
const EditorPage = lazy(() => import('../editor/EditorPage').then((module) => ({ default: module.EditorPage })));
const ReaderPage = lazy(() => import('../reader/ReaderPage').then((module) => ({ default: module.ReaderPage })));
const WorkspacePage = lazy(() => import('../workspace/WorkspacePage').then((module) => ({ default: module.WorkspacePage })));
const CharactersPage = lazy(() => import('../bible/CharactersPage').then((module) => ({ default: module.CharactersPage })));
const LocationsPage = lazy(() => import('../bible/LocationsPage').then((module) => ({ default: module.LocationsPage })));
const ItemsPage = lazy(() => import('../bible/ItemsPage').then((module) => ({ default: module.ItemsPage })));
const WorldBuildingPage = lazy(() => import('../bible/WorldBuildingPage').then((module) => ({ default: module.WorldBuildingPage })));
const RelationshipsPage = lazy(() => import('../bible/relationships/RelationshipsPage').then((module) => ({ default: module.RelationshipsPage })));
const TimelinePage = lazy(() => import('../bible/timeline/TimelinePage').then((module) => ({ default: module.TimelinePage })));
const BookNotesPage = lazy(() => import('../workspace/BookNotesPage').then((module) => ({ default: module.BookNotesPage })));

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
