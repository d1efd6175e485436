// The page shown when no project is open: the product, the recent projects and the way to Settings.
import { Settings } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { focusWindowWithProject } from '../frame/crossWindow';
import { useNavigationStore } from '../frame/navigationStore';
import { getAppVersion } from '../settings/settingsApi';
import { useProjectStore } from './projectStore';
import type { RecentProject } from './types';

export function ProjectsHome() {
  const { t } = useTranslation();
  const recent = useProjectStore((s) => s.recentProjects);
  const missing = useProjectStore((s) => s.missingProjectIds);
  const error = useProjectStore((s) => s.error);
  const setPage = useNavigationStore((s) => s.setPage);
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    void useProjectStore.getState().loadRecentProjects();
    getAppVersion().then(setVersion, () => setVersion(null));
  }, []);

  const open = async (entry: RecentProject) => {
    if (await focusWindowWithProject(entry.project_id, entry.pagora_file_path)) return;
    const store = useProjectStore.getState();
    if (entry.pagora_file_path && missing.includes(entry.project_id)) {
      store.setPendingMissingProject(entry);
      store.setError(`"${entry.name}" could not be found at its original location.`);
      return;
    }
    try {
      if (entry.pagora_file_path) await store.openProjectFromFile(entry.pagora_file_path);
      else await store.restoreProject(entry);
      setPage('workspace');
    } catch {
      // The banner shows the failure.
    }
  };

  return (
    <div className="welcome">
      <div className="welcome__column">
        <header className="welcome__header">
          <div className="welcome__logo" aria-hidden="true">
            P
          </div>
          <h1 className="welcome__title">{t('app.name')}</h1>
          <p className="welcome__subtitle">{t('welcome.subtitle')}</p>
        </header>
        {error && (
          <div className="welcome__error" role="alert">
            <span>{error}</span>
            <button className="btn btn--small" onClick={() => useProjectStore.getState().clearError()}>
              Dismiss
            </button>
          </div>
        )}
        <section className="welcome__recent">
          <h2 className="welcome__section-title">{t('welcome.recentWorkspaces')}</h2>
          {recent.length === 0 ? (
            <p className="welcome__empty">{t('welcome.noRecent')}</p>
          ) : (
            <ul className="welcome__list">
              {recent.map((entry) => (
                <li key={entry.project_id}>
                  <button className="welcome__row" onClick={() => void open(entry)}>
                    <span className="welcome__row-name">{entry.name}</span>
                    {!entry.pagora_file_path && <span className="badge badge--warning">Unsaved</span>}
                    {entry.pagora_file_path && missing.includes(entry.project_id) && (
                      <span className="badge badge--error">Missing</span>
                    )}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <button className="welcome__settings" aria-label="Settings" title="Settings" onClick={() => setPage('settings')}>
        <Settings size={16} />
        <span>Settings</span>
      </button>
      <p className="welcome__version">{version ? `${t('app.name')} v${version}` : ''}</p>
    </div>
  );
}
