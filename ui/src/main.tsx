// The interface's faces, Latin and extended Latin only; other scripts fall back to the system's fonts.
import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-ext-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-ext-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-ext-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/literata/latin-400.css';
import '@fontsource/literata/latin-ext-400.css';
import '@fontsource/literata/latin-600.css';
import '@fontsource/ibm-plex-mono/latin-400.css';
import '@fontsource/ibm-plex-mono/latin-ext-400.css';
import { lazy, StrictMode, Suspense } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import './base/i18n';
import './styles.css';

// A reference window shows one entity; its view loads only there.
const ReferenceWindow = lazy(() => import('./shell/ReferenceWindow').then((m) => ({ default: m.ReferenceWindow })));

const query = new URLSearchParams(window.location.search);
const root = createRoot(document.getElementById('root')!);

root.render(
  <StrictMode>
    {query.get('ref') === '1' ? (
      <Suspense fallback={null}>
        <ReferenceWindow
          projectId={query.get('projectId') ?? ''}
          entityType={query.get('entityType') ?? ''}
          entityId={query.get('entityId') ?? ''}
        />
      </Suspense>
    ) : (
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    )}
  </StrictMode>,
);
