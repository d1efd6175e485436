// The content of a reference window; the story-bible area fills in the entity's view.
import { useEffect } from 'react';
import { applyAccent, applyTheme } from './appearance';
import { referenceWindowThemeSync } from './crossWindow';
import { EmptyPage } from './EmptyPage';
import { usePreferencesStore } from './preferencesStore';

export function ReferenceWindow({ entityType }: { projectId: string; entityType: string; entityId: string }) {
  useEffect(() => {
    const { theme, accentColor } = usePreferencesStore.getState();
    applyTheme(theme);
    applyAccent(accentColor);
    return referenceWindowThemeSync();
  }, []);
  return <EmptyPage title="Reference" description={`The ${entityType.replace('_', ' ')} reference view.`} icon="icon-open-book" />;
}
