// The view of each page id; pages of areas that are not built yet show their empty state.
import { useTranslation } from 'react-i18next';
import { EditorPage } from '../editor/EditorPage';
import { VersionHistoryPage } from '../history/VersionHistoryPage';
import { ProjectsHome } from '../project/ProjectsHome';
import { ReaderPage } from '../reader/ReaderPage';
import { SettingsPage } from '../settings/SettingsPage';
import { EmptyPage } from './EmptyPage';
import { CANON_ENTRIES, NOTES_ENTRY, WRITING_ENTRIES, type PageId } from './pages';

const ENTRIES = [...WRITING_ENTRIES, ...CANON_ENTRIES, NOTES_ENTRY];

export function PageView({ page }: { page: PageId }) {
  const { t } = useTranslation();
  if (page === 'settings') return <SettingsPage />;
  if (page === 'history') return <VersionHistoryPage />;
  if (page === 'editor') return <EditorPage />;
  if (page === 'reader') return <ReaderPage />;
  const entry = ENTRIES.find((candidate) => candidate.page === page);
  if (!entry) return <ProjectsHome />;
  return <EmptyPage title={t(entry.labelKey)} description={entry.descKey ? t(entry.descKey) : undefined} icon={entry.icon} />;
}
