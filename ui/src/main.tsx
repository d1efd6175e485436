import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/literata/400.css';
import '@fontsource/literata/600.css';
import '@fontsource/ibm-plex-mono/400.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './frame/App';
import { ErrorBoundary } from './frame/ErrorBoundary';
import './frame/i18n';
import { ReferenceWindow } from './frame/ReferenceWindow';
import './styles.css';

const query = new URLSearchParams(window.location.search);
const root = createRoot(document.getElementById('root')!);

root.render(
  <StrictMode>
    {query.get('ref') === '1' ? (
      <ReferenceWindow
        projectId={query.get('projectId') ?? ''}
        entityType={query.get('entityType') ?? ''}
        entityId={query.get('entityId') ?? ''}
      />
    ) : (
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    )}
  </StrictMode>,
);
